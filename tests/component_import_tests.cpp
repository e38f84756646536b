/*
 * Imports component exports into catalogs on SQLite and PostgreSQL and checks the rows, the lookup
 * tables and the errors that result. An export is a sample file or a text built here;
 * writeExport() puts it into a temporary folder, import() reads it, and helpers such as
 * componentsOf() turn the catalog back into lines to compare. Several tests hook an ImportObserver
 * into the pause after the tenth stored component, where a second connection changes the patterns
 * under the running import. What they share is one rule: no stored component may name a pattern
 * row that is gone.
 */
#include "catalog/CatalogError.h"
#include "catalog/ForgetLibrary.h"
#include "catalog/ImportRecord.h"
#include "import/ComponentImport.h"
#include "import/ImportObserver.h"
#include "import/PatternImport.h"
#include "tests/support/TestCatalog.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <random>

using namespace velmora;
using velmora::test::TestCatalog;

namespace {

// The paths below are built from this one. Constants in one file are initialized from top to
// bottom, so it has to stay first.
const QString samples = QStringLiteral(VELMORA_SAMPLES_DIR);
const QString samplePatterns = samples + QStringLiteral("/patterns/general.asc");
// This path and the .eli path below only name the library in the catalog. Other tests pass library
// names for which no file is ever written.
const QString samplePatternLibrary = samples + QStringLiteral("/patterns/general.lib");
const QString sampleComponents = samples + QStringLiteral("/components/analog.asc");
const QString sampleComponentLibrary = samples + QStringLiteral("/components/analog.eli");

// A library's components as "name pattern type pitch manufacturer datasheet" lines in UID
// order, the pitch in thousandths of an inch, each reference read through its row.
QString componentsOf(TestCatalog& db, int libraryUID)
{
    // Left joins keep components that lack a pattern, manufacturer or datasheet; those fields read
    // NULL. A pitch of 0.05 shows as 50, so no comparison depends on how an engine prints
    // fractions.
    return db.rows(QStringLiteral("select c.ComponentName, p.PatternName, c.PatternType, round(c.PitchInches * 1000), "
                                  "m.ManufacturerName, d.DataSheetFileName from Components c "
                                  "left join Patterns p on p.UID = c.PatternUID "
                                  "left join Manufacturers m on m.UID = c.ManufacturerUID "
                                  "left join DataSheets d on d.UID = c.DataSheetUID "
                                  "where c.LibraryUID = %1 order by c.UID")
                       .arg(libraryUID));
}

// The rows that lookups add, as "patterns manufacturers datasheets".
QString lookupRowCounts(TestCatalog& db)
{
    return QStringLiteral("%1 %2 %3")
        .arg(db.count(QStringLiteral("Patterns")))
        .arg(db.count(QStringLiteral("Manufacturers")))
        .arg(db.count(QStringLiteral("DataSheets")));
}

// Components named C1 to C<count> that have only a name, so importing them adds no pattern,
// manufacturer or datasheet. With a count of 0 the list is there but empty.
QByteArray componentsExport(int count)
{
    QByteArray text = "(L\n (Components\n";
    for (int i = 1; i <= count; ++i)
        text += "  (Component\n   (Part \"C" + QByteArray::number(i) + "\")\n  )\n";
    return text + " )\n)\n";
}

class ComponentImport : public ::testing::TestWithParam<Engine> {
protected:
    // Each test gets a new catalog and a new folder; the folder and the exports in it are removed
    // with the fixture.
    TestCatalog db{GetParam()};
    QTemporaryDir dir;

