/*
 * Runs the catalog's upkeep (checking, listing and forgetting libraries) against SQLite and
 * PostgreSQL, first through the C++ functions and then through the command-line tool. A test
 * writes exports and library files into a temporary folder, imports them into its own catalog, and
 * compares the findings, rows or printed output with literal expectations. The derived fixture
 * names that same catalog to the tool by an alias, so what a test imports in process the tool
 * sees, and the reverse. The order of imports matters: it decides which library's row a component
 * resolves to, and several expectations count on the first library having UID 1.
 */
#include "catalog/CatalogCheck.h"
#include "catalog/CatalogError.h"
#include "catalog/ForgetLibrary.h"
#include "catalog/ImportRecord.h"
#include "catalog/LibraryList.h"
#include "import/ComponentImport.h"
#include "import/PatternImport.h"
#include "tests/support/LibraryExports.h"
#include "tests/support/TestCatalog.h"
#include "tests/support/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::C;
using velmora::test::componentExport;
using velmora::test::P;
using velmora::test::patternExport;
using velmora::test::TestCatalog;

namespace {

// GoogleTest builds a new fixture for each test and engine, so a test starts with its own catalog
// and an empty folder, and nothing carries over from one test to the next.
class Librarian : public ::testing::TestWithParam<Engine> {
protected:
    // The parameter is already set when the fixture is constructed, so GetParam() may be used in a
    // member initializer.
    TestCatalog db{GetParam()};
    QTemporaryDir dir;

    // Joins the name to the temporary folder without creating or looking up anything. "." and ".."
    // in the name stay as they are, which the test with a symbolic link relies on.
    QString path(const QString& name) const { return dir.filePath(name); }

    // Creates the parent folders, replaces a file that is already there, and returns the full
    // path, so a call can stand directly in an argument list. The file is closed when the function
    // returns, so its bytes are on disk before an importer opens it. The default content is mere
    // filler for library files.
    QString writeFile(const QString& name, const QByteArray& bytes = "library")
    {
        const QString p = path(name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile file(p);
        // An EXPECT, since the ASSERT macros return without a value and so cannot stand in a
        // function that returns a string.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return p;
    }

    // A library file with its export, imported.
    ImportSummary patterns(const QString& base, std::initializer_list<P> list)
    {
        // Both files are written before the import starts. A second call with the same base
        // overwrites them and imports into the same library again; with an empty list that takes
        // the library's rows away.
        return ReadASCIIPatterns(db.catalog(), writeFile(base + QStringLiteral(".asc"), patternExport(list)),
                                 writeFile(base + QStringLiteral(".lib")));
    }
    // The export is named base.asc here as in patterns(), so the two need different bases within
    // one test, or the later call overwrites the earlier one's export.
    ImportSummary components(const QString& base, std::initializer_list<C> list)
    {
        return ReadASCIIComponents(db.catalog(), writeFile(base + QStringLiteral(".asc"), componentExport(list)),
                                   writeFile(base + QStringLiteral(".eli")));
    }

    // The findings as "kind library-file-name name" lines, the library as its file name.
    QStringList findings()
    {
        // The lines keep the order in which checkCatalog() returns the findings. The library is
        // cut to its file name because the temporary folder differs from run to run, and trimming
        // drops the space left where a finding has no name, as in "missing-export noexport.lib".
        QStringList lines;
        for (const Finding& f : checkCatalog(db.catalog()))
            lines << QStringLiteral("%1 %2 %3").arg(f.kind, QFileInfo(f.library).fileName(), f.name).trimmed();
        return lines;
    }
};

// Has one component for each acceptable kind of datasheet: relative to the library's folder,
// absolute, a web address, and none. The relative one, sheets/lm358.pdf, is found as
// libs/sheets/lm358.pdf because the library is in libs. No pattern name occurs in both pattern
// libraries, so there is no duplicate to report either.
TEST_P(Librarian, ACleanCatalogHasNoFindings)
{
    patterns(QStringLiteral("libs/smd"), {{"SO8", 8}, {"SOT23", 3}});
    patterns(QStringLiteral("libs/th"), {{"DIP8", 8}});
    writeFile(QStringLiteral("libs/sheets/lm358.pdf"), "%PDF");
    const QString absolute = writeFile(QStringLiteral("elsewhere/tl072.pdf"), "%PDF");
    components(QStringLiteral("libs/analog"), {{"LM358", "SO8", "sheets/lm358.pdf"},
                                               {"TL072", "DIP8", absolute.toUtf8().constData()},
                                               {"NE555", "SO8", "https://example.org/ne555.pdf"},
                                               {"TP", "", ""}});
    EXPECT_EQ(findings(), QStringList());
}

TEST_P(Librarian, DatasheetsThatNameNoneWebLinksAndFileUrlsAreJudgedForWhatTheyAre)
{
    const QString there = writeFile(QStringLiteral("sheets/there.pdf"), "%PDF");
    // constData() below points into these two arrays, so they have to be named variables that live
    // until the components are imported.
    const QByteArray thereUrl = QUrl::fromLocalFile(there).toEncoded();
    const QByteArray goneUrl = QUrl::fromLocalFile(path(QStringLiteral("sheets/gone.pdf"))).toEncoded();
    // No component here names a pattern, so whatever the check finds concerns datasheets alone.
    components(QStringLiteral("libs/parts"), {{"NONE", "", "~"},
                                              {"WWW", "", "www.example.com/x.pdf"},
                                              {"HTTPS", "", "https://example.com/x.pdf"},
                                              {"URL", "", thereUrl.constData()},
                                              {"GONEURL", "", goneUrl.constData()}});
    QStringList lines;
    for (const Finding& f : checkCatalog(db.catalog()))
        lines << QStringLiteral("%1 %2: %3").arg(f.kind, f.name, f.detail);
    // Of the five components only two are reported: "~" counts as no datasheet, the https link is
    // accepted without a lookup, and the file URL of an existing file is turned into its path and
    // found. For the file that is not there the detail gives both the URL as stored and the local
    // path it stands for.
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("missing-datasheet GONEURL: its datasheet %1 (%2) does not exist")
                             .arg(QString::fromLatin1(goneUrl), path(QStringLiteral("sheets/gone.pdf"))),
                         QStringLiteral("web-datasheet WWW: its datasheet www.example.com/x.pdf is a web address without "
                                        "http:// or https://; it opens as http://www.example.com/x.pdf"),
                     }));
}

