/*
 * Checks how the pattern search turns the state of its controls into SQL text, display text and
 * listed rows. The first tests compare generated fragments, order lists and statements as plain
 * strings, without a database. The PatternStatements fixture then fills a small catalog and runs
 * the same statements on SQLite and on PostgreSQL, comparing the UIDs that come back and checking
 * each listing against its count statement. The last tests ask SQLite for its query plans, to make
 * sure that the statements can still be answered from the intended indexes. Controls are built
 * from their defaults with only the fields a case cares about changed, so the expected values also
 * pin those defaults.
 */
#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "search/PatternFilter.h"
#include "search/ui/SearchDisplay.h"
#include "tests/support/TestCatalog.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace velmora;
using velmora::test::TestCatalog;

namespace {

// Starts from default controls, lets the callable change them through a reference, and returns the
// result by value. A case thus names only what differs from the initial state, and a changed
// default shows up in the expected texts.
PatternSearchControls with(auto change)
{
    PatternSearchControls c;
    change(c);
    return c;
}

// The inner lambda holds the text by reference, which is fine because with() calls it before this
// function returns.
PatternSearchControls named(const QString& text)
{
    return with([&](auto& c) { c.nameSearch = text; });
}

// The select ends in a where clause that already holds the join condition, so a filter can be
// appended as plain " and ..." text. The column order matters too: p.UID is the ninth column,
// which listed() reads by index 8.
const char base[] =
    "select pf.VelmoraHint, pf.VelmoraName, pf.FileName, p.Hash, p.Pads, p.PatternName, p.PatternType, "
    "p.PitchInches, p.UID from Patterns p, PatternFileNames pf where p.LibraryUID = pf.UID ";
// Has the same tables and join condition as the select, so that the same filter text appended to
// both must give a count equal to the number of rows listed.
const char countBase[] = "select count(*) from Patterns p, PatternFileNames pf where p.LibraryUID = pf.UID ";

} // namespace