    // Takes bytes, not a QString, because some exports hold Windows-1252 text or random data. The
    // file is closed when the function returns, so everything is on disk before the path is used.
    // A name used twice overwrites the earlier export.
    QString writeExport(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Without an observer the import runs with nobody watching. The summary tells the rows stored
    // and the library's UID.
    ImportSummary import(const QString& exportPath, const QString& library, ImportObserver* observer = nullptr)
    {
        return ReadASCIIComponents(db.catalog(), exportPath, library, observer);
    }
};

TEST_P(ComponentImport, TheSampleAfterThePatternsGivesTheRowsItsReadmeLists)
{
    // The patterns go in first, so that the components find SO8 and DIP8 as library rows and can
    // take over their type and pitch.
    ReadASCIIPatterns(db.catalog(), samplePatterns, samplePatternLibrary);
    const ImportSummary summary = import(sampleComponents, sampleComponentLibrary);
    EXPECT_EQ(summary.rowsStored, 5);
    EXPECT_EQ(db.rows(QStringLiteral("select UID, FileName, VelmoraName, VelmoraHint from ComponentFileNames")),
              QStringLiteral("1\t%1\tAnalog\top-amps and comparators").arg(sampleComponentLibrary));
    // Type and pitch are copied from the pattern: 50 and 100 thousandths for the two LM358 rows.
    // SOT23-5 and SO14 have no library row to copy from, so those components have a name for their
    // pattern but neither value.
    EXPECT_EQ(componentsOf(db, 1), QStringLiteral("LM358\tSO8\tS\t50\tTexas Instruments\tdatasheets/lm358.pdf\n"
                                                  "LM358N\tDIP8\tT\t100\tTexas Instruments\tdatasheets/lm358.pdf\n"
                                                  "MCP6001\tSOT23-5\tNULL\tNULL\tMicrochip\tNULL\n"
                                                  "74HC00\tSO14\tNULL\tNULL\tNULL\tNULL\n"
                                                  "TP\tNULL\tNULL\tNULL\tNULL\tNULL"));
    // The pattern library took UIDs 1 to 4. That is why the two patterns it lacks appear as 5 and
    // 6, in the order the components named them.
    EXPECT_EQ(db.rows(QStringLiteral("select UID, PatternUID, ManufacturerUID, DataSheetUID from Components order by UID")),
              QStringLiteral("1\t2\t1\t1\n2\t3\t1\t1\n3\t5\t2\tNULL\n4\t6\tNULL\tNULL\n5\tNULL\tNULL\tNULL"));
    // The two patterns the pattern library lacks are placeholders: a name and a UID only.
    EXPECT_EQ(db.rows(QStringLiteral("select UID, PatternName, LibraryUID, PatternType, Pads, PitchInches, Hash "
                                     "from Patterns where UID > 4 order by UID")),
              QStringLiteral("5\tSOT23-5\tNULL\tNULL\tNULL\tNULL\tNULL\n6\tSO14\tNULL\tNULL\tNULL\tNULL\tNULL"));
    EXPECT_EQ(db.rows(QStringLiteral("select UID, ManufacturerName from Manufacturers order by UID")),
              QStringLiteral("1\tTexas Instruments\n2\tMicrochip"));
    EXPECT_EQ(db.rows(QStringLiteral("select UID, DataSheetFileName from DataSheets")),
              QStringLiteral("1\tdatasheets/lm358.pdf"));
    // Five different hashes, none of them 0, for five components.
    EXPECT_EQ(db.rows(QStringLiteral("select count(distinct Hash) from Components where Hash <> 0")), QStringLiteral("5"));
}

TEST_P(ComponentImport, ImportingAgainKeepsOneLibraryRowAndReplacesItsComponents)
{
    // Library a gets component UIDs 1 to 5 and library b 6 to 10, so the second import of a cannot
    // reuse its old numbers.
    ReadASCIIPatterns(db.catalog(), samplePatterns, samplePatternLibrary);
    import(sampleComponents, QStringLiteral("/libs/a.eli"));
    import(sampleComponents, QStringLiteral("/libs/b.eli"));
    const QString before = componentsOf(db, 1);
    const QString hashesBefore = db.rows(QStringLiteral("select Hash from Components where LibraryUID = 1 order by UID"));
    const QString lookupsBefore = lookupRowCounts(db);

    // The library is recognized by its file name and keeps UID 1, while its components are deleted
    // and stored anew as 11 to 15.
    const ImportSummary again = import(sampleComponents, QStringLiteral("/libs/a.eli"));
    EXPECT_EQ(again.libraryUID, 1);
    EXPECT_EQ(db.rows(QStringLiteral("select UID, FileName from ComponentFileNames order by UID")),
              QStringLiteral("1\t/libs/a.eli\n2\t/libs/b.eli"));
    EXPECT_EQ(db.rows(QStringLiteral("select UID from Components where LibraryUID = 1 order by UID")),
              QStringLiteral("11\n12\n13\n14\n15"));
    EXPECT_EQ(componentsOf(db, 1), before);
    // The UIDs changed but the hashes did not, as they depend on what the export says and not on
    // when it was stored.
    EXPECT_EQ(db.rows(QStringLiteral("select Hash from Components where LibraryUID = 1 order by UID")), hashesBefore);
    EXPECT_EQ(db.count(QStringLiteral("Components")), 10);
    // Patterns, manufacturers and datasheets are found again, not added twice.
    EXPECT_EQ(lookupRowCounts(db), lookupsBefore);
    // Six patterns are the library's four and two placeholders; with them come two manufacturers
    // and one datasheet.
    EXPECT_EQ(lookupsBefore, QStringLiteral("6 2 1"));
}

// What a catalog holds of the samples, UIDs left out: each component with the name, library
// and type of the pattern row it names and its own copies of type and pitch, and every
// pattern row.
QString heldWithoutUids(TestCatalog& db)
{
    // UIDs depend on the order of the imports, so two catalogs with the same content could not be
    // compared by them. Whether the pattern is missing, a placeholder or a library's row is
    // spelled out instead. The second part lists each pattern row, so a placeholder left over
    // beside its library row shows up as an extra line.
    return db.rows(QStringLiteral("select c.ComponentName, p.PatternName, case when p.UID is null then 'none' "
                                  "when p.LibraryUID is null then 'placeholder' else 'library' end, p.PatternType, "
                                  "c.PatternType, round(c.PitchInches * 1000) from Components c "
                                  "left join Patterns p on p.UID = c.PatternUID order by c.ComponentName"))
           + QStringLiteral("\n")
           + db.rows(QStringLiteral("select PatternName, case when LibraryUID is null then 'placeholder' else 'library' end, "
                                    "PatternType, Pads from Patterns "
                                    "order by PatternName, LibraryUID"));
}

TEST_P(ComponentImport, APlaceholderGivesWayToTheLibraryPatternOfItsNameWhateverTheOrder)
{
    // A second catalog, imported in the plain order, supplies the expected text, so the cases only
    // have to end in the same state.
    TestCatalog rightOrder(GetParam());
    ReadASCIIPatterns(rightOrder.catalog(), samplePatterns, samplePatternLibrary);
    ReadASCIIComponents(rightOrder.catalog(), sampleComponents, sampleComponentLibrary);
    const QString expected = heldWithoutUids(rightOrder);
    // SOT23-5 and SO14 are held by no library: their placeholders stay.
    ASSERT_TRUE(expected.contains(QStringLiteral("MCP6001\tSOT23-5\tplaceholder\tNULL\tNULL\tNULL"))) << expected.toStdString();
    ASSERT_TRUE(expected.contains(QStringLiteral("LM358\tSO8\tlibrary\tS\tS\t50"))) << expected.toStdString();

    const struct {
        const char* what;
        // std::function lets lambdas, each of a type of its own, share one field.
        std::function<void(Catalog&)> steps;
    } cases[] = {
        {"the components first",
         [](Catalog& c) {
             // With no pattern library there yet, all four pattern names become placeholders. The
             // pattern import then has to move the components of SO8 and DIP8 to its own rows and
             // fill in their type and pitch.
             ReadASCIIComponents(c, sampleComponents, sampleComponentLibrary);
             ReadASCIIPatterns(c, samplePatterns, samplePatternLibrary);
         }},
        {"the pattern library forgotten and imported again",
         [](Catalog& c) {
             ReadASCIIPatterns(c, samplePatterns, samplePatternLibrary);
             ReadASCIIComponents(c, sampleComponents, sampleComponentLibrary);
             // The components outlast their pattern library. What they named has to survive as
             // placeholders, or the next pattern import could not give them their rows back.
             forgetLibrary(c, QLatin1String(patternKind), samplePatternLibrary);
             ReadASCIIPatterns(c, samplePatterns, samplePatternLibrary);
         }},
        {"both imported again after the components first",
         [](Catalog& c) {
             ReadASCIIComponents(c, sampleComponents, sampleComponentLibrary);
             ReadASCIIPatterns(c, samplePatterns, samplePatternLibrary);
             ReadASCIIComponents(c, sampleComponents, sampleComponentLibrary);
             ReadASCIIPatterns(c, samplePatterns, samplePatternLibrary);
         }},
        {"a placeholder beside the library's row, as earlier versions left it, and the components again",
         [](Catalog& c) {
             ReadASCIIComponents(c, sampleComponents, sampleComponentLibrary);
             ReadASCIIPatterns(c, samplePatterns, samplePatternLibrary);
             // Builds the state by hand: row 100 has a name but no library, and LM358 points to it
             // with its copies of type and pitch emptied.
             QSqlQuery q(c.database());
             EXPECT_TRUE(q.exec(QStringLiteral("insert into Patterns (UID, PatternName) values (100, 'SO8')")));
             EXPECT_TRUE(q.exec(QStringLiteral("update Components set PatternUID = 100, PatternType = null, "
                                               "PitchInches = null where ComponentName = 'LM358'")));
             // Storing the components again looks SO8 up afresh. It has to find the library's row
             // although a placeholder of the same name stands beside it, and row 100 has to be
             // gone afterwards.
             ReadASCIIComponents(c, sampleComponents, sampleComponentLibrary);
         }},
        {"a placeholder beside the library's row, as earlier versions left it, and the patterns again",
         [](Catalog& c) {
             ReadASCIIComponents(c, sampleComponents, sampleComponentLibrary);
             ReadASCIIPatterns(c, samplePatterns, samplePatternLibrary);
             QSqlQuery q(c.database());
             EXPECT_TRUE(q.exec(QStringLiteral("insert into Patterns (UID, PatternName) values (100, 'SO8')")));
             EXPECT_TRUE(q.exec(QStringLiteral("update Components set PatternUID = 100, PatternType = null, "
                                               "PitchInches = null where ComponentName = 'LM358'")));
             // No component is imported again here, so the pattern import itself has to move LM358
             // off row 100.
             ReadASCIIPatterns(c, samplePatterns, samplePatternLibrary);
         }},
        {"the component library forgotten and imported again with no pattern named",
         [](Catalog& c) {
             ReadASCIIComponents(c, sampleComponents, sampleComponentLibrary);
             // Takes the placeholders along, since no component names them any more; the pattern
             // import that follows meets none.
             forgetLibrary(c, QLatin1String(componentKind), sampleComponentLibrary);
             ReadASCIIPatterns(c, samplePatterns, samplePatternLibrary);
             ReadASCIIComponents(c, sampleComponents, sampleComponentLibrary);
         }},
    };
    for (const auto& c : cases) {
        // A new catalog for each case, so that no rows carry over from the one before.
        TestCatalog fresh(GetParam());
        c.steps(fresh.catalog());
        EXPECT_EQ(heldWithoutUids(fresh), expected) << c.what;
    }
}

TEST_P(ComponentImport, APlaceholderNoComponentNamesAnyMoreGoes)
{
    import(sampleComponents, QStringLiteral("/libs/a.eli"));
    import(sampleComponents, QStringLiteral("/libs/b.eli"));
    // Without a pattern library the samples' four pattern names are four placeholders, and both
    // component libraries share them.
    EXPECT_EQ(db.count(QStringLiteral("Patterns")), 4);
    // Library b still names them.
    forgetLibrary(db.catalog(), QLatin1String(componentKind), QStringLiteral("/libs/a.eli"));
    EXPECT_EQ(db.count(QStringLiteral("Patterns")), 4);
    // Imported again without its patterns, library b names none.
    import(writeExport(QStringLiteral("bare.asc"), componentsExport(3)), QStringLiteral("/libs/b.eli"));
    EXPECT_EQ(db.count(QStringLiteral("Patterns")), 0);
}

// Records the number of stored components each time the import lets events through, and
// how many of this import's components the catalog held by then.
class EventCounter : public ImportObserver {
public:
    // Counts the components already there, so the observer has to be built before the import
    // starts. The difference taken later holds only for a library new to the catalog, since
    // importing over an old one would remove rows.
    explicit EventCounter(TestCatalog& db) : db_(db), before_(db.count(QStringLiteral("Components"))) {}
    QList<int> letThroughAfter;
    QList<int> inCatalog;
    int last = 0;
    // The import passes its running total, not the number stored since the last call.
    void rowStored(int count) override { last = count; }
    void letEventsThrough() override
    {
        letThroughAfter << last;
        // Asks the catalog itself, so components that were reported as stored but not yet written
        // would show as a smaller number.
        inCatalog << db_.count(QStringLiteral("Components")) - before_;
    }

private:
    TestCatalog& db_;
    const int before_;
};

TEST_P(ComponentImport, EventsAreLetThroughAfterEveryTenthStoredComponent)
{
    // The tenth component counts, the ninth does not, and there is no extra call at the end: 31
    // components give calls at 10, 20 and 30 only.
    const struct {
        int components;
        QList<int> after;
    } cases[] = {
        {0, {}}, {9, {}}, {10, {10}}, {11, {10}}, {19, {10}}, {31, {10, 20, 30}},
    };
    for (const auto& c : cases) {
        // A different library for each case, so that nothing is replaced and the counter's
        // difference stays right while the catalog fills up.
        const QString library = QStringLiteral("n%1.eli").arg(c.components);
        EventCounter counter(db);
        import(writeExport(library + QStringLiteral(".asc"), componentsExport(c.components)), library, &counter);
        EXPECT_EQ(counter.last, c.components);
        EXPECT_EQ(counter.letThroughAfter, c.after) << c.components << " components";
        // The same list as for the calls: at each pause the catalog already holds all the
        // components reported so far.
        EXPECT_EQ(counter.inCatalog, c.after) << c.components << " components";
    }
}

// After the tenth component, while the import lets events through, another program on a
// connection of its own does `work` (imports the pattern library again, forgets it).
class AnotherProgramMeanwhile : public ImportObserver {
public:
    AnotherProgramMeanwhile(TestCatalog& db, std::function<void(Catalog&)> work) : db_(db), work_(std::move(work)) {}
    // Acts at the first pause only, with ten components stored. Later pauses, such as the one
    // after the twentieth, find done_ set and return.
    void letEventsThrough() override
    {
        if (done_)
            return;
        done_ = true;
        // The second connection writes while the import is paused. SQLite lets only one connection
        // write at a time, so the import may hold no open transaction here. The connection is
        // closed again before the import goes on.
        const std::unique_ptr<Catalog> other = db_.connectAgain();
        work_(*other);
    }

private:
    TestCatalog& db_;
    std::function<void(Catalog&)> work_;
    bool done_ = false;
};

TEST_P(ComponentImport, LookupsRememberedWithinTheImportNeverNameARowAnotherProgramReplaced)
{
    ReadASCIIPatterns(db.catalog(), samplePatterns, samplePatternLibrary);
    QByteArray text = "(L\n (Components\n";
    // Odd numbers name SO8, which the library holds, and even ones NOSUCH, which it does not: ten
    // components each, five of each stored before the pause.
    for (int i = 1; i <= 20; ++i)
        text += "  (Component\n   (Part \"C" + QByteArray::number(i) + "\")\n   (Pattern \"" +
                (i % 2 ? QByteArray("SO8") : QByteArray("NOSUCH")) +
                "\")\n   (Attributes\n    (Manufacturer \"M\")\n    (Datasheet \"d.pdf\")\n   )\n  )\n";
    text += " )\n)\n";
    // The pattern library imported again: its patterns get new UIDs, and a placeholder it
    // holds no row of stays.
    AnotherProgramMeanwhile other(db, [](Catalog& catalog) {
        // Puts new rows in place of the library's old ones, so the UID the import remembers for
        // SO8 from its first half names a row that is gone when the second half needs it.
        ReadASCIIPatterns(catalog, samplePatterns, samplePatternLibrary);
    });
    import(writeExport(QStringLiteral("c.asc"), text), QStringLiteral("/libs/c.eli"), &other);

    // Every component names a row that stands, of its pattern's name: those stored after
    // the re-import its new row, those before it moved there by the re-import.
    EXPECT_EQ(db.rows(QStringLiteral("select p.PatternName, p.LibraryUID, count(*) from Components c "
                                     "join Patterns p on p.UID = c.PatternUID group by p.PatternName, p.LibraryUID "
                                     "order by p.PatternName")),
              QStringLiteral("NOSUCH\tNULL\t10\nSO8\t1\t10"));
    // Two patterns, one manufacturer and one datasheet for 20 components: no lookup may add a
    // second row of the same name after the pause.
    EXPECT_EQ(db.rows(QStringLiteral("select count(distinct PatternUID), count(distinct ManufacturerUID), "
                                     "count(distinct DataSheetUID), count(*) from Components")),
              QStringLiteral("2\t1\t1\t20"));
    // "is not distinct from" takes two nulls as equal. With a plain "=" the ten NOSUCH components,
    // whose types are null on both sides, would drop out of the count.
    EXPECT_EQ(db.rows(QStringLiteral("select count(*) from Components c join Patterns p on p.UID = c.PatternUID "
                                     "where c.PatternType is not distinct from p.PatternType")),
              QStringLiteral("20"));
    // The library's four patterns and the one placeholder for NOSUCH.
    EXPECT_EQ(lookupRowCounts(db), QStringLiteral("5 1 1"));
}

TEST_P(ComponentImport, APlaceholderRememberedWithinTheImportGivesWayToAPatternAnotherProgramImported)
{
    QByteArray text = "(L\n (Components\n";
    for (int i = 1; i <= 20; ++i)
        text += "  (Component\n   (Part \"C" + QByteArray::number(i) + "\")\n   (Pattern \"" +
                (i % 2 ? QByteArray("SO8") : QByteArray("NOSUCH")) + "\")\n  )\n";
    text += " )\n)\n";
    AnotherProgramMeanwhile other(db, [](Catalog& catalog) {
        // There was no pattern library before this, so the import has remembered placeholders for
        // both names. From here on SO8 belongs to a library, while NOSUCH still does not.
        ReadASCIIPatterns(catalog, samplePatterns, samplePatternLibrary);
    });
    import(writeExport(QStringLiteral("c.asc"), text), QStringLiteral("/libs/c.eli"), &other);

    // Those stored before the pattern import were moved by it, those after it checked the
    // placeholder they remembered before their commit.
    EXPECT_EQ(db.rows(QStringLiteral("select p.PatternName, p.LibraryUID, c.PatternType, count(*) from Components c "
                                     "join Patterns p on p.UID = c.PatternUID "
                                     "group by p.PatternName, p.LibraryUID, c.PatternType order by p.PatternName")),
              QStringLiteral("NOSUCH\tNULL\tNULL\t10\nSO8\t1\tS\t10"));
    // Only the placeholder of NOSUCH may be left; the one for SO8 has to go once its components
    // have moved.
    EXPECT_EQ(db.rows(QStringLiteral("select count(*) from Patterns where LibraryUID is null")), QStringLiteral("1"));
}

// The sample pattern export with its patterns in the reverse order: imported again over
// the library, SO8 and DIP8 trade UIDs.
QByteArray reversedSamplePatterns()
{
    QFile file(samplePatterns);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The line end and the four blanks are part of the mark, so the cut relies on the layout of
    // the sample export.
    const QByteArray start = "\n    (Pattern ";
    const qsizetype first = text.indexOf(start);
    // The end of the pattern list, where the last block stops and the unchanged tail begins.
    const qsizetype last = text.lastIndexOf("\n  )\n)");
    QByteArrayList blocks;
    // Cuts one block per round, from its own mark up to the next. The search starts at at + 1, as
    // it would otherwise find the block's own mark again and never move on.
    for (qsizetype at = first; at < last;) {
        const qsizetype next = text.indexOf(start, at + 1);
        // For the last pattern there is no next mark before the end of the list, so its block runs
        // up to `last`.
        const qsizetype end = next < 0 || next > last ? last : next;
        // Putting each block in front of those before it is what reverses the order.
        blocks.prepend(text.mid(at, end - at));
        at = end;
    }
    // Makes sure that the cut found all four patterns; with fewer blocks the UIDs would not change
    // places as the test below needs.
    EXPECT_EQ(blocks.size(), 4);
    return text.left(first) + blocks.join() + text.mid(last);
}

TEST_P(ComponentImport, PatternsRememberedAcrossGroupsAreCheckedAgainstWhatAnotherProgramChanged)
{
    // The reversed export is imported under the same library name, so it replaces that library
    // instead of adding a second one.
    const QString reversed = writeExport(QStringLiteral("reversed.asc"), reversedSamplePatterns());
    const struct {
        const char* what;
        std::function<void(Catalog&)> work;
        QString named;  // pattern, its library's UID, components
        // After the second import the library's four patterns are there and no placeholder. After
        // the library is forgotten only the placeholders of SO8 and DIP8 are left.
        QString lookupRows;
    } cases[] = {
        {"imported again in another order, the UIDs of SO8 and DIP8 traded",
         [&](Catalog& catalog) { ReadASCIIPatterns(catalog, reversed, samplePatternLibrary); },
         QStringLiteral("DIP8\t1\t20\nSO8\t1\t20"), QStringLiteral("4 1 1")},
        {"forgotten, its UIDs named by no row",
         [](Catalog& catalog) { forgetLibrary(catalog, QLatin1String(patternKind), QStringLiteral("1")); },
         QStringLiteral("DIP8\tNULL\t20\nSO8\tNULL\t20"), QStringLiteral("2 1 1")},
    };
    // Everything is built anew for each case, the observer included, since it acts only once.
    for (const auto& c : cases) {
        TestCatalog fresh(GetParam());
        ReadASCIIPatterns(fresh.catalog(), samplePatterns, samplePatternLibrary);
        QByteArray text = "(L\n (Components\n";
        for (int i = 1; i <= 40; ++i) {
            // The pattern's name starts the component's name, as in "SO8-1". The query below can
            // therefore tell whether a component ended up at the pattern its export named. Of the
            // 40 components 30 come after the change, in more than one group of ten.
            const QByteArray pattern = i % 2 ? "SO8" : "DIP8";
            text += "  (Component\n   (Part \"" + pattern + "-" + QByteArray::number(i) + "\")\n   (Pattern \"" +
                    pattern + "\")\n   (Attributes\n    (Manufacturer \"M\")\n    (Datasheet \"d.pdf\")\n   )\n  )\n";
        }
        text += " )\n)\n";
        AnotherProgramMeanwhile other(fresh, c.work);
        ReadASCIIComponents(fresh.catalog(), writeExport(QStringLiteral("c.asc"), text), QStringLiteral("/libs/c.eli"),
                            &other);

        // Every component names the row its pattern's lookup finds now, with that row's
        // type and pitch: those stored before the change as the other program left them,
        // those after it as checked before their commit.
        EXPECT_EQ(fresh.rows(QStringLiteral(
                      "select count(*) from Components c join Patterns p on p.UID = c.PatternUID "
                      "where c.ComponentName like p.PatternName || '-%' "
                      "and p.UID = (select min(q.UID) from Patterns q where q.PatternName = p.PatternName) "
                      "and c.PatternType is not distinct from p.PatternType "
                      "and c.PitchInches is not distinct from p.PitchInches")),
                  QStringLiteral("40"))
            << c.what;
        // Twenty components for each pattern, so none was lost or moved to the other pattern's
        // row.
        EXPECT_EQ(fresh.rows(QStringLiteral("select p.PatternName, p.LibraryUID, count(*) from Components c "
                                            "join Patterns p on p.UID = c.PatternUID "
                                            "group by p.PatternName, p.LibraryUID order by p.PatternName")),
                  c.named)
            << c.what;
        EXPECT_EQ(lookupRowCounts(fresh), c.lookupRows) << c.what;
    }
}

TEST_P(ComponentImport, APatternRowThatCannotBeMadeAgainWhenCheckedStopsTheImportWithNoComponentNamingAGoneRow)
{
    ReadASCIIPatterns(db.catalog(), samplePatterns, samplePatternLibrary);
    QByteArray text = "(L\n (Components\n";
    // C1 names DIP8 and then SO8, the pattern it takes: DIP8 is remembered, and no stored
    // component names it. Then the library is forgotten, and the engine refuses the
    // placeholder that DIP8 needs now.
    for (int i = 1; i <= 40; ++i)
        text += "  (Component\n   (Part \"C" + QByteArray::number(i) + "\")\n" +
                (i == 1 ? QByteArray("   (Pattern \"DIP8\")\n") : QByteArray()) + "   (Pattern \"" +
                (i <= 10 ? QByteArray("SO8") : QByteArray("DIP8")) + "\")\n  )\n";
    text += " )\n)\n";
    AnotherProgramMeanwhile other(db, [&](Catalog& catalog) {
        // The library is given by its UID here, not by its path. Forgetting it makes a placeholder
        // for SO8, which ten components name, but none for DIP8.
        forgetLibrary(catalog, QLatin1String(patternKind), QStringLiteral("1"));
        // Set only after the library is forgotten: from now on the engine rejects any pattern row
        // named DIP8, so the import's later attempt to add one has to fail.
        db.refuseInsert(QStringLiteral("Patterns"), QStringLiteral("PatternName"), QStringLiteral("DIP8"));
    });
    try {
        import(writeExport(QStringLiteral("c.asc"), text), QStringLiteral("/libs/c.eli"), &other);
        // ADD_FAILURE does not leave the test as FAIL would, so the rows are still checked below.
        ADD_FAILURE() << "no error";
    } catch (const CatalogError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("The pattern \"DIP8\" cannot be found or added")))
            << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("refused by the test"))) << e.what();
    }
    // What stays names rows that stand: the ten components stored before, moved to the
    // placeholder of SO8 when the library was forgotten.
    EXPECT_EQ(db.rows(QStringLiteral("select count(*), count(p.UID), min(p.PatternName), max(p.PatternName) "
                                     "from Components c left join Patterns p on p.UID = c.PatternUID")),
              QStringLiteral("10\t10\tSO8\tSO8"));
}