// Builds one catalog that holds many faults at once and compares the complete list of findings, so
// a fault that is missed and a finding too many both fail the test. The import that throws still
// has to leave a trace: its pattern name has 51 characters (five groups of ten and an F), and the
// check is expected to report failed.lib afterwards.
TEST_P(Librarian, EachKindOfFindingFromACraftedSetOfLibraries)
{
    // Imported this early so that the component OLDPAT can resolve to GONE's row further down,
    // before that row is removed.
    patterns(QStringLiteral("libs/c"), {{"GONE", 1}});
    // Two libraries hold SO8 alike, three hold SOT23 differently.
    patterns(QStringLiteral("libs/a"), {{"SO8", 8}, {"SOT23", 3}});
    // SO8 has 8 pads in both libraries and counts as a duplicate; SOT23 has 3 pads in one and 4 in
    // the other and counts as a conflict. Either way each of the two libraries gets a finding of
    // its own.
    patterns(QStringLiteral("libs/b"), {{"SO8", 8}, {"SOT23", 4}});
    // A library file removed after its import, and an export removed.
    patterns(QStringLiteral("libs/nofile"), {{"X1", 1}});
    // The catalog's rows stay as the import left them; only the disk changes, which is what the
    // check has to notice.
    QFile::remove(path(QStringLiteral("libs/nofile.lib")));
    patterns(QStringLiteral("libs/noexport"), {{"X2", 1}});
    QFile::remove(path(QStringLiteral("libs/noexport.asc")));
    // A folder where the library file was is no library file.
    patterns(QStringLiteral("libs/folder"), {{"X4", 1}});
    QFile::remove(path(QStringLiteral("libs/folder.lib")));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("libs/folder.lib"))));
    // A failed import: a name longer than its column.
    EXPECT_THROW(patterns(QStringLiteral("libs/failed"), {{"A123456789B123456789C123456789D123456789E123456789F", 1}}),
                 CatalogError);
    // An import that started and never ended: its program is gone.
    const int killed = patterns(QStringLiteral("libs/killed"), {{"X3", 1}}).libraryUID;
    QProcess gone;
    gone.start(QStringLiteral("true"));
    ASSERT_TRUE(gone.waitForFinished());
    QSqlQuery q(db.catalog().database());
    // Turns the record of a completed import back into one that is still marked as running and has
    // no end time. The kind is part of the condition because pattern and component libraries are
    // numbered separately and may share a UID.
    ASSERT_TRUE(q.prepare(QStringLiteral("update ImportRecords set Outcome = 'running', EndedAt = null, Host = ?, "
                                         "ProcessID = ? where Kind = 'patterns' and LibraryUID = ?")));
    q.addBindValue(QSysInfo::machineHostName());
    q.addBindValue(gone.processId());
    q.addBindValue(killed);
    ASSERT_TRUE(q.exec());

    // Components: a placeholder pattern, a pattern whose row went with a re-import, and
    // datasheets that are not there, relative (beside the library) and absolute.
    writeFile(QStringLiteral("sheets/beside-the-program.pdf"), "%PDF");
    components(QStringLiteral("libs/parts"), {{"OK", "SO8", ""},
                                              {"NOPAT", "QFN99", ""},
                                              {"OLDPAT", "GONE", ""},
                                              {"NOSHEET", "SO8", "sheets/missing.pdf"},
                                              {"NOSHEET2", "SO8", "/no/such/folder/x.pdf"},
                                              {"WEB", "SO8", "http://example.org/x.pdf"}});
    // The export is now empty, so the re-import removes GONE, to which OLDPAT had resolved. Done
    // before the components were imported, it would leave OLDPAT as just another name that was
    // never found, like NOPAT.
    patterns(QStringLiteral("libs/c"), {});

    QStringList expected{
        "incomplete-import killed.lib",
        "failed-import failed.lib",
        "missing-library-file nofile.lib",
        "missing-library-file folder.lib",
        "missing-export noexport.lib",
        "duplicate-pattern a.lib SO8",
        "duplicate-pattern b.lib SO8",
        "conflicting-pattern a.lib SOT23",
        "conflicting-pattern b.lib SOT23",
        "missing-pattern parts.eli NOPAT",
        "missing-pattern parts.eli OLDPAT",
        "missing-datasheet parts.eli NOSHEET",
        "missing-datasheet parts.eli NOSHEET2",
    };
    // Both lists are sorted before they are compared, so this test fixes which findings there are
    // but not their order.
    QStringList found = findings();
    found.sort();
    expected.sort();
    EXPECT_EQ(found, expected);
}