TEST(PatternFilter, FragmentsAreWrittenAsTheStatementsNeedThem)
{
    // An expected fragment starts with " and " and ends with a blank, so fragments can be joined
    // without further separators; that is why two blanks stand between conditions in the combined
    // case. An empty string means that the condition is left out. The "pads required" case sets
    // only the flag and expects 3, which is therefore the default of requiredPads. In the pitch
    // cases rounding comes before the test for zero: 0.12351 becomes 0.124, while 0.0004 becomes
    // 0.000 and adds no condition.
    const struct {
        const char* what;
        PatternSearchControls controls;
        const char* filter;
    } cases[] = {
        {"initial state filters nothing", {}, ""},
        {"pads box disabled keeps its value out", with([](auto& c) { c.requiredPads = 8; }), ""},
        {"pads required", with([](auto& c) { c.padsRequired = true; }), " and p.Pads = 3 "},
        {"pads box with no whole number", with([](auto& c) { c.padsRequired = true; c.requiredPads = 0; }),
         " and p.Pads = 0 "},
        {"SMD", with([](auto& c) { c.patternTypeIndex = 0; }), " and p.PatternType = 'S' "},
        {"through-hole", with([](auto& c) { c.patternTypeIndex = 1; }), " and p.PatternType = 'T' "},
        {"pitch 0.05 has three decimals", with([](auto& c) { c.minimumPitch = 0.05; }), " and p.PitchInches >= 0.050 "},
        {"pitch 0.1", with([](auto& c) { c.minimumPitch = 0.1; }), " and p.PitchInches >= 0.100 "},
        {"pitch rounded to the box's decimals", with([](auto& c) { c.minimumPitch = 0.12351; }),
         " and p.PitchInches >= 0.124 "},
        {"pitch that rounds to 0 is none", with([](auto& c) { c.minimumPitch = 0.0004; }), ""},
        {"negative pitch is none", with([](auto& c) { c.minimumPitch = -0.2; }), ""},
        {"name upper-cased", named(QStringLiteral("sot")), " and (position('SOT' in upper(PatternName)) > 0) "},
        {"a quote is doubled", named(QStringLiteral("o'b")), " and (position('O''B' in upper(PatternName)) > 0) "},
        {"a blank is text", named(QStringLiteral(" ")), " and (position(' ' in upper(PatternName)) > 0) "},
        {"only a to z are upper-cased", named(QStringLiteral("\u00e4\u00dfz-1")),
         " and (position('\u00e4\u00dfZ-1' in upper(PatternName)) > 0) "},
        {"statement words stay inside the literal", named(QStringLiteral("x') > 0) or (1=1")),
         " and (position('X'') > 0) OR (1=1' in upper(PatternName)) > 0) "},
        {"every condition, in order",
         with([](auto& c) {
             // The fields are set together to show the fixed order of the fragments: pads, type,
             // pitch, name. A change of that order alters the statement text and fails here, even
             // though the rows found would be the same.
             c.padsRequired = true;
             c.requiredPads = 14;
             c.patternTypeIndex = 1;
             c.minimumPitch = 0.1;
             c.nameSearch = QStringLiteral("dip");
         }),
         " and p.Pads = 14  and p.PatternType = 'T'  and p.PitchInches >= 0.100  and (position('DIP' in "
         "upper(PatternName)) > 0) "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(patternFilter(c.controls).toStdString(), std::string(c.filter)) << c.what;
}

TEST(PatternFilter, PitchHasAPointUnderACommaLocale)
{
    // A default-constructed QLocale copies the current default. That default is shared by the
    // whole process, so it must be put back before the test ends or later tests would format
    // numbers the German way.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // SQL needs a decimal point whatever the user's locale is; a comma in "0,100" would break the
    // condition. Both texts are made while the German locale is in force and compared after it has
    // been restored.
    const QString filter = patternFilter(with([](auto& c) { c.minimumPitch = 0.1; }));
    const QString shown = pitchText(0.1, QStringLiteral(" "));
    QLocale::setDefault(saved);
    EXPECT_EQ(filter, QStringLiteral(" and p.PitchInches >= 0.100 "));
    EXPECT_EQ(shown, QStringLiteral("0,100 ")) << "the grid shows the locale's separator";
}

TEST(PatternFilter, OrderListsAndStatements)
{
    // The position in this array is the sort key. Each list ends in p.UID, so rows that are equal
    // in the other columns still have one definite order.
    const char* const orders[] = {"p.Hash, p.PatternName, p.UID",
                                  "p.PatternName, p.UID",
                                  "p.Pads, p.PatternType, p.PatternName, p.UID",
                                  "p.PitchInches, p.PatternName, p.UID",
                                  "p.PatternType, p.PatternName, p.UID",
                                  "p.UID"};
    for (int key = 0; key <= 5; ++key) {
        PatternSearchControls c = named(QStringLiteral("r"));
        c.sortKey = key;
        EXPECT_EQ(patternOrderList(key), QLatin1String(orders[key]));
        const QString filter = QStringLiteral(" and (position('R' in upper(PatternName)) > 0) ");
        EXPECT_EQ(patternStatement(c), QLatin1String(base) + filter + QStringLiteral(" order by ") + QLatin1String(orders[key]));
        // patternSelect and patternOrderList must together give exactly patternStatement, because
        // the dialect's orderedStatement is handed the two parts separately and has to describe
        // the same query.
        EXPECT_EQ(patternSelect(c) + QStringLiteral(" order by ") + patternOrderList(key), patternStatement(c));
        EXPECT_EQ(patternCountStatement(c), QLatin1String(countBase) + filter);
    }
    // Default controls sort by UID, which means that the default sort key is 5.
    EXPECT_EQ(patternStatement({}), QLatin1String(base) + QStringLiteral(" order by p.UID"));
    // Keys just outside 0 to 5 must throw, not fall back to some order.
    EXPECT_THROW(patternOrderList(6), Error);
    EXPECT_THROW(patternOrderList(-1), Error);
}

TEST(PatternFilter, TitlesGiveSortKeysCaseSensitively)
{
    // The second argument of patternSortKeyForTitle, 3 here, is the key returned for a title it
    // does not know. "UID" gives 5, but "uid" differs in case and so gives the fallback 3, as do
    // the empty title and the shortened "pitch".
    const struct {
        const char* title;
        int key;
    } cases[] = {{"hash code", 0}, {"pattern", 1}, {"pads", 2},     {"pitch (in)", 3}, {"type", 4},
                 {"UID", 5},       {"uid", 3},     {"Pattern", 3},  {"", 3},           {"pitch", 3}};
    for (const auto& c : cases)
        EXPECT_EQ(patternSortKeyForTitle(QLatin1String(c.title), 3), c.key) << c.title;
}

TEST(SearchDisplay, PitchCountAndType)
{
    // The suffix is added after three decimals: 1.23456 with two blanks gives "1.235  ". Negative
    // zero must print without a sign. A negative pitch shows two blanks in place of a number, and
    // a null value gives an empty text without even the suffix.
    const struct {
        QVariant value;
        const char* suffix;
        const char* text;
    } pitches[] = {{0.05, " ", "0.050 "}, {0.0, " ", "0.000 "}, {-0.0, " ", "0.000 "}, {-0.1, " ", "  "},
                   {QVariant(QMetaType::fromType<double>()), " ", ""}, {1.23456, "  ", "1.235  "}, {1234.5, " ", "1234.500 "}};
    for (const auto& p : pitches)
        EXPECT_EQ(pitchText(p.value, QLatin1String(p.suffix)), QLatin1String(p.text)) << p.text;

    EXPECT_EQ(countText(0), QStringLiteral("N = 0"));
    // The digit grouping follows the default locale: commas under the one in force when the test
    // starts, points once German is set below.
    EXPECT_EQ(countText(1234567), QStringLiteral("N = 1,234,567"));
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString german = countText(1234567);
    QLocale::setDefault(saved);
    EXPECT_EQ(german, QStringLiteral("N = 1.234.567"));

    const struct {
        QVariant type;
        const char* text;
    } types[] = {{"S", "SMD"}, {"T", "TH"}, {"s", "???"}, {"t", "???"}, {"", "???"}, {"X", "???"},
                 {QVariant(QMetaType::fromType<QString>()), "???"}};
    for (const auto& t : types)
        EXPECT_EQ(patternTypeText(t.type), QLatin1String(t.text)) << t.type.toString().toStdString();
}

// The statements on a real catalog: what they list and in which order, and that the
// count agrees.
class PatternStatements : public ::testing::TestWithParam<Engine> {
protected:
    // db has to be declared before catalog, since members are initialised in declaration order and
    // the reference is taken from db.
    TestCatalog db{GetParam()};
    Catalog& catalog = db.catalog();

    void SetUp() override
    {
        // This is the only library row, with UID 1. The statements join patterns to libraries, so
        // a pattern with another or no LibraryUID cannot be listed.
        exec("insert into PatternFileNames (UID, FileName, VelmoraName) values (1, '/lib/a.lib', 'A')");
        // uid, library, name, type, pads, pitch, hash
        pattern(1, "1", "SOT23", "'S'", "3", "0.0374", "30");
        pattern(2, "1", "XSOT", "'S'", "3", "0.05", "20");
        pattern(3, "1", "DIP14", "'T'", "14", "0.1", "10");
        pattern(4, "1", "TH ZERO", "'T'", "2", "0", "10");
        pattern(5, "1", "O'BRIEN", "'S'", "2", "0.1", "40");
        pattern(6, "1", "ODD", "'X'", "2", "0.2", "50");
        // UIDs 7 and 8 are there to be left out: library 99 has no row, and a null LibraryUID
        // equals nothing in the join. Of the nine patterns, seven can be listed.
        pattern(7, "99", "NO LIBRARY", "'S'", "3", "0.1", "60");
        pattern(8, "null", "PLACEHOLDER", "null", "null", "null", "null");
        pattern(9, "1", "zsot-lower", "'S'", "3", "0.0374", "5");
    }

    // Throws with the statement and the driver's message, so a failed insert stops the test at
    // once and does not surface later as a puzzling row mismatch.
    void exec(const QString& sql)
    {
        QSqlQuery q(catalog.database());
        if (!q.exec(sql))
            throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    }

    // The values other than the name go into the SQL as written, which is why a type is passed
    // with its quotes, as "'S'", and a null as the bare word null. Only the name is quoted here.
    void pattern(int uid, const char* library, const char* name, const char* type, const char* pads, const char* pitch,
                 const char* hash)
    {
        // Doubles quotes for the SQL literal, so O'BRIEN is sent as 'O''BRIEN' and stored with one
        // quote.
        QString n = QString::fromUtf8(name);
        n.replace(QLatin1Char('\''), QLatin1String("''"));
        exec(QStringLiteral("insert into Patterns (UID, LibraryUID, PatternName, PatternType, Pads, PitchInches, Hash) "
                            "values (%1, %2, '%3', %4, %5, %6, %7)")
                 .arg(uid)
                 .arg(QLatin1String(library), n, QLatin1String(type), QLatin1String(pads), QLatin1String(pitch),
                      QLatin1String(hash)));
    }

    // Runs the statement and returns the UIDs in the order the engine gave them, so callers check
    // filter and sort together. Each call also runs the count statement for the same controls and
    // expects it to match the number of rows.
    QList<int> listed(const PatternSearchControls& controls)
    {
        QSqlQuery q(catalog.database());
        // The generated text goes through the catalog's dialect before it is run, so one expected
        // list serves both engines.
        const QString text = catalog.dialect().translate(patternStatement(controls));
        if (!q.exec(text))
            throw std::runtime_error((text + QStringLiteral(": ") + q.lastError().text()).toStdString());
        QList<int> uids;
        while (q.next())
            uids << q.value(8).toInt();
        QSqlQuery n(catalog.database());
        if (!n.exec(catalog.dialect().translate(patternCountStatement(controls))) || !n.next())
            throw std::runtime_error(n.lastError().text().toStdString());
        EXPECT_EQ(n.value(0).toInt(), uids.size()) << "the count statement disagrees";
        return uids;
    }
};

TEST_P(PatternStatements, FiltersListTheMatchingPatternsWithALibraryRow)
{
    // The expected lists are in UID order, because the controls keep the default sort key. In the
    // combined case UIDs 1, 2 and 9 are SMD and hold "sot", but 1 and 9 have a pitch of 0.0374,
    // below 0.04, so only 2 remains. The " in " case matters because position('...' in ...) uses
    // the same word between its operands; inside the literal it must stay text and the statement
    // must still run.
    const struct {
        const char* what;
        PatternSearchControls controls;
        QList<int> uids;
    } cases[] = {
        {"initial state: every pattern with a library row", {}, {1, 2, 3, 4, 5, 6, 9}},
        {"3 pads", with([](auto& c) { c.padsRequired = true; }), {1, 2, 9}},
        {"SMD", with([](auto& c) { c.patternTypeIndex = 0; }), {1, 2, 5, 9}},
        {"through-hole", with([](auto& c) { c.patternTypeIndex = 1; }), {3, 4}},
        {"pitch 0.1 drops the zero-pitch through-hole", with([](auto& c) { c.minimumPitch = 0.1; }), {3, 5, 6}},
        {"sot matches SOT23, XSOT and the lower-case name", named(QStringLiteral("sot")), {1, 2, 9}},
        {"a quote matches literally", named(QStringLiteral("o'b")), {5}},
        {"a blank matches only names with a blank", named(QStringLiteral(" ")), {4}},
        {"statement words match nothing", named(QStringLiteral("x') > 0) or (1=1")), {}},
        {"the word in inside the text", named(QStringLiteral(" in ")), {}},
        {"combined", with([](auto& c) { c.patternTypeIndex = 0; c.minimumPitch = 0.04; c.nameSearch = "sot"; }), {2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listed(c.controls), c.uids) << c.what;
}

// The stored side is upper-cased a to z only, as the typed text is, on both engines.
TEST_P(PatternStatements, LettersBeyondAToZAreFoundAsTypedOnEveryEngine)
{
    pattern(10, "1", "\u00e9clair", "'S'", "2", "0.05", "1");
    pattern(11, "1", "\u00c9CLAIR", "'S'", "2", "0.05", "2");
    pattern(12, "1", "10\u00b5F", "'S'", "2", "0.05", "3");
    const struct {
        const char* typed;
        QList<int> uids;
    } cases[] = {
        {"\u00e9clair", {10}}, {"\u00c9clair", {11}}, {"\u00e9", {10}}, {"10\u00b5", {12}}, {"\u00b5f", {12}}, {"clair", {10, 11}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listed(named(QString::fromUtf8(c.typed))), c.uids) << c.typed;
}

// The engine's fastest form of a statement under an order lists the same rows in the same
// order, under every order, with and without a name piece.
TEST_P(PatternStatements, TheEnginesOrderedStatementListsTheStatementsRows)
{
    // The pieces cover no filter, one of two characters, two of three characters that match rows,
    // one of them with a quote, and one that matches nothing.
    for (const char* piece : {"", "so", "sot", "o'b", "zzz"}) {
        for (int key = 0; key < 6; ++key) {
            PatternSearchControls controls = named(QString::fromUtf8(piece));
            controls.sortKey = key;
            const QString ordered = catalog.dialect().orderedStatement(patternSelect(controls), patternOrderList(key));
            EXPECT_EQ(db.rows(ordered), db.rows(patternStatement(controls))) << piece << ", key " << key;
            // The PostgreSQL form that first collects the matches is expected from three
            // characters on. The size is counted in bytes, which equals characters here because
            // the pieces are ASCII.
            if (GetParam() == Engine::PostgreSQL && QByteArray(piece).size() >= 3) {
                EXPECT_TRUE(ordered.startsWith(QLatin1String("with Matches as materialized"))) << ordered.toStdString();
            }
        }
    }
}

TEST_P(PatternStatements, SortKeysOrderAscendingWithTiesBroken)
{
    // The fixture rows contain ties on purpose. Under key 0, UIDs 3 and 4 share hash 10 and DIP14
    // comes before TH ZERO; under key 2, UIDs 5, 4 and 6 all have two pads and are told apart by
    // the types S, T and X.
    const struct {
        int key;
        QList<int> uids;
    } cases[] = {
        {0, {9, 3, 4, 2, 1, 5, 6}},  // hash, then name
        {2, {5, 4, 6, 1, 2, 9, 3}},  // pads, type (S before T before X), name
        {3, {4, 1, 9, 2, 3, 5, 6}},  // pitch, name
        {4, {5, 1, 2, 9, 3, 4, 6}},  // type, name
        {5, {1, 2, 3, 4, 5, 6, 9}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listed(with([&](auto& s) { s.sortKey = c.key; })), c.uids) << "key " << c.key;
    // Names: the engine's own text order; the UID breaks ties and every row is listed once.
    const QList<int> byName = listed(with([](auto& s) { s.sortKey = 1; }));
    // Text order may differ between engines, for instance in how case is ranked, so only the
    // number of rows is checked.
    EXPECT_EQ(byName.size(), 7);
}

// The orders by hash code, name and UID are read from the top of an index or the table,
// with no sort of the result, and the indexes of the hash and name orders judge every
// filter themselves: a rare name piece under them (one too short for the trigram index),
// and the count of the rows before one far down, read no table row by row.
TEST(PatternStatementPlans, TheHashAndNameOrdersAreReadFromIndexesThatJudgeEveryFilter)
{
    // The expected plan texts are SQLite's own wording, so this test is tied to that engine.
    TestCatalog db{Engine::SQLite};
    const auto plan = [&](const QString& statement) { return db.queryPlan(statement); };
    const struct {
        const char* what;
        PatternSearchControls controls;
    } filters[] = {
        {"no filter", {}},
        {"a name piece", named(QStringLiteral("so"))},
        {"SMD, a pitch and a name piece", with([](auto& c) { c.patternTypeIndex = 0; c.minimumPitch = 0.05; c.nameSearch = "so"; })},
        {"32 pads, through-hole and a pitch", with([](auto& c) { c.padsRequired = true; c.requiredPads = 32; c.patternTypeIndex = 1; c.minimumPitch = 0.1; })},
    };
    for (const auto& f : filters) {
        // Keys 0, 1 and 5 are the hash, name and UID orders. SQLite mentions a TEMP B-TREE when it
        // has to sort the result itself, which would mean reading all matches before the first row
        // can be shown.
        for (int key : {0, 1, 5}) {
            PatternSearchControls controls = f.controls;
            controls.sortKey = key;
            const QString ordered = plan(patternStatement(controls));
            EXPECT_FALSE(ordered.contains(QLatin1String("TEMP B-TREE"))) << f.what << ", key " << key << ":\n"
                                                                         << ordered.toStdString();
        }
        const QString count = plan(patternCountStatement(f.controls));
        // A covering index holds all the columns that the query needs from the table, so the count
        // does not have to fetch table rows.
        EXPECT_TRUE(count.contains(QLatin1String("COVERING INDEX"))) << f.what << ":\n" << count.toStdString();
        // A part of the count, over a range of libraries, reads only that range of the index.
        const QString part = plan(patternCountStatement(f.controls) + QStringLiteral(" and pf.UID >= 1 and pf.UID < 9"));
        // The range is set on pf.UID but must turn up as bounds on LibraryUID, which the join
        // condition makes equal to it.
        EXPECT_TRUE(part.contains(QLatin1String("COVERING INDEX Patterns_Search (LibraryUID>? AND LibraryUID<?)")))
            << f.what << ":\n" << part.toStdString();
        // Each row value repeats the columns of a sort order, so the count is the rank of a row:
        // how many rows come before it. For ('A', 1) these are rows with a smaller name, or with
        // the name 'A' and a UID below 1.
        const struct {
            const char* before;
            const char* index;
        } ranks[] = {
            {"(s.PatternName, s.UID) < ('A', 1)", "COVERING INDEX Patterns_PatternName"},
            {"(s.Hash, s.PatternName, s.UID) < (0, 'A', 1)", "COVERING INDEX Patterns_Hash"},
        };
        for (const auto& r : ranks) {
            const QString rank = plan(QStringLiteral("select count(*) from (%1) s where %2")
                                          .arg(patternSelect(f.controls), QLatin1String(r.before)));
            EXPECT_TRUE(rank.contains(QLatin1String(r.index))) << f.what << ":\n" << rank.toStdString();
        }
    }
}

// A name piece of three or more characters that few rows hold is looked up in the name's
// trigram index, under every order and in the count; one that many rows hold is read
// down the order's index as before, which stops after the first screen. The rows are
// the same either way.
TEST(PatternStatementPlans, ANamePieceFewRowsHoldIsLookedUpInTheTrigramIndex)
{
    TestCatalog db{Engine::SQLite};
    db.rowsAsGiven(QStringLiteral("insert into PatternFileNames (UID, FileName) values (1, '/a.lib')"));
    // 20,001 names that hold "SOT", more than the index's candidates read first.
    db.rowsAsGiven(QStringLiteral(
        "insert into Patterns (UID, LibraryUID, PatternName, PatternType, Pads, PitchInches, Hash) "
        "with recursive n(x) as (select 1 union all select x + 1 from n where x < 20001) "
        "select x, 1, 'sot' || x, 'S', x % 7, 0.05, x % 13 from n"));
    db.rowsAsGiven(QStringLiteral("insert into Patterns (UID, LibraryUID, PatternName, PatternType, Pads, PitchInches, "
                                  "Hash) values (30000, 1, 'bga101', 'S', 3, 0.05, 1)"));
    // SQLite names a virtual table this way in its plan, so finding this text shows that the
    // trigram index is used.
    const QString trigrams = QStringLiteral("Patterns_NameTrigrams VIRTUAL TABLE");
    for (int key = 0; key < 6; ++key) {
        PatternSearchControls rare = named(QStringLiteral("ga1"));
        rare.sortKey = key;
        EXPECT_TRUE(db.queryPlan(patternStatement(rare)).contains(trigrams)) << key;
        // The last tab-separated field is the UID. Only bga101 holds "GA1", so the whole result
        // must be the single row 30000.
        EXPECT_EQ(db.rows(patternStatement(rare)).section(QLatin1Char('\t'), -1), QStringLiteral("30000")) << key;
        // "SOT1" is held by the names whose number starts with 1: 1 + 10 + 100 + 1,000 + 10,000 =
        // 11,111 rows, still few enough for the index. "SOT" is held by all 20,001 generated
        // names, which is too many.
        PatternSearchControls many = named(QStringLiteral("sot1"));
        many.sortKey = key;
        EXPECT_TRUE(db.queryPlan(patternStatement(many)).contains(trigrams)) << "fewer than 20,000: " << key;
        PatternSearchControls most = named(QStringLiteral("sot"));
        most.sortKey = key;
        EXPECT_FALSE(db.queryPlan(patternStatement(most)).contains(trigrams)) << key;
    }
    EXPECT_TRUE(db.queryPlan(patternCountStatement(named(QStringLiteral("ga1")))).contains(trigrams));
    EXPECT_EQ(db.rows(patternCountStatement(named(QStringLiteral("ga1")))), QStringLiteral("1"));
    // The counts must be exact whichever way the rows are found, including for "sot", where the
    // trigram index is passed over.
    EXPECT_EQ(db.rows(patternCountStatement(named(QStringLiteral("sot1")))), QStringLiteral("11111"));
    EXPECT_EQ(db.rows(patternCountStatement(named(QStringLiteral("sot")))), QStringLiteral("20001"));
}

// Runs each TEST_P of the fixture once per engine, with engineName supplying the part of the test
// name that tells the runs apart.
INSTANTIATE_TEST_SUITE_P(Engines, PatternStatements, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);