// One export with what the catalog should hold after it. The name serves as library name, file
// name and failure text at once.
struct ExportCase {
    const char* name;
    QByteArray exportText;
    QString components;  // componentsOf() of the library afterwards, type and pitch left out
    const char* lookupRows;
    bool endsInsideAnElement = false;  // the import stores what it read, then says so
};

// Drops the third and fourth of the six fields that componentsOf() gives, so "A", NULL, S, 50,
// NULL, NULL becomes "A" and three NULLs. A library without components gives one empty line with a
// single field, which the size check lets pass unchanged.
QString withoutTypeAndPitch(const QString& rows)
{
    QStringList lines = rows.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() == 6)
            fields.remove(2, 2);
        line = fields.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

// The body goes straight behind the Part line, so it has to bring its own line ends.
QByteArray oneComponent(const QByteArray& body)
{
    return "(L\n (Components\n  (Component\n   (Part \"A\")\n" + body + "  )\n )\n)\n";
}

// Puts the lines one level deeper than the Part line. That is where a manufacturer or datasheet
// counts; the case with other depths below shows that elsewhere they are ignored.
QByteArray attributes(const QByteArray& lines)
{
    return "   (Attributes\n" + lines + "   )\n";
}

TEST_P(ComponentImport, ExportCasesStoreWhatTheRulesSay)
{
    // 3 + 120 + 4 = 127 characters, the longest datasheet name that is stored. The next line makes
    // one of 128, which is left out without an error.
    const QByteArray sheet127 = "/s/" + QByteArray(120, 'd') + ".pdf";
    const QByteArray sheet128 = "/s/" + QByteArray(121, 'd') + ".pdf";
    // The counts after each expected text tell lookups from references. A manufacturer ahead of
    // the first component does get a row, "0 1 0", but no component names it. With two strings in
    // a pattern line only "P" gets a row; "Q" is not looked up at all. "(Component" at a line end
    // opens a component while "(Component)" does not, so that case stores one row instead of two.
    const ExportCase cases[] = {
        {"ADatasheetAsLongAsItsColumnIsStored", oneComponent(attributes("    (Datasheet \"" + sheet127 + "\")\n")),
         QStringLiteral("A\tNULL\tNULL\t") + QLatin1String(sheet127), "0 0 1"},
        {"ADatasheetOneLongerLeavesNone", oneComponent(attributes("    (Datasheet \"" + sheet128 + "\")\n")),
         QStringLiteral("A\tNULL\tNULL\tNULL"), "0 0 0"},
        {"EmptyStringsNameNothing",
         oneComponent("   (Pattern \"\")\n" + attributes("    (Manufacturer \"\")\n    (Datasheet \"\")\n")),
         QStringLiteral("A\tNULL\tNULL\tNULL"), "0 0 0"},
        {"AManufacturerBeforeTheFirstComponentIsForgotten",
         "(L\n (Components\n  (Header\n   (Attributes\n    (Manufacturer \"Early\")\n   )\n  )\n"
         "  (Component\n   (Part \"A\")\n  )\n )\n)\n",
         QStringLiteral("A\tNULL\tNULL\tNULL"), "0 1 0"},
        {"AManufacturerClosingAtAnotherDepthChangesNothing",
         oneComponent("   (Manufacturer \"Shallow\")\n" + attributes("    (X (Manufacturer \"Deep\"))\n")),
         QStringLiteral("A\tNULL\tNULL\tNULL"), "0 0 0"},
        {"AComponentWithoutPartLineHasAnEmptyName",
         "(L\n (Components\n  (Component\n   (Part \"A\")\n  )\n  (Component\n   (Pattern \"P\")\n  )\n"
         "  (Component\n  )\n )\n)\n",
         QStringLiteral("A\tNULL\tNULL\tNULL\n\tP\tNULL\tNULL\n\tNULL\tNULL\tNULL"), "1 0 0"},
        {"ReferencesDoNotCarryToTheNextComponent",
         "(L\n (Components\n  (Component\n   (Part \"A\")\n   (Pattern \"P\")\n   (Attributes\n"
         "    (Manufacturer \"M\")\n    (Datasheet \"d.pdf\")\n   )\n  )\n  (Component\n   (Part \"B\")\n  )\n )\n)\n",
         QStringLiteral("A\tP\tM\td.pdf\nB\tNULL\tNULL\tNULL"), "1 1 1"},
        {"APatternLineWithTwoStringsLooksUpTheFirstTwice", oneComponent("   (Pattern \"P\" \"Q\")\n"),
         QStringLiteral("A\tP\tNULL\tNULL"), "1 0 0"},
        {"OnlyABlankEndsTheKeywordTheAppendedOneIncluded",
         "(L\n (Components\n  (Component\n  )\n  (Component)\n )\n)\n", QStringLiteral("\tNULL\tNULL\tNULL"), "0 0 0"},
        {"AnExportWithoutComponentsStoresNone", "(L\n (Name \"Empty\")\n (Components\n )\n)\n", QString(), "0 0 0"},
        {"NamesAreWindows1252", oneComponent(attributes("    (Manufacturer \"Soci\xe9t\xe9 \x80\")\n")),
         QStringLiteral("A\tNULL\tSoci\u00e9t\u00e9 \u20ac\tNULL"), "0 1 0"},
        {"UnbalancedParenthesesAndUnclosedQuotesPassSilently",
         "(L\n (Components\n  (Component\n   (Part \"A\n  ))))\n  ((((\n  (Component \"B\n )\n)\n",
         QStringLiteral("\tNULL\tNULL\tNULL"), "0 0 0", true},
    };
    for (const ExportCase& c : cases) {
        // On a new catalog the library gets UID 1 and the lookup tables start empty, which the
        // expected counts depend on.
        TestCatalog fresh(GetParam());
        const QString exportPath = writeExport(QLatin1String(c.name) + QStringLiteral(".asc"), c.exportText);
        try {
            ReadASCIIComponents(fresh.catalog(), exportPath, QLatin1String(c.name));
            // Reached only if nothing was thrown, so a case that should end in an error fails
            // here, and one that should not fails in the handler. The rows are compared after
            // both, because what was read before the end is kept.
            EXPECT_FALSE(c.endsInsideAnElement) << c.name;
        } catch (const FileError& e) {
            EXPECT_TRUE(c.endsInsideAnElement) << c.name << ": " << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("ends inside an element"))) << e.what();
        }
        const int library = 1;
        EXPECT_EQ(withoutTypeAndPitch(componentsOf(fresh, library)), c.components) << c.name;
        EXPECT_EQ(lookupRowCounts(fresh), QLatin1String(c.lookupRows)) << c.name;
    }
}