TEST_P(Librarian, APlaceholderThatALibraryNowHoldsSaysSo)
{
    // An import gives such a placeholder's components the library's row; earlier versions
    // left them naming the placeholder.
    patterns(QStringLiteral("libs/late"), {{"SO8", 8}});
    components(QStringLiteral("libs/early"), {{"LM358", "SO8", ""}});
    QSqlQuery q(db.catalog().database());
    // A row in Patterns without a library is a placeholder. UID 100 is given by hand to stay clear
    // of the UID that the import above handed out for the real SO8.
    ASSERT_TRUE(q.exec(QStringLiteral("insert into Patterns (UID, PatternName) values (100, 'SO8')")));
    // Needs no condition, as the catalog holds a single component. It had resolved to the
    // library's row and is now moved to the placeholder of the same name.
    ASSERT_TRUE(q.exec(QStringLiteral("update Components set PatternUID = 100")));
    const std::vector<Finding> f = checkCatalog(db.catalog());
    // An ASSERT, because the lines after it read f[0].
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].kind, QLatin1String(finding::missingPattern));
    EXPECT_TRUE(f[0].detail.contains(QLatin1String("a library holds that pattern now"))) << f[0].detail.toStdString();
}

// The detail of a finding names what is wrong: a placeholder that no library holds, and the
// other libraries of a duplicate, the first three of them and how many more.
TEST_P(Librarian, AFindingsDetailSaysWhatIsWrong)
{
    components(QStringLiteral("libs/parts"), {{"NONE", "QFN99", ""}});
    // FOUR is in four libraries, so each has three others and all are named. FIVE is in five, so
    // each has four others: three are named and the last becomes "and 1 more".
    for (const char* name : {"libs/q1", "libs/q2", "libs/q3", "libs/q4"})
        patterns(QLatin1String(name), {{"FOUR", 4}});
    for (const char* name : {"libs/r1", "libs/r2", "libs/r3", "libs/r4", "libs/r5"})
        patterns(QLatin1String(name), {{"FIVE", 5}});
    // A detail gives the whole path of a library, while the keys in the table below carry only its
    // file name.
    const auto lib = [&](const char* name) { return path(QStringLiteral("libs/%1.lib").arg(QLatin1String(name))); };
    const struct {
        const char* finding;  // as findings() writes it
        QString detail;
    } cases[] = {
        {"missing-pattern parts.eli NONE", QStringLiteral("its pattern \"QFN99\" is in no library")},
        {"duplicate-pattern q1.lib FOUR",
         QStringLiteral("the same pattern is in %1, %2, %3").arg(lib("q2"), lib("q3"), lib("q4"))},
        {"duplicate-pattern r1.lib FIVE",
         QStringLiteral("the same pattern is in %1, %2, %3 and 1 more").arg(lib("r2"), lib("r3"), lib("r4"))},
    };
    // Kind, file name and name together are unique here, since each library holds its pattern
    // once; a repeated key would overwrite an entry and show up as a wrong size.
    QHash<QString, QString> details;
    for (const Finding& f : checkCatalog(db.catalog()))
        details.insert(QStringLiteral("%1 %2 %3").arg(f.kind, QFileInfo(f.library).fileName(), f.name), f.detail);
    // One missing pattern, four findings for FOUR and five for FIVE.
    EXPECT_EQ(details.size(), 1 + 4 + 5);
    for (const auto& c : cases) {
        // Checked first, because value() returns an empty string for an unknown key, and the
        // comparison below would then hide that the finding itself is absent.
        ASSERT_TRUE(details.contains(QLatin1String(c.finding))) << c.finding;
        EXPECT_EQ(details.value(QLatin1String(c.finding)), c.detail) << c.finding;
    }
}

TEST_P(Librarian, ForgettingAPatternLibraryReresolvesItsComponentsByName)
{
    // SO8 is also in library b, with 9 pads instead of 8, while ONLYA is here alone. Forgetting
    // this library therefore tests both outcomes: a component that finds another library's row,
    // and one that is left with a placeholder.
    const int a = patterns(QStringLiteral("libs/a"), {{"SO8", 8}, {"ONLYA", 2}}).libraryUID;
    patterns(QStringLiteral("libs/b"), {{"SO8", 9}});
    // The components resolve to library a's rows, imported first.
    components(QStringLiteral("libs/parts"), {{"U1", "SO8", ""}, {"U2", "ONLYA", ""}, {"U3", "", ""}});
    // The state before, so that the change below can be put down to forgetLibrary(). The left join
    // keeps U3, which has no pattern, in the result.
    ASSERT_EQ(db.rows(QStringLiteral("select c.ComponentName, p.LibraryUID, c.PatternType from Components c "
                                     "left join Patterns p on p.UID = c.PatternUID order by c.ComponentName")),
              QStringLiteral("U1\t1\tS\nU2\t1\tS\nU3\tNULL\tNULL"));

    // The library is passed as text because the same argument takes either a UID, as here, or a
    // file name, as further down.
    const ForgottenLibrary f = forgetLibrary(db.catalog(), QLatin1String(patternKind), QString::number(a));
    // SO8 and ONLYA are the two rows removed, and U1 and U2 the two components re-resolved; U3
    // named no pattern and is not counted.
    EXPECT_EQ(f.rowsRemoved, 2);
    EXPECT_EQ(f.componentsReresolved, 2);
    EXPECT_EQ(db.rows(QStringLiteral("select count(*) from PatternFileNames where UID = %1").arg(a)), QStringLiteral("0"));
    EXPECT_EQ(db.rows(QStringLiteral("select count(*) from ImportRecords where Kind = 'patterns' and LibraryUID = %1").arg(a)),
              QStringLiteral("0"));
    // U1 now names library b's SO8 with its type; U2 a placeholder without type or pitch;
    // U3 named nothing and still does.
    EXPECT_EQ(db.rows(QStringLiteral("select c.ComponentName, p.PatternName, p.LibraryUID, c.PatternType from Components c "
                                     "left join Patterns p on p.UID = c.PatternUID order by c.ComponentName")),
              QStringLiteral("U1\tSO8\t2\tS\nU2\tONLYA\tNULL\tNULL\nU3\tNULL\tNULL\tNULL"));
    // Nothing of library a is left to complain about, and SO8 is no longer in conflict because
    // only b holds it. Only U2, whose pattern no library has now, is reported.
    EXPECT_EQ(findings(), QStringList{"missing-pattern parts.eli U2"});

    // A component library by its file name; an unknown one is an error that changes nothing.
    const QString parts = path(QStringLiteral("libs/parts.eli"));
    // The count is of the library's own rows, here its components U1, U2 and U3.
    EXPECT_EQ(forgetLibrary(db.catalog(), QLatin1String(componentKind), parts).rowsRemoved, 3);
    EXPECT_EQ(db.count(QStringLiteral("Components")), 0);
    EXPECT_EQ(db.count(QStringLiteral("ComponentFileNames")), 0);
    // The same call as above, which now fails because the library is gone.
    EXPECT_THROW(forgetLibrary(db.catalog(), QLatin1String(componentKind), parts), CatalogError);
    EXPECT_THROW(forgetLibrary(db.catalog(), QLatin1String(patternKind), QStringLiteral("99")), CatalogError);
    // Library b is still there after both errors.
    EXPECT_EQ(db.count(QStringLiteral("PatternFileNames")), 1);
}

