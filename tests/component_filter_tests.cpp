/*
 * Checks the SQL text that the component search builds from its controls, then what that text
 * lists on real catalogs. The plain tests compare the output of componentFilter and the statement
 * builders with exact strings. The parameterized fixture fills a catalog through library() and
 * component(), and its listed() runs both the listing and the count, so that each filter case also
 * checks that the two agree. The remaining tests read the SQLite translation and the query plans,
 * where a wrong form would still list the right rows but slowly.
 */
#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "catalog/Statements.h"
#include "search/ComponentFilter.h"
#include "tests/support/TestCatalog.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <clocale>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::TestCatalog;

namespace {

// Shared by the fragment test and the locale test. Both compare the whole string, so the run of
// blanks inside the bracket counts as much as the words.
const char pitchStartUp[] =
    " and (                   (c.PatternType is null) or (c.PitchInches is null) or (c.PitchInches >= 0.050)  ) ";

// One state of the controls with the exact text expected for it. All cases run in a single loop,
// so `what` is the only thing in a failure message that tells them apart.
struct FilterCase {
    const char* what;
    ComponentSearchControls controls;
    const char* filter;
};

// Leaves every other control at its default, which filters nothing, so the text comes from the two
// name boxes alone.
ComponentSearchControls names(const QString& first, const QString& second)
{
    ComponentSearchControls c;
    c.nameSearch1 = first;
    c.nameSearch2 = second;
    return c;
}

// Applies a change to default controls and returns them, so that a case can be written as one
// expression inside an initializer list.
ComponentSearchControls with(auto change)
{
    ComponentSearchControls c;
    change(c);
    return c;
}

TEST(ComponentFilter, FragmentsAreWrittenAsTheEngineStatementsNeedThem)
{
    // With two pieces the second is sought only in the rest of the name behind the first: for "74"
    // the rest starts at its position + 2. The number is the length of the typed text, so "o'b"
    // gives + 3 although its literal holds the quote twice. A pitch is cut to three decimals
    // before it is judged: 0.12349 becomes 0.123, and 0.0004 becomes zero and adds no condition.
    const FilterCase cases[] = {
        {"nothing filters", {}, ""},
        {"start-up state", with([](auto& c) { c.minimumPitch = 0.05; }), pitchStartUp},
        {"library", with([](auto& c) { c.onlyThisLibrary = true; c.capturedLibraryUID = 17; }), " and f.UID = 17"},
        {"library captured from an empty result", with([](auto& c) { c.onlyThisLibrary = true; }), " and f.UID = 0"},
        {"library not checked ignores the UID", with([](auto& c) { c.capturedLibraryUID = 17; }), ""},
        {"SMD", with([](auto& c) { c.patternTypeIndex = 0; }),
         " and ((c.PatternType is null) or (c.PatternType = 'S')) "},
        {"through-hole", with([](auto& c) { c.patternTypeIndex = 1; }),
         " and ((c.PatternType is null) or (c.PatternType = 'T')) "},
        {"pitch 0.1 has three decimals", with([](auto& c) { c.minimumPitch = 0.1; }),
         " and (                   (c.PatternType is null) or (c.PitchInches is null) or (c.PitchInches >= 0.100)  ) "},
        {"pitch rounded to the box's decimals", with([](auto& c) { c.minimumPitch = 0.12349; }),
         " and (                   (c.PatternType is null) or (c.PitchInches is null) or (c.PitchInches >= 0.123)  ) "},
        {"pitch below a thousandth is none", with([](auto& c) { c.minimumPitch = 0.0004; }), ""},
        {"negative pitch is none", with([](auto& c) { c.minimumPitch = -0.5; }), ""},
        {"first name piece upper-cased", names(QStringLiteral("74hc"), {}),
         " and (position('74HC' in upper(ComponentName)) > 0) "},
        {"second box alone acts as the first", names({}, QStringLiteral("74hc")),
         " and (position('74HC' in upper(ComponentName)) > 0) "},
        {"two pieces", names(QStringLiteral("74"), QStringLiteral("00")),
         " and (position('74' in upper(ComponentName)) > 0) and (position('00' in substring(upper(ComponentName), "
         "position('74' in upper(ComponentName))+2, 99)) > 0)"},
        {"quotes doubled, length of the text not of the literal", names(QStringLiteral("o'b"), QStringLiteral("'")),
         " and (position('O''B' in upper(ComponentName)) > 0) and (position('''' in substring(upper(ComponentName), "
         "position('O''B' in upper(ComponentName))+3, 99)) > 0)"},
        {"only a to z are upper-cased", names(QStringLiteral("\u00e4bz \u00df{}"), {}),
         " and (position('\u00e4BZ \u00df{}' in upper(ComponentName)) > 0) "},
        {"a blank is text", names(QStringLiteral(" "), {}), " and (position(' ' in upper(ComponentName)) > 0) "},
        {"statement words in the text stay inside the literal", names(QStringLiteral("x') or (1=1"), {}),
         " and (position('X'') OR (1=1' in upper(ComponentName)) > 0) "},
        {"every condition, in order",
         with([](auto& c) {
             // All controls set at once pin the order of the fragments: library, type, pitch,
             // names.
             c.onlyThisLibrary = true;
             c.capturedLibraryUID = 3;
             c.patternTypeIndex = 1;
             c.minimumPitch = 0.05;
             c.nameSearch1 = QStringLiteral("a");
             c.nameSearch2 = QStringLiteral("b");
         }),
         " and f.UID = 3 and ((c.PatternType is null) or (c.PatternType = 'T')) "
         " and (                   (c.PatternType is null) or (c.PitchInches is null) or (c.PitchInches >= 0.050)  ) "
         " and (position('A' in upper(ComponentName)) > 0) and (position('B' in substring(upper(ComponentName), "
         "position('A' in upper(ComponentName))+1, 99)) > 0)"},
    };
    // EXPECT rather than ASSERT, so that one wrong fragment does not hide the cases after it.
    for (const FilterCase& c : cases)
        EXPECT_EQ(componentFilter(c.controls).toStdString(), std::string(c.filter)) << c.what;
}

TEST(ComponentFilter, PitchHasAPointUnderACommaLocale)
{
    // A default-constructed QLocale copies the current default, which is process-wide and has to
    // be put back for the tests that run later.
    const QLocale saved;
    // German writes a decimal comma. In SQL "0,050" would be two values instead of one number.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Returns null and changes nothing where the system lacks this locale; then only Qt's default
    // locale is put to the test.
    const char* const cLocale = std::setlocale(LC_ALL, "de_DE.UTF-8");
    // The filter is kept in a variable so that both locales are restored before anything is
    // compared.
    const QString filter = componentFilter(with([](auto& c) { c.minimumPitch = 0.05; }));
    if (cLocale)
        std::setlocale(LC_ALL, "C");
    QLocale::setDefault(saved);
    EXPECT_EQ(filter, QLatin1String(pitchStartUp));
}

TEST(ComponentFilter, StatementsJoinBaseFilterAndOrder)
{
    // The text ends in a blank and each fragment starts with one, so two blanks stand where they
    // join. The comparisons below rely on that.
    const QString base = QStringLiteral(
        "select c.ComponentName, c.DataSheetUID, f.FileName, c.Hash, f.VelmoraHint as Hint, f.VelmoraName as "
        "LibraryName, f.UID as LibraryUID, c.ManufacturerUID, c.PatternType, c.PatternUID, c.PitchInches, c.UID from "
        "Components c, ComponentFileNames f where c.LibraryUID = f.UID ");
    // Each order ends in the UID, which decides between rows of equal hash or name; without it
    // their order would be left to the engine.
    const struct {
        int key;
        const char* order;
    } orders[] = {{0, "c.Hash, c.UID"}, {1, "c.ComponentName, c.UID"}, {2, "c.UID"}};
    for (const auto& o : orders) {
        ComponentSearchControls c;
        c.sortKey = o.key;
        c.onlyThisLibrary = true;
        c.capturedLibraryUID = 9;
        EXPECT_EQ(componentStatement(c), base + QStringLiteral(" and f.UID = 9 order by ") + QLatin1String(o.order));
        // The count takes the same joins and filter but no order, so its text is the same for all
        // three sort keys.
        EXPECT_EQ(componentCountStatement(c),
                  QStringLiteral("select count(*) from Components c, ComponentFileNames f where c.LibraryUID = f.UID "
                                 " and f.UID = 9"));
    }
    // One above the highest key. It has to be refused with an error rather than fall back to some
    // order.
    ComponentSearchControls bad;
    bad.sortKey = 3;
    EXPECT_THROW(componentStatement(bad), Error);
}

TEST(ComponentFilter, OnlyThreeTitlesSetTheSortKey)
{
    // The 1 passed along below is the key that comes back for a title that sets none, as for
    // "pattern". Case matters: "UID" gives 2, while "uid" leaves the 1.
    const struct {
        const char* title;
        int key;
    } cases[] = {{"hash code", 0}, {"component", 1}, {"UID", 2},   {"pattern", 1},
                 {"type", 1},      {"pitch (in)", 1}, {"uid", 1}, {"Component", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(componentSortKeyForTitle(QLatin1String(c.title), 1), c.key) << c.title;
}

// The statements on a real catalog: what they list, and that the count agrees.
class ComponentSearchStatements : public ::testing::TestWithParam<Engine> {
protected:
    // googletest builds a new fixture for each test, so each starts with a catalog of its own on
    // the engine under test. It has to stand before `catalog`, which is initialized from it.
    TestCatalog db{GetParam()};
    Catalog& catalog = db.catalog();
    // Counts down while the tests count UIDs up: UID 1 gets 100, UID 2 gets 99. A list in UID
    // order therefore cannot have come from the order by hash.
    int nextHash = 100;

    // Gives the UID of the row with this file name, adding the row if there is none yet.
    int library(const QString& path)
    {
        return catalog.lookupOrInsert(QLatin1String(tables::ComponentFileNames), path, QStringLiteral("FileName"));
    }

    // Stores a component in two steps, because the insert statement has no place for type and
    // pitch; the update fills them in. A hash of 0 means "take the next one", so a test cannot
    // store 0 itself. The function returns void because ASSERT_TRUE needs that.
    void component(int uid, int libraryUID, const QString& name, const QVariant& type = {},
                   const QVariant& pitch = {}, int hash = 0)
    {
        catalog.statement(sql::qNewComponent)
            .bind(QStringLiteral("ComponentName"), name)
            .bindNullInt(QStringLiteral("DataSheetUID"))
            .bind(QStringLiteral("Hash"), hash ? hash : nextHash--)
            .bind(QStringLiteral("LibraryUID"), libraryUID)
            .bindNullInt(QStringLiteral("ManufacturerUID"))
            .bindNullInt(QStringLiteral("PatternUID"))
            .bind(QStringLiteral("UID"), uid)
            .run();
        QSqlQuery update(catalog.database());
        update.prepare(QStringLiteral("update Components set PatternType = :t, PitchInches = :p where UID = :u"));
        // An invalid QVariant stands for a missing value. It is bound as a null that still carries
        // a type, text here and a double for the pitch, so that the driver knows what kind of null
        // it sends.
        update.bindValue(QStringLiteral(":t"), type.isValid() ? type : QVariant(QMetaType::fromType<QString>()));
        update.bindValue(QStringLiteral(":p"), pitch.isValid() ? pitch : QVariant(QMetaType::fromType<double>()));
        update.bindValue(QStringLiteral(":u"), uid);
        // A failed assertion leaves only this function; the test that called it goes on and is
        // marked as failed.
        ASSERT_TRUE(update.exec()) << update.lastError().text().toStdString();
    }

    // Names in the order the statement lists them. Both statements go through the dialect's
    // translation first, so the tests see the text the engine really runs. Errors are thrown
    // because ASSERT cannot be used in a function that returns a value; googletest reports the
    // exception as a failure with the SQL in it.
    QStringList listed(const ComponentSearchControls& controls)
    {
        QSqlQuery q(catalog.database());
        const QString text = catalog.dialect().translate(componentStatement(controls));
        if (!q.exec(text))
            throw std::runtime_error((text + QStringLiteral(": ") + q.lastError().text()).toStdString());
        QStringList result;
        while (q.next())
            result << q.value(QStringLiteral("ComponentName")).toString();
        QSqlQuery n(catalog.database());
        const QString countText = catalog.dialect().translate(componentCountStatement(controls));
        // A fresh query stands before its first row, so next() is needed before the count can be
        // read.
        if (!n.exec(countText) || !n.next())
            throw std::runtime_error((countText + QStringLiteral(": ") + n.lastError().text()).toStdString());
        // Checked on every call, so each filter case below tests the count statement without a
        // line of its own.
        EXPECT_EQ(n.value(0).toInt(), result.size()) << "count statement disagrees";
        return result;
    }
};

TEST_P(ComponentSearchStatements, NamePiecesMustOccurInOrderWithoutOverlap)
{
    const int lib = library(QStringLiteral("/lib/a.eli"));
    // Names picked to tell near misses apart. "0074" holds both "74" and "00" but in the wrong
    // order, and "ABC" holds "ab" and "bc" only if they may share the B.
    const QStringList all{QStringLiteral("74HC00"), QStringLiteral("0074"),    QStringLiteral("ABC"),
                          QStringLiteral("A1"),     QStringLiteral("XAYA"),    QStringLiteral("AA"),
                          QStringLiteral("O'BRIEN"), QStringLiteral("sn74ls00n"), QStringLiteral("AB BC"),
                          QString::fromUtf8("\U0001D538B"), QStringLiteral("A*B[C?D]"), QStringLiteral("X%Y_Z")};
    // UIDs follow the list from 1 on, so the expected names below stand in the order of this list.
    for (int i = 0; i < all.size(); ++i)
        component(i + 1, lib, all[i]);

    // The pair "A", "A" needs two separate letters: "AA" passes because the second may start right
    // behind the first, while "A1" has only one. The piece with "or" in it has to find nothing; if
    // it left its literal, it would list every row.
    const struct {
        const char* first;
        const char* second;
        QStringList expected;
    } cases[] = {
        {"74", "00", {"74HC00", "sn74ls00n"}},
        {"", "74", {"74HC00", "0074", "sn74ls00n"}},
        {"ab", "bc", {"AB BC"}},
        {"A", "A", {"XAYA", "AA"}},
        {"a", "", {"ABC", "A1", "XAYA", "AA", "AB BC", "A*B[C?D]"}},
        {"o'", "", {"O'BRIEN"}},
        {"'", "N", {"O'BRIEN"}},
        {" ", "", {"AB BC"}},
        {"x') or ('1'='1", "", {}},
        // One character outside the Basic Multilingual Plane, two UTF-16 units.
        {"\U0001D538", "b", {QString::fromUtf8("\U0001D538B")}},
        // What a pattern would read as wildcards is text.
        {"*", "[", {"A*B[C?D]"}},
        {"[", "?", {"A*B[C?D]"}},
        {"?", "*", {}},
        {"b[", "]", {"A*B[C?D]"}},
        {"%", "_", {"X%Y_Z"}},
        {"y", "%", {}},
    };
    for (const auto& c : cases) {
        // The pair with the character outside the plane checks the offset: counted as two units,
        // the search for the second piece would start behind the B and miss it.
        const QStringList got = listed(names(QString::fromUtf8(c.first), QString::fromUtf8(c.second)));
        EXPECT_EQ(got, c.expected) << c.first << " / " << c.second << ": " << got.join(QLatin1Char(',')).toStdString();
    }
}

// The stored side is upper-cased a to z only, as the typed text is, on both engines: a
// letter beyond them is found as it is typed and only so.
TEST_P(ComponentSearchStatements, LettersBeyondAToZAreFoundAsTypedOnEveryEngine)
{
    const int lib = library(QStringLiteral("/lib/a.eli"));
    // "ECLAIR" without an accent is there to show that a typed accent does not match the plain
    // letter.
    const QStringList all{QString::fromUtf8("\u00e9clair"), QString::fromUtf8("\u00c9CLAIR"), QString::fromUtf8("10\u00b5F"),
                          QString::fromUtf8("Stra\u00dfe"), QStringLiteral("ECLAIR")};
    for (int i = 0; i < all.size(); ++i)
        component(i + 1, lib, all[i]);
    // Full Unicode upper-casing would turn the sharp s into "SS" and the micro sign into a Greek
    // capital, so text folded that way would not match text folded from a to z only. The piece
    // "clair" finds both accented names and the plain one, since it leaves the first letter out.
    const struct {
        const char* first;
        const char* second;
        QStringList expected;
    } cases[] = {
        {"\u00e9clair", "", {all[0]}},
        {"\u00c9clair", "", {all[1]}},
        {"\u00e9", "", {all[0]}},
        {"10\u00b5", "", {all[2]}},
        {"\u00b5f", "", {all[2]}},
        {"\u00b5", "", {all[2]}},
        {"stra\u00df", "", {all[3]}},
        {"st", "\u00dfe", {all[3]}},
        {"clair", "", {all[0], all[1], all[4]}},
    };
    for (const auto& c : cases) {
        const QStringList got = listed(names(QString::fromUtf8(c.first), QString::fromUtf8(c.second)));
        EXPECT_EQ(got, c.expected) << c.first << " / " << c.second << ": " << got.join(QLatin1Char(',')).toStdString();
    }
}

// On SQLite the two pieces' test is one glob over the kept upper-cased name, which copies
// no rest of a name per row; the rows are those above.
TEST(ComponentFilter, TwoPiecesAreOneGlobOnSqlite)
{
    TestCatalog db{Engine::SQLite};
    const QString translated = db.catalog().dialect().translate(componentStatement(names(QStringLiteral("7*"), QStringLiteral("o'"))));
    // The star typed by the user stands in brackets and so is plain text; the three bare stars are
    // the wildcards before, between and behind the pieces. The quote is doubled for the SQL
    // literal.
    EXPECT_TRUE(translated.contains(QLatin1String("(UpperComponentName glob '*7[*]*O''*')"))) << translated.toStdString();
    EXPECT_FALSE(translated.contains(QLatin1String("substr"))) << translated.toStdString();
}

TEST(ComponentFilter, ThePitchIsComparedBeforeTheMissingValuesOnSqlite)
{
    TestCatalog db{Engine::SQLite};
    ComponentSearchControls controls;
    controls.minimumPitch = 0.05;
    const QString translated = db.catalog().dialect().translate(componentCountStatement(controls));
    // The engine-neutral fragment names the missing values first and the comparison last; the
    // translation turns the three around. The rows are the same either way, as "or" does not
    // depend on order.
    EXPECT_TRUE(translated.contains(
        QLatin1String("((c.PitchInches >= 0.050) or (c.PitchInches is null) or (c.PatternType is null))")))
        << translated.toStdString();
}

TEST_P(ComponentSearchStatements, OnlyThisLibraryUsesTheCapturedUID)
{
    const int first = library(QStringLiteral("/lib/first.eli"));
    const int second = library(QStringLiteral("/lib/second.eli"));
    component(1, first, QStringLiteral("R1"));
    component(2, second, QStringLiteral("R2"));
    component(3, first, QStringLiteral("R3"));
    // No library has UID 99. The join on the library drops this component, so it is absent even
    // when nothing is filtered, and asking for 99 does not bring it back.
    component(4, 99, QStringLiteral("ORPHAN"));

    auto only = [](bool checked, int uid) {
        ComponentSearchControls c;
        c.onlyThisLibrary = checked;
        c.capturedLibraryUID = uid;
        return c;
    };
    // Unchecked, the captured UID plays no part and both libraries are listed.
    EXPECT_EQ(listed(only(false, 0)), (QStringList{"R1", "R2", "R3"}));
    EXPECT_EQ(listed(only(true, first)), (QStringList{"R1", "R3"}));
    EXPECT_EQ(listed(only(true, second)), (QStringList{"R2"}));
    // UID 0 is what an empty result leaves behind. It must list nothing rather than switch the
    // filter off.
    EXPECT_EQ(listed(only(true, 0)), QStringList{});
    EXPECT_EQ(listed(only(true, 99)), QStringList{});
}

TEST_P(ComponentSearchStatements, TypeAndPitchLetComponentsWithoutValuesThrough)
{
    const int lib = library(QStringLiteral("/lib/a.eli"));
    component(1, lib, QStringLiteral("S_FINE"), QStringLiteral("S"), 0.04);
    component(2, lib, QStringLiteral("S_EXACT"), QStringLiteral("S"), 0.05);
    component(3, lib, QStringLiteral("T_WIDE"), QStringLiteral("T"), 0.1);
    // A stored zero is a value, not a missing one, so any minimum pitch rules this component out.
    component(4, lib, QStringLiteral("T_ZERO"), QStringLiteral("T"), 0.0);
    // Its pitch of 0.01 is below every minimum tried here, yet it passes, because a missing type
    // alone lets a component through.
    component(5, lib, QStringLiteral("NO_TYPE_FINE"), QVariant(), 0.01);
    component(6, lib, QStringLiteral("T_NO_PITCH"), QStringLiteral("T"), QVariant());
    component(7, lib, QStringLiteral("NOTHING"));
    // A lower-case type equals neither 'S' nor 'T', so only the index 2, which filters no type,
    // lists it.
    component(8, lib, QStringLiteral("LOWER_S"), QStringLiteral("s"), 0.2);

    // At 0.05 the component S_EXACT stays, as the limit itself is included, while S_FINE with 0.04
    // and T_ZERO go.
    const struct {
        const char* what;
        int type;
        double pitch;
        QStringList expected;
    } cases[] = {
        {"don't care", 2, 0, {"S_FINE", "S_EXACT", "T_WIDE", "T_ZERO", "NO_TYPE_FINE", "T_NO_PITCH", "NOTHING", "LOWER_S"}},
        {"SMD", 0, 0, {"S_FINE", "S_EXACT", "NO_TYPE_FINE", "NOTHING"}},
        {"through-hole", 1, 0, {"T_WIDE", "T_ZERO", "NO_TYPE_FINE", "T_NO_PITCH", "NOTHING"}},
        {"start-up pitch", 2, 0.05, {"S_EXACT", "T_WIDE", "NO_TYPE_FINE", "T_NO_PITCH", "NOTHING", "LOWER_S"}},
        {"SMD and pitch", 0, 0.05, {"S_EXACT", "NO_TYPE_FINE", "NOTHING"}},
        {"pitch 0.1", 2, 0.1, {"T_WIDE", "NO_TYPE_FINE", "T_NO_PITCH", "NOTHING", "LOWER_S"}},
    };
    for (const auto& c : cases) {
        ComponentSearchControls controls;
        controls.patternTypeIndex = c.type;
        controls.minimumPitch = c.pitch;
        EXPECT_EQ(listed(controls), c.expected) << c.what;
    }
}

TEST_P(ComponentSearchStatements, OrderListsBreakTiesByUID)
{
    const int lib = library(QStringLiteral("/lib/a.eli"));
    // Inserted against the UID order, so that a tie the order list leaves open shows.
    const struct {
        int uid;
        const char* name;
        int hash;
    } rows[] = {{5, "B", 2}, {4, "C", 1}, {3, "B", 5}, {2, "A", 7}, {1, "B", 5}};
    for (const auto& r : rows)
        component(r.uid, lib, QLatin1String(r.name), {}, {}, r.hash);
    // Reads UIDs instead of names, because three of the rows share the name "B" and could not be
    // told apart.
    auto uids = [this](int key) {
        ComponentSearchControls c;
        c.sortKey = key;
        QSqlQuery q(catalog.database());
        EXPECT_TRUE(q.exec(componentStatement(c)));
        QList<int> result;
        while (q.next())
            result << q.value(QStringLiteral("UID")).toInt();
        return result;
    };
    // By hash: 1 and 2 belong to UIDs 4 and 5, the tie at 5 puts 1 before 3, and 7 comes last. By
    // name the three "B" rows come as 1, 3, 5 between "A" and "C".
    EXPECT_EQ(uids(0), (QList<int>{4, 5, 1, 3, 2}));
    EXPECT_EQ(uids(1), (QList<int>{2, 1, 3, 5, 4}));
    EXPECT_EQ(uids(2), (QList<int>{1, 2, 3, 4, 5}));
}

// As on the pattern page: every order read from an index that judges every filter, so
// that a rare name piece under the order by hash code or name reads no table row by row.
TEST(ComponentStatementPlans, EveryOrderIsReadFromAnIndexThatJudgesEveryFilter)
{
    TestCatalog db{Engine::SQLite};
    const auto plan = [&](const QString& statement) { return db.queryPlan(statement); };
    const struct {
        const char* what;
        ComponentSearchControls controls;
    } filters[] = {
        {"the start-up filter", with([](auto& c) { c.minimumPitch = 0.05; })},
        {"one name piece", names(QStringLiteral("74"), QString())},
        {"two name pieces, SMD", with([](auto& c) { c = names(QStringLiteral("74"), QStringLiteral("00")); c.patternTypeIndex = 0; })},
    };
    for (const auto& f : filters) {
        for (int key = 0; key <= 2; ++key) {
            ComponentSearchControls controls = f.controls;
            controls.sortKey = key;
            const QString ordered = plan(componentStatement(controls));
            // SQLite's plan shows a temporary B-tree when it has to sort. Without one the rows
            // leave the index already in order.
            EXPECT_FALSE(ordered.contains(QLatin1String("TEMP B-TREE"))) << f.what << ", key " << key << ":\n"
                                                                         << ordered.toStdString();
            // The order list names its columns with the alias c, but around the subselect they
            // belong to s.
            const QString rowValue = componentOrderList(key).replace(QLatin1String("c."), QLatin1String("s."));
            // One row to compare with for each sort key, with as many values as that key's order
            // list has columns.
            const char* before[] = {"(5, 1)", "('A', 1)", "(1)"};
            // Counts the rows that sort before a given one by comparing row values: the first
            // column decides, and the UID only where the first is equal.
            const QString rank = plan(QStringLiteral("select count(*) from (%1) s where (%2) < %3")
                                          .arg(componentSelect(controls), rowValue, QLatin1String(before[key])));
            // The order by UID alone is not held to a covering index here.
            if (key < 2) {
                EXPECT_TRUE(rank.contains(QLatin1String("COVERING INDEX Components_"))) << f.what << ", key " << key << ":\n"
                                                                                         << rank.toStdString();
            }
        }
        const QString count = plan(componentCountStatement(f.controls));
        EXPECT_TRUE(count.contains(QLatin1String("COVERING INDEX"))) << f.what << ":\n" << count.toStdString();
        // A part of the count, over a range of libraries, reads only that range of the index.
        const QString part = plan(componentCountStatement(f.controls) + QStringLiteral(" and f.UID >= 1 and f.UID < 9"));
        // The plan has to show both bounds on LibraryUID; a scan of the whole index would also be
        // covering, but would read every library.
        EXPECT_TRUE(part.contains(QLatin1String("COVERING INDEX Components_Search (LibraryUID>? AND LibraryUID<?)")))
            << f.what << ":\n" << part.toStdString();
    }
}

// Runs each TEST_P above once per engine and puts the engine into the test's name; the plain TESTs
// run once.
INSTANTIATE_TEST_SUITE_P(Engines, ComponentSearchStatements, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

} // namespace