TEST_P(ComponentImport, LibraryNameAndHint)
{
    // A hint of 50 characters is dropped without an error, and one of 49 is kept.
    const QString hint50(50, QLatin1Char('h'));
    const QString hint49(49, QLatin1Char('k'));
    const struct {
        const char* name;
        QString exportText;
        QString expected;
    } cases[] = {
        {"TheLastNameStays", QStringLiteral("(L\n (Name \"First\")\n (Name \"Second\")\n)\n"), QStringLiteral("Second\tNULL")},
        {"AHintAsLongAsItsColumnIsNotStored", QStringLiteral("(L\n (Hint \"%1\")\n)\n").arg(hint50),
         QStringLiteral("NULL\tNULL")},
        {"AHintOneShorterIsStored", QStringLiteral("(L\n (Hint \"%1\")\n)\n").arg(hint49), QStringLiteral("NULL\t") + hint49},
        {"QuotesAndSqlTextAreStoredUnchanged", QStringLiteral("(L\n (Name \"it's 'x' in (%_)\")\n)\n"),
         QStringLiteral("it's 'x' in (%_)\tNULL")},
    };
    for (const auto& c : cases) {
        const QString exportPath = writeExport(QLatin1String(c.name), c.exportText.toLatin1());
        // The cases share one catalog, so the library's UID differs from case to case and comes
        // from the summary.
        const int library = import(exportPath, QLatin1String(c.name)).libraryUID;
        EXPECT_EQ(db.rows(QStringLiteral("select VelmoraName, VelmoraHint from ComponentFileNames where UID = %1").arg(library)),
                  c.expected)
            << c.name;
    }
    // The pattern libraries' table is not touched.
    EXPECT_EQ(db.count(QStringLiteral("PatternFileNames")), 0);
}