TEST_P(Librarian, ALibraryAnotherProgramIsImportingIsNotForgotten)
{
    const int a = patterns(QStringLiteral("libs/a"), {{"SO8", 8}}).libraryUID;
    components(QStringLiteral("libs/parts"), {{"U1", "SO8", ""}});
    // Taken before the refused attempt and compared after it. It includes the pattern's UID, so a
    // component moved to a placeholder of the same name would be noticed too.
    const QString before = db.rows(QStringLiteral("select c.ComponentName, c.PatternUID, p.PatternName from Components c "
                                                  "join Patterns p on p.UID = c.PatternUID"));
    {
        // The other program's import holds the library's lock on a connection of its own.
        auto other = db.connectAgain();
        // The lock lasts as long as this variable, to the end of the block. It is declared after
        // the connection and so is destroyed before it.
        const auto held = other->lockLibraryImport(QStringLiteral("PatternFileNames"), a, path(QStringLiteral("libs/a.lib")));
        try {
            // A try block instead of EXPECT_THROW, because the message has to be read as well. The
            // line after the call is reached only if nothing was thrown.
            forgetLibrary(db.catalog(), QLatin1String(patternKind), QString::number(a));
            ADD_FAILURE() << "the library was forgotten";
        } catch (const CatalogError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("Another program is importing the library"))) << e.what();
        }
        EXPECT_EQ(db.count(QStringLiteral("PatternFileNames")), 1);
        // One record for the pattern import and one for the component import: the refused attempt
        // has removed neither.
        EXPECT_EQ(db.count(QStringLiteral("ImportRecords")), 2);
        EXPECT_EQ(db.rows(QStringLiteral("select c.ComponentName, c.PatternUID, p.PatternName from Components c "
                                         "join Patterns p on p.UID = c.PatternUID")),
                  before);
    }
    // Once that import has ended, the library goes.
    EXPECT_EQ(forgetLibrary(db.catalog(), QLatin1String(patternKind), QString::number(a)).rowsRemoved, 1);
    EXPECT_EQ(db.count(QStringLiteral("PatternFileNames")), 0);
}

TEST_P(Librarian, TheLibraryListShowsRowsAndTheLastImport)
{
    patterns(QStringLiteral("libs/a"), {{"SO8", 8}, {"SOT23", 3}});
    components(QStringLiteral("libs/parts"), {{"U1", "SO8", ""}});
    // Without a kind the list holds both, pattern libraries before component libraries. The size
    // is asserted because the entries are then read by index, and lastImport likewise before it is
    // dereferenced.
    const std::vector<LibraryEntry> all = listLibraries(db.catalog());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].kind, QLatin1String(patternKind));
    EXPECT_EQ(all[0].rowsHeld, 2);
    ASSERT_TRUE(all[0].lastImport.has_value());
    EXPECT_EQ(all[0].lastImport->outcome, ImportOutcome::Complete);
    EXPECT_EQ(all[1].kind, QLatin1String(componentKind));
    EXPECT_EQ(all[1].rowsHeld, 1);
    // With a kind given, the libraries of the other kind are left out.
    EXPECT_EQ(listLibraries(db.catalog(), QLatin1String(componentKind)).size(), 1u);
}

// The tool: its exit codes, and the three output formats with awkward names.
class LibrarianTool : public Librarian {
protected:
    // Holds the tool's configuration, apart from the folder with the libraries, so tests can also
    // use it as an unrelated folder to run the tool from.
    QTemporaryDir config;

    velmora::test::ToolRun tool(const QStringList& args)
    {
        // The alias goes before the command, so a test passes just the command and its arguments.
        // VELMORA_TOOL has to expand to a string literal, as QStringLiteral takes nothing else.
        return velmora::test::runTool(QStringLiteral(VELMORA_TOOL), config.path(), QStringList{"--alias", "T"} + args);
    }
    // Runs before each test body, so the alias T already leads to this test's catalog when the
    // tool is first started.
    void SetUp() override { db.writeAliasFile(config.path(), QStringLiteral("T")); }
};

// Goes through the four exit codes: 0 for no findings, 3 for findings, 1 for an error while
// running (an unknown alias), and 2 for a command line that is not understood (the format xml).
TEST_P(LibrarianTool, CheckExitsZeroWhenCleanThreeWhenItFindsAndOneOnAnError)
{
    patterns(QStringLiteral("libs/a"), {{"SO8", 8}});
    velmora::test::ToolRun r = tool({"check"});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    // The header and the count are printed even when there is no row between them.
    EXPECT_EQ(r.lines, (QStringList{"kind\tlibrary\tname\tdetail", "count\t0"}));

    patterns(QStringLiteral("libs/b"), {{"SO8", 8}});
    r = tool({"check"});
    EXPECT_EQ(r.exitCode, 3);
    // The header, one duplicate finding for each of the two libraries, and the count.
    EXPECT_EQ(r.lines.size(), 4);

    // Calls runTool() directly, because tool() would put the alias T in front.
    r = velmora::test::runTool(QStringLiteral(VELMORA_TOOL), config.path(), {"--alias", "Nowhere", "check"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.errors.isEmpty());
    r = tool({"check", "--format", "xml"});
    EXPECT_EQ(r.exitCode, 2);
}

TEST_P(LibrarianTool, LinesReadOnlyInPartAreToldOnStandardErrorKeptInTheRecordAndChecked)
{
    // Both imports: the pattern import scans on a thread of its own.
    const QString components = writeFile(QStringLiteral("libs/odd.asc"),
                                         "(AsciiLibrary \"component\"\n (Components\n"
                                         "  (Component (Part \"X\") (Pattern \"SO8\"))\n"
                                         "  (Component\n   (Part \"Y\")\n   (Attributes\n"
                                         "    (Manufacturer \"Acme, Inc. \\\"q\\\"\")\n   )\n  )\n )\n)\n");
    const QString patterns = writeFile(QStringLiteral("libs/odd-patterns.asc"),
                                       "(AsciiLibrary \"pattern\"\n (Patterns\n  (Pattern \"a)b\"\n  )\n )\n)\n");
    const QString eli = writeFile(QStringLiteral("libs/odd.eli"));
    const QString lib = writeFile(QStringLiteral("libs/odd.lib"));
    writeFile(QStringLiteral("libs/clean.asc"), componentExport({{"Z", "", ""}}));
    const QString clean = writeFile(QStringLiteral("libs/clean.eli"));

    velmora::test::ToolRun r = tool({"import-components", components, eli});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    const QString componentWarning =
        QStringLiteral("velmora-catalog: warning: the export \"%1\": 2 lines were read only in part; the first, line 3 "
                       "(an element after the line's first word): (Component (Part \"X\") (Pattern \"SO8\"))\n")
            .arg(components);
    // Compares all of standard error, so nothing else may be printed there. A partly read export
    // is a warning: the exit code above is still 0.
    EXPECT_EQ(r.errors, componentWarning);
    r = tool({"import-patterns", patterns, lib});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_TRUE(r.errors.contains(QStringLiteral("1 line was read only in part; the first, line 3 (a quoted string "
                                                 "holds an unmatched parenthesis): (Pattern \"a)b\"")))
        << r.errors.toStdString();
    r = tool({"import-components", path(QStringLiteral("libs/clean.asc")), clean});
    EXPECT_EQ(r.exitCode, 0);
    // The counterpart: an export that is read whole leaves standard error empty.
    EXPECT_EQ(r.errors, QString());

    r = tool({"check"});
    EXPECT_EQ(r.exitCode, 3);
    // Other kinds of findings may be in the output as well, so only the reader warnings are kept,
    // and of those the second tab-separated field, the library.
    QStringList warned;
    for (const QString& line : r.lines)
        if (line.startsWith(QLatin1String("reader-warning\t")))
            warned << line.section(QLatin1Char('\t'), 1, 1);
    // The pattern library comes first although it was imported second, and clean.eli is not in the
    // list.
    EXPECT_EQ(warned, (QStringList{lib, eli}));
    // The record holds the warning without its prefix and line end: mid(26) skips
    // "velmora-catalog: warning: ", which is 26 characters long, and chopped(1) takes off the
    // newline.
    EXPECT_TRUE(r.lines.join(QLatin1Char('\n')).contains(componentWarning.mid(26).chopped(1)));

    // An import that reads its export whole says nothing more, in the record too.
    writeFile(QStringLiteral("libs/odd.asc"), componentExport({{"X", "SO8", ""}}));
    // The path is the same as in the first import, but the file now holds a plain export. The new
    // import replaces the warning kept for this library.
    r = tool({"import-components", components, eli});
    EXPECT_EQ(r.errors, QString());
    r = tool({"check"});
    warned.clear();
    for (const QString& line : r.lines)
        if (line.startsWith(QLatin1String("reader-warning\t")))
            warned << line.section(QLatin1Char('\t'), 1, 1);
    // The pattern library was not imported again, so its warning stays.
    EXPECT_EQ(warned, QStringList{lib});
}

TEST_P(LibrarianTool, RelativePathsAreStoredAbsoluteAndFoundFromAnyFolder)
{
    writeFile(QStringLiteral("mine/mine.asc"), componentExport({{"U1", "", ""}}));
    const QString eli = writeFile(QStringLiteral("mine/mine.eli"));
    // A link on the way: the system reads "link/.." as the folder the link leads to.
    QDir(dir.path()).mkpath(QStringLiteral("real/sub"));
    // With this link the system takes link/../p.asc to be real/p.asc. Shortening the text of the
    // path would give p.asc in the temporary folder itself, where there is no such file.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("real/sub")), path(QStringLiteral("link"))));
    writeFile(QStringLiteral("real/p.asc"), patternExport({{"SO8", 8}}));
    writeFile(QStringLiteral("real/p.lib"));
    // Like tool(), but started in a given folder, the one that relative arguments are resolved
    // against.
    const auto toolIn = [&](const QString& folder, const QStringList& args) {
        return velmora::test::runTool(QStringLiteral(VELMORA_TOOL), config.path(), QStringList{"--alias", "T"} + args,
                                      folder);
    };

    velmora::test::ToolRun r = toolIn(dir.path(), {"import-components", "mine/./mine.asc", "mine//mine.eli"});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    // The stored path is the plain absolute one: the "." and the doubled slash of the arguments
    // are gone.
    EXPECT_EQ(r.lines.value(0), QStringLiteral("stored 1 components for library %1 (UID 1): 1 added, 0 removed, 0 "
                                               "changed, 0 unchanged")
                                    .arg(eli));
    r = toolIn(dir.path(), {"import-patterns", "link/../p.asc", "link/../p.lib"});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    // Here ".." has to survive in the stored path, because removing it together with the link's
    // name would lead to another folder.
    const QString throughTheLink = path(QStringLiteral("link/../p.lib"));
    EXPECT_TRUE(r.lines.value(0).contains(QStringLiteral(" for library %1 (UID 1)").arg(throughTheLink)))
        << r.lines.value(0).toStdString();
    // The library's file name and the export's path in one result, a line for each: both have to
    // be absolute and tidied.
    EXPECT_EQ(db.rows(QStringLiteral("select FileName from ComponentFileNames union all select ExportPath from "
                                     "ImportRecords where Kind = 'components'")),
              eli + QLatin1Char('\n') + path(QStringLiteral("mine/mine.asc")));

    // From another folder: nothing is missing, and the absolute path names the same library.
    r = toolIn(config.path(), {"check"});
    EXPECT_EQ(r.exitCode, 0) << r.lines.join(QLatin1Char('\n')).toStdString();
    r = toolIn(config.path(), {"import-components", path(QStringLiteral("mine/mine.asc")), eli});
    // Still UID 1 and "1 unchanged": the absolute path has met the library that was first imported
    // by a relative one, instead of adding a second.
    EXPECT_EQ(r.lines.value(0), QStringLiteral("stored 1 components for library %1 (UID 1): 0 added, 0 removed, 0 "
                                               "changed, 1 unchanged")
                                    .arg(eli));
    // A bare file name in a filter is resolved against the current folder too, as is "./mine.eli"
    // in the command after it.
    r = toolIn(path(QStringLiteral("mine")), {"search-components", "--library", "mine.eli"});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_EQ(r.lines.value(r.lines.size() - 1), QStringLiteral("count\t1"));
    r = toolIn(path(QStringLiteral("mine")), {"forget-library", "--kind", "components", "./mine.eli"});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_EQ(db.rows(QStringLiteral("select count(*) from ComponentFileNames")), QStringLiteral("0"));
}

TEST_P(LibrarianTool, ADirectoryImportOfAMissingFolderIsAnError)
{
    // Serves twice: as a path that exists but is no folder, and later as the only content of a
    // folder in which import-dir finds no component library.
    const QString file = writeFile(QStringLiteral("libs/a.lib"));
    const struct {
        QStringList args;
        QString says;
    } cases[] = {
        {{"import-dir", "patterns", path(QStringLiteral("nowhere"))},
         QStringLiteral("The library folder %1 does not exist: nothing was imported").arg(path(QStringLiteral("nowhere")))},
        {{"import-dir", "patterns", path(QStringLiteral("libs")), path(QStringLiteral("gone"))},
         QStringLiteral("The export folder %1 does not exist").arg(path(QStringLiteral("gone")))},
        {{"import-dir", "components", file}, QStringLiteral("The library folder %1 is no folder").arg(file)},
    };
    // These are exit code 1, not 2: the command line is well formed and it is the disk that does
    // not match. Standard output stays empty, so no summary suggests that something was imported.
    for (const auto& c : cases) {
        const velmora::test::ToolRun r = tool(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.errors.contains(c.says)) << r.errors.toStdString();
        EXPECT_EQ(r.lines, QStringList());
    }
    // A folder without libraries is no error.
    const velmora::test::ToolRun r = tool({"import-dir", "components", path(QStringLiteral("libs"))});
    // The folder exists but holds just a .lib file, which is no component library, so there is
    // nothing to do and that counts as success.
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
}

TEST_P(LibrarianTool, ANamePieceLongerThanTheNameColumnFindsNothingWithoutAnError)
{
    const std::string longest(50, 'N');  // as long as the name columns
    patterns(QStringLiteral("libs/p"), {{longest.c_str(), 1}});
    components(QStringLiteral("libs/c"), {{longest.c_str(), "", ""}});
    const QString full = QString::fromStdString(longest);
    // Far longer than the column, to show that even a huge search text ends in zero rows and not
    // in an error from either engine.
    const QString pasted(60000, QLatin1Char('N'));
    // With two name pieces their lengths add up. 25 and 25 characters fit the 50-character name
    // and find it; 25 and 26 need 51 and find nothing, although each piece alone would fit.
    const struct {
        QStringList args;
        const char* count;
    } cases[] = {
        {{"search-patterns", "--name", full}, "count\t1"},
        {{"search-patterns", "--name", full + QLatin1Char('N')}, "count\t0"},
        {{"search-patterns", "--name", pasted}, "count\t0"},
        {{"search-components", "--name1", full}, "count\t1"},
        {{"search-components", "--name1", full.left(25), "--name2", full.left(25)}, "count\t1"},
        {{"search-components", "--name1", full.left(25), "--name2", full.left(26)}, "count\t0"},
        {{"search-components", "--name1", QStringLiteral("N"), "--name2", pasted}, "count\t0"},
        {{"search-components", "--name2", pasted}, "count\t0"},
    };
    for (const auto& c : cases) {
        const velmora::test::ToolRun r = tool(c.args);
        // Output for a failed check is cut short, here and below, since an argument may be 60000
        // characters long.
        EXPECT_EQ(r.exitCode, 0) << r.errors.left(300).toStdString();
        EXPECT_EQ(r.lines.value(r.lines.size() - 1), QLatin1String(c.count)) << c.args.join(' ').left(120).toStdString();
    }
}

TEST_P(LibrarianTool, AUsageErrorSaysWhichOptionOrArgumentAndWhy)
{
    // The files and folders named here do not exist, yet exit code 2 is expected and not 1: the
    // shape of the command is judged before anything is opened. For import-dir the count of
    // arguments starts after the kind, hence "0 given" for a lone "patterns".
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"search-patterns", "--pads", "-3"}, "--pads counts pads from 0, not \"-3\""},
        {{"import-patterns", "a.asc"}, "import-patterns takes 2 arguments (EXPORT LIBRARY); 1 given"},
        {{"init", "now"}, "init takes no arguments; 1 given"},
        {{"import-dir", "--bogus", "patterns", "x"}, "import-dir has no option \"--bogus\""},
        {{"import-dir", "footprints", "x"}, "import-dir takes patterns or components first, not \"footprints\""},
        {{"import-dir", "patterns"}, "import-dir takes LIBRARY_DIR and at most EXPORT_DIR after patterns; 0 given"},
        {{"forget-library", "3"}, "forget-library needs --kind patterns or --kind components"},
        {{"forget-library", "--kind", "patterns"}, "forget-library takes one LIBRARY (its UID or its file); 0 given"},
    };
    for (const auto& c : cases) {
        const velmora::test::ToolRun r = tool(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.errors.contains(QLatin1String(c.says))) << r.errors.toStdString();
    }
}