TEST_P(ComponentImport, NamesWithQuotesBackslashesAndSqlAreStoredAndFoundAgainUnchanged)
{
    // The quotes and SQL words have to go into the catalog as plain data. If the text were pasted
    // into a statement, the manufacturer's name would end its literal early.
    const QByteArray maker = "O'Neil \\ Sons'; delete from Manufacturers; --";
    const QByteArray sheet = "C:\\Sheets\\it's 100%_sure'' \\\\x.pdf";
    const QByteArray pattern = "SO8' or '1'='1";
    const QByteArray text = oneComponent("   (Pattern \"" + pattern + "\")\n" +
                                         attributes("    (Manufacturer \"" + maker + "\")\n    (Datasheet \"" + sheet +
                                                    "\")\n"));
    const QString exportPath = writeExport(QStringLiteral("odd.asc"), text);
    import(exportPath, QStringLiteral("first.eli"));
    import(exportPath, QStringLiteral("second.eli"));
    // One arg() call with three texts fills all places in a single pass. Chained calls would
    // search the inserted texts again, and these contain percent signs.
    const QString expected = QStringLiteral("A\t%1\t%2\t%3")
                                 .arg(QString::fromLatin1(pattern), QString::fromLatin1(maker), QString::fromLatin1(sheet));
    EXPECT_EQ(withoutTypeAndPitch(componentsOf(db, 1)), expected);
    EXPECT_EQ(withoutTypeAndPitch(componentsOf(db, 2)), expected);
    // One row in each table after two imports: the second import found the very text that the
    // first had stored, so lookup and insert treat quotes and backslashes alike.
    EXPECT_EQ(lookupRowCounts(db), QStringLiteral("1 1 1"));
    EXPECT_EQ(db.rows(QStringLiteral("select ManufacturerUID, DataSheetUID, PatternUID from Components order by UID")),
              QStringLiteral("1\t1\t1\n1\t1\t1"));
}

TEST_P(ComponentImport, AMissingExportOrAFolderEndsTheImportBeforeTheLibraryChanges)
{
    const QString library = QStringLiteral("/libs/it's (in) 100%.eli");
    import(sampleComponents, library);
    // A path with no file and a path that is a folder: neither can be read as an export, and the
    // message has to name the path.
    for (const QString& missing : {dir.filePath(QStringLiteral("gone.asc")), dir.path()}) {
        try {
            import(missing, library);
            FAIL() << "no error for " << missing.toStdString();
        } catch (const FileError& e) {
            EXPECT_TRUE(e.message().contains(missing)) << e.what();
        }
        // The first import's library row and its five components are still there, so the export is
        // opened before the old components are removed.
        EXPECT_EQ(db.rows(QStringLiteral("select UID, FileName from ComponentFileNames")), QStringLiteral("1\t") + library);
        EXPECT_EQ(db.count(QStringLiteral("Components")), 5);
    }
}

TEST_P(ComponentImport, ACatalogFailureNamesTheElementAndKeepsWhatWasStored)
{
    // Each text is longer than the column it goes to. SQLite does not enforce a declared length by
    // itself, so a refusal there has to come from the catalog's own schema or checks.
    const QByteArray longName(51, 'n');
    const QByteArray longMaker(128, 'm');
    const struct {
        const char* name;
        QByteArray exportText;
        QByteArray named;
    } cases[] = {
        {"AComponentNameLongerThanItsColumn",
         "(L\n (C\n  (Component\n   (Part \"A\")\n  )\n  (Component\n   (Part \"" + longName +
             "\")\n  )\n  (Component\n   (Part \"C\")\n  )\n )\n)\n",
         longName},
        {"AManufacturerNameLongerThanItsColumn",
         "(L\n (C\n  (Component\n   (Part \"A\")\n  )\n  (Component\n   (Part \"B\")\n   (X\n    (Manufacturer \"" +
             longMaker + "\")\n   )\n  )\n  (Component\n   (Part \"C\")\n  )\n )\n)\n",
         longMaker},
    };
    for (const auto& c : cases) {
        TestCatalog fresh(GetParam());
        const QString exportPath = writeExport(QLatin1String(c.name) + QStringLiteral(".asc"), c.exportText);
        try {
            ReadASCIIComponents(fresh.catalog(), exportPath, QLatin1String(c.name));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const CatalogError& e) {
            // The message has to hold the overlong text itself, so that the user can find the
            // element in the export.
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.named))) << c.name << ": " << e.what();
        }
        // Only A is left. B fails, in the second case already at the manufacturer's lookup before
        // its own row is written, and C behind it is not reached.
        EXPECT_EQ(withoutTypeAndPitch(componentsOf(fresh, 1)), QStringLiteral("A\tNULL\tNULL\tNULL")) << c.name;
    }
}