TEST_P(LibrarianTool, ForgetLibraryByUidAndByPath)
{
    patterns(QStringLiteral("libs/a"), {{"SO8", 8}});
    // The library imported just above is the first in this catalog and so has UID 1.
    velmora::test::ToolRun r = tool({"forget-library", "--kind", "patterns", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_EQ(r.lines, QStringList{QStringLiteral("forgot pattern library %1 (UID 1) with its 1 patterns; 0 components "
                                                  "that named them re-resolved")
                                       .arg(path(QStringLiteral("libs/a.lib")))});
    // The same library by its path, after it is gone: an error of the catalog, exit code 1.
    // Leaving out --kind, as below, is a usage error, since a UID alone does not say which kind of
    // library is meant.
    r = tool({"forget-library", "--kind", "patterns", path(QStringLiteral("libs/a.lib"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.errors.contains(QLatin1String("holds no pattern library"))) << r.errors.toStdString();
    EXPECT_EQ(tool({"forget-library", "1"}).exitCode, 2);

    // A library file named by digits alone, where no library has that UID, is found by
    // its name.
    ReadASCIIPatterns(db.catalog(), writeFile(QStringLiteral("digits.asc"), patternExport({{"SO8", 8}})), QStringLiteral("4711"));
    r = tool({"forget-library", "--kind", "patterns", "4711"});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    // Both libraries are gone now, the first by its UID and this one by its name.
    EXPECT_EQ(db.count(QStringLiteral("PatternFileNames")), 0);
}

TEST_P(LibrarianTool, TheThreeFormatsKeepTabsQuotesNewlinesAndNonAsciiInNames)
{
    // Names as an export may carry them (Windows-1252 in the export, text in the catalog);
    // a quote ends an export's name, so the library path carries one.
    const QByteArray awkward = "A\tB, c\\d \xb5" "F";
    const QString awkwardText = QStringLiteral("A\tB, c\\d \u00b5F");
    QByteArray text = patternExport({{"PLAIN", 1}});
    // The export is built with a plain name and the bytes are swapped in afterwards, so the raw
    // 0xB5 reaches the file unchanged.
    text.replace("PLAIN", awkward);
    const QString exportPath = writeFile(QStringLiteral("odd.asc"), text);
    // A newline cannot stand in an export's name; a library path may hold one.
    const QString library = writeFile(QStringLiteral("new\nline \"quoted\".lib"));
    ReadASCIIPatterns(db.catalog(), exportPath, library);

    velmora::test::ToolRun r = tool({"search-patterns", "--format", "tsv"});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    // Header, row and count. The newline in the library's path must not break the row in two, and
    // by the same token the tab in the pattern's name must not add a tenth field below.
    ASSERT_EQ(r.lines.size(), 3);
    const QStringList fields = r.lines[1].split(QLatin1Char('\t'));
    ASSERT_EQ(fields.size(), 9) << r.lines[1].toStdString();
    // In tsv only the newline of this path is escaped, and its quotes stay as they are. The path
    // is copied first because replace() changes the string it is called on.
    EXPECT_EQ(fields[2], QString(library).replace(QLatin1String("\n"), QLatin1String("\\n")));
    // The backslash is doubled as well, so that a real backslash followed by t can be told from an
    // escaped tab.
    EXPECT_EQ(fields[5], QStringLiteral("A\\tB, c\\\\d \u00b5F"));
    EXPECT_EQ(r.lines[2], QStringLiteral("count\t1"));

    // RFC 4180: quoted where needed, quotes doubled, CRLF between records.
    QProcess csv;
    // The tool is started by hand here because runTool() hands back separate lines, while this
    // part has to see the exact line ends. The environment variable leads the tool to the folder
    // with the alias file.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    csv.setProcessEnvironment(env);
    csv.start(QStringLiteral(VELMORA_TOOL), {"--alias", "T", "search-patterns", "--format", "csv"});
    ASSERT_TRUE(csv.waitForFinished());
    const QString csvText = QString::fromUtf8(csv.readAllStandardOutput());
    // Splitting at CRLF leaves the library's path whole, as the newline inside it has no carriage
    // return before it.
    const QStringList records = csvText.split(QStringLiteral("\r\n"));
    ASSERT_EQ(records.size(), 3) << csvText.toStdString();  // header, the row, and the empty rest
    // The comma is what calls for the quotes; inside them tab and backslash stand as they are,
    // without the escapes of tsv.
    const QString quotedName = QStringLiteral(",\"A\tB, c\\d \u00b5F\",");
    const QString quotedLibrary = QStringLiteral("\"%1\"").arg(QString(library).replace(QLatin1String("\""), QLatin1String("\"\"")));
    EXPECT_TRUE(records[1].contains(quotedName)) << records[1].toStdString();
    EXPECT_TRUE(records[1].contains(quotedLibrary)) << records[1].toStdString();

    // json, parsed back: the values as stored, numbers as numbers, nulls as null.
    r = tool({"search-patterns", "--format", "json"});
    ASSERT_EQ(r.exitCode, 0);
    QJsonParseError error;
    // Joining the lines again gives back the document, however many lines the tool spreads it
    // over.
    const QJsonDocument doc = QJsonDocument::fromJson(r.lines.join(QLatin1Char('\n')).toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(doc[QStringLiteral("count")].toInt(), 1);
    EXPECT_EQ(doc[QStringLiteral("columns")].toArray().size(), 9);
    const QJsonObject row = doc[QStringLiteral("rows")].toArray().at(0).toObject();
    EXPECT_EQ(row[QStringLiteral("PatternName")].toString(), awkwardText);
    // The newline and the quotes in the path come back exactly as stored, once the parser has
    // undone the JSON escapes.
    EXPECT_EQ(row[QStringLiteral("FileName")].toString(), library);
    EXPECT_TRUE(row[QStringLiteral("Pads")].isDouble());
    EXPECT_EQ(row[QStringLiteral("Pads")].toInt(), 1);
    EXPECT_TRUE(row[QStringLiteral("VelmoraName")].isNull());

    // The other commands that print rows: the check's findings and the library list.
    ReadASCIIPatterns(db.catalog(), exportPath, writeFile(QStringLiteral("second.lib")));
    r = tool({"check", "--format", "json"});
    EXPECT_EQ(r.exitCode, 3);
    const QJsonDocument check = QJsonDocument::fromJson(r.lines.join(QLatin1Char('\n')).toUtf8());
    const QJsonArray found = check[QStringLiteral("rows")].toArray();
    // The same export now stands behind two libraries, so each gets a duplicate finding; the first
    // is that of the library imported first.
    ASSERT_EQ(check[QStringLiteral("count")].toInt(), 2);
    EXPECT_EQ(found.at(0)[QStringLiteral("kind")].toString(), QLatin1String(finding::duplicatePattern));
    EXPECT_EQ(found.at(0)[QStringLiteral("name")].toString(), awkwardText);
    EXPECT_EQ(found.at(0)[QStringLiteral("library")].toString(), library);
    EXPECT_FALSE(found.at(0)[QStringLiteral("detail")].toString().isEmpty());

    r = tool({"libraries", "--kind", "patterns", "--format", "json"});
    const QJsonDocument list = QJsonDocument::fromJson(r.lines.join(QLatin1Char('\n')).toUtf8());
    ASSERT_EQ(list[QStringLiteral("count")].toInt(), 2);
    const QJsonObject first = list[QStringLiteral("rows")].toArray().at(0).toObject();
    EXPECT_EQ(first[QStringLiteral("FileName")].toString(), library);
    EXPECT_EQ(first[QStringLiteral("UID")].toInt(), 1);
    EXPECT_EQ(first[QStringLiteral("Rows")].toInt(), 1);
    EXPECT_EQ(first[QStringLiteral("Outcome")].toString(), QStringLiteral("complete"));
    EXPECT_EQ(first[QStringLiteral("Added")].toInt(), 1);
    // A complete import without a warning has no message, which is null in JSON and not an empty
    // string.
    EXPECT_TRUE(first[QStringLiteral("Message")].isNull());

    // A carriage return alone quotes a csv field as a newline does.
    ReadASCIIPatterns(db.catalog(), exportPath, writeFile(QStringLiteral("a\rb.lib")));
    r = tool({"libraries", "--kind", "patterns", "--format", "csv"});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    // The path holds a carriage return but no comma, quote or newline, so nothing else can be the
    // reason for the quotes around it.
    const QString quotedReturn = QStringLiteral("\"%1\"").arg(path(QStringLiteral("a\rb.lib")));
    EXPECT_TRUE(r.lines.join(QLatin1Char('\n')).contains(quotedReturn)) << r.lines.join(QLatin1Char('\n')).toStdString();
}

// A derived fixture is a test suite of its own for GoogleTest and does not take over this list, so
// each fixture is instantiated separately. engineName turns the engine into the ending of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Engines, Librarian, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);
INSTANTIATE_TEST_SUITE_P(Engines, LibrarianTool, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

} // namespace