TEST_P(ComponentImport, AComponentTheEngineRefusesEndsTheImportThereKeepingEveryRowBeforeIt)
{
    // Each component looks its pattern up before its own row is written (a library's
    // pattern from memory after its first lookup, checked again before each commit), and
    // every third adds a placeholder for a pattern no library holds, so that rows kept for
    // a later statement meet the lookups and the placeholders' rows in between; the refusal
    // must still be the refused component's, with every row before it kept and reported.
    QByteArray patterns = "(AsciiLibrary \"pattern\"\n (Patterns\n";
    for (int i = 0; i < 40; ++i)
        patterns += "  (Pattern \"P" + QByteArray::number(i) + "\"\n   (Pad 1)\n  )\n";
    ReadASCIIPatterns(db.catalog(), writeExport(QStringLiteral("p.asc"), patterns + " )\n)\n"), QStringLiteral("p.lib"));
    // A refusal made by the engine in the middle of a long import, at a component that also needs
    // a new placeholder, since 1500 is divisible by 3.
    db.refuseInsert(QStringLiteral("Components"), QStringLiteral("ComponentName"), QStringLiteral("C1500"));
    QByteArray text = "(L\n (Components\n";
    // Every third component names a pattern of its own, such as Q3 or Q6; the others go round the
    // library's 40, so C41 names P1.
    for (int i = 1; i <= 3000; ++i)
        text += "  (Component\n   (Part \"C" + QByteArray::number(i) + "\")\n   (Pattern \"" +
                (i % 3 == 0 ? "Q" + QByteArray::number(i) : "P" + QByteArray::number(i % 40)) + "\")\n  )\n";
    text += " )\n)\n";
    const QString exportPath = writeExport(QStringLiteral("refused.asc"), text);
    try {
        import(exportPath, QStringLiteral("refused.eli"));
        FAIL() << "the refused component was stored";
    } catch (const CatalogError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("The component \"C1500\" cannot be stored: "))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("refused by the test"))) << e.what();
    }
    // The count and the highest UID are both 1499: each row before the refused one is there,
    // without a gap and with nothing behind it.
    EXPECT_EQ(db.rows(QStringLiteral("select count(*), max(UID) from Components")), QStringLiteral("1499\t1499"));
    // The import's own record has to tell the same number as the table, although the import ended
    // in an error.
    EXPECT_EQ(db.rows(QStringLiteral("select Outcome, RowsStored from ImportRecords where Kind = 'components'")),
              QStringLiteral("failed\t1499"));
    // The placeholders written before the refusal stay, the refused row's own with them, as
    // written before its row; the catalog takes the next import.
    EXPECT_EQ(db.count(QStringLiteral("Patterns")), 540);
    // A complete import on the same catalog shows that the failure left no half-open transaction
    // behind.
    EXPECT_EQ(import(sampleComponents, sampleComponentLibrary).rowsStored, 5);
}

TEST_P(ComponentImport, GarbageAndHugeLinesNeitherCrashNorHang)
{
    // A fixed seed gives the same bytes on every run and platform, so a failure can be repeated.
    std::mt19937 random(7);
    // The bytes need no starting value because the loop below writes each one.
    QByteArray garbage(1 << 20, Qt::Uninitialized);
    for (char& b : garbage)
        b = char(random());
    // Random bytes may hold a keyword by chance and then an over-long name: a clean end or
    // a clear catalog error is fine, nothing else.
    try {
        import(writeExport(QStringLiteral("garbage.asc"), garbage), QStringLiteral("garbage.eli"));
    } catch (const CatalogError&) {
    } catch (const FileError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("ends inside an element"))) << e.what();
    }

    // One line of 32 MB without a line end: the component closes at its end.
    constexpr int run = 32 << 20;
    // The name is the first quoted string. The long run of x stands behind it inside the same Part
    // element, so the name stays "Big" while the line grows.
    QByteArray huge = "(L\n (C\n  (Component\n   (Part \"Big\" ";
    huge += QByteArray(run, 'x');
    huge += "))\n )\n)";
    const ImportSummary summary = import(writeExport(QStringLiteral("huge.asc"), huge), QStringLiteral("huge.eli"));
    EXPECT_EQ(summary.rowsStored, 1);
    // Works the hash out again by hand: each character's code times its position, counted from 1
    // and added up, so "Part" gives 80 + 194 + 342 + 464 = 1080. Brackets, blanks and quotes are
    // left out. The sum runs over 32 bits many times; unsigned arithmetic wraps there by
    // definition, where a signed sum would be undefined.
    std::uint32_t hash = 0;
    std::uint32_t counter = 0;
    for (char b : QByteArray("PartBig") + QByteArray(run, 'x'))
        hash += std::uint32_t(b) * ++counter;
    // The column holds a signed number, so the same 32 bits are read as signed before the
    // comparison.
    EXPECT_EQ(db.rows(QStringLiteral("select ComponentName, Hash from Components where LibraryUID = %1").arg(summary.libraryUID)),
              QStringLiteral("Big\t%1").arg(std::int32_t(hash)));
}

// Each test above runs once on SQLite and once on PostgreSQL, and the fixture gets the engine
// through GetParam().
INSTANTIATE_TEST_SUITE_P(Engines, ComponentImport, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

} // namespace
