// Imports that must leave a library whole: exports that cannot be read or are of the other
// kind change nothing, a cut export says so, and components keep their patterns when the
// pattern library is imported again.
#include "app/DirectoryImport.h"
#include "catalog/CatalogError.h"
#include "catalog/ImportRecord.h"
#include "import/AnsiText.h"
#include "import/ComponentImport.h"
#include "import/ExportFile.h"
#include "import/PatternImport.h"
#include "tests/support/TestCatalog.h"
#include "tests/support/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace velmora;
using velmora::test::TestCatalog;

namespace {

const QString samples = QStringLiteral(VELMORA_SAMPLES_DIR);
// Built from the constant above. Globals of one file are initialised from top to bottom, so
// samples has to stay first.
const QString samplePatterns = samples + QStringLiteral("/patterns/general.asc");
const QString sampleComponents = samples + QStringLiteral("/components/analog.asc");

// Throws where the file cannot be opened, so that a wrong sample path fails the test instead of
// handing it an empty export.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// Replaces a file that is already there and gives the path back, so a call can stand inside the
// call of an import. The file is closed when the function returns, and so is complete on disk
// before an import opens it.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

// The sample pattern export with its DIP8 element moved to the front of the list, so that
// a re-import gives every pattern another UID than before.
QByteArray patternsWithDip8First()
{
    QByteArray text = readAll(samplePatterns);
    // The slice runs from the start of DIP8 to the start of TESTPOINT, so it relies on the sample
    // listing the two next to each other, indented by four spaces. The result is ordered DIP8,
    // SOT23, SO8, TESTPOINT.
    const qsizetype start = text.indexOf("    (Pattern \"DIP8\"");
    const qsizetype end = text.indexOf("    (Pattern \"TESTPOINT\"");
    const QByteArray dip8 = text.mid(start, end - start);
    text.remove(start, end - start);
    text.insert(text.indexOf("    (Pattern \"SOT23\""), dip8);
    return text;
}

// Each test and engine gets its own catalog and folder. The two library paths are what a re-import
// is matched by: importing again under the same path replaces that library's rows, while another
// path adds a library beside it.
class ImportIntegrity : public ::testing::TestWithParam<Engine> {
protected:
    TestCatalog db{GetParam()};
    QTemporaryDir dir;
    QString patternLibrary = samples + QStringLiteral("/patterns/general.lib");
    QString componentLibrary = samples + QStringLiteral("/components/analog.eli");

    // Everything the two imports write, for comparing before and after.
    QString everything()
    {
        // UIDs and hashes are compared along with the names, so an import that deletes rows and
        // writes the same ones anew under other UIDs counts as a change. Each query is ordered,
        // because an engine may otherwise return equal tables in different orders.
        return db.rows(QStringLiteral("select UID, FileName, VelmoraName, VelmoraHint from PatternFileNames order by UID")) +
               "\n--\n" +
               db.rows(QStringLiteral("select UID, LibraryUID, PatternName, PatternType, Pads, PitchInches, Hash "
                                      "from Patterns order by UID")) +
               "\n--\n" +
               db.rows(QStringLiteral("select UID, FileName, VelmoraName, VelmoraHint from ComponentFileNames order by UID")) +
               "\n--\n" +
               db.rows(QStringLiteral("select UID, LibraryUID, ComponentName, Hash, PatternUID, ManufacturerUID, "
                                      "DataSheetUID, PatternType, PitchInches from Components order by UID")) +
               "\n--\n" +
               // A refused import has not started: the record of the last one stands.
               db.rows(QStringLiteral("select Kind, LibraryUID, ExportPath, ExportHash, StartedAt, UpdatedAt, EndedAt, "
                                      "Outcome, RowsStored from ImportRecords order by Kind, LibraryUID"));
    }

    // Each component with the name of the pattern it names, and the type and pitch it holds.
    QString componentPatterns()
    {
        // The left join keeps a component that names no pattern, with NULL in its place. The pitch
        // is taken in thousandths of an inch and rounded, 0.05 reading as 50, so that the two
        // engines' ways of writing fractions do not matter.
        return db.rows(QStringLiteral("select c.ComponentName, p.PatternName, c.PatternType, "
                                      "round(c.PitchInches * 1000) from Components c left join Patterns p "
                                      "on p.UID = c.PatternUID order by c.UID"));
    }

    void importSamples()
    {
        ReadASCIIPatterns(db.catalog(), samplePatterns, patternLibrary);
        ReadASCIIComponents(db.catalog(), sampleComponents, componentLibrary);
    }
};

// How an export can be something an import must not read.
struct Unreadable {
    const char* name;
    // Creates what the case needs inside the given folder, or nothing where the path is meant to
    // lead nowhere or names a device.
    std::function<QString(const QString& dir)> make;  // gives the export's path
    const char* says;                                 // part of the message
};

// Several of these would do harm if they were opened before being checked, so the checks on the
// kind of file have to come first. Each must be refused by a message that names the path and the
// reason.
const Unreadable unreadables[] = {
    {"Missing", [](const QString& d) { return d + QStringLiteral("/typo.asc"); }, "does not exist"},
    {"AFolder",
     [](const QString& d) {
         QDir(d).mkdir(QStringLiteral("folder.asc"));
         return d + QStringLiteral("/folder.asc");
     },
     "is a folder"},
    {"ALinkToDevZero",
     [](const QString& d) {
         // Reading /dev/zero never reaches an end. The link shows that the kind is judged by what
         // the path leads to, not by the link itself.
         QFile::link(QStringLiteral("/dev/zero"), d + QStringLiteral("/zero.asc"));
         return d + QStringLiteral("/zero.asc");
     },
     "not a regular file"},
    {"ACharacterDevice", [](const QString&) { return QStringLiteral("/dev/null"); }, "not a regular file"},
    {"AFifo",
     [](const QString& d) {
         // Opening a pipe for reading normally waits until someone opens it for writing, which
         // nobody does here. An import that opened the path before checking it would hang the
         // test.
         const QString path = d + QStringLiteral("/pipe.asc");
         ::mkfifo(QFile::encodeName(path).constData(), 0600);
         return path;
     },
     "not a regular file"},
    {"ADanglingLink",
     [](const QString& d) {
         // The link exists but its target does not, and the message is to speak of the target.
         QFile::link(d + QStringLiteral("/nowhere"), d + QStringLiteral("/dangling.asc"));
         return d + QStringLiteral("/dangling.asc");
     },
     "does not exist"},
};

TEST_P(ImportIntegrity, AnExportThatIsNoRegularFileChangesNothingInEitherImport)
{
    importSamples();
    // Taken after a full import, so the comparison would show rows lost as well as rows added.
    const QString before = everything();
    for (const Unreadable& u : unreadables) {
        const QString path = u.make(dir.path());
        for (const bool patterns : {true, false}) {
            try {
                // Reads the path under the library already in the catalog. An import that cleared
                // the old rows before checking the export would lose them, and the comparison
                // below would show it.
                if (patterns)
                    ReadASCIIPatterns(db.catalog(), path, patternLibrary);
                else
                    ReadASCIIComponents(db.catalog(), path, componentLibrary);
                ADD_FAILURE() << u.name << ": imported";
            } catch (const FileError& e) {
                // Only FileError is caught; an exception of another type escapes and fails the
                // test. The path is part of the message, so that a user can tell which file was
                // meant.
                EXPECT_TRUE(e.message().contains(path)) << u.name << ": " << e.what();
                EXPECT_TRUE(e.message().contains(QLatin1String(u.says))) << u.name << ": " << e.what();
            }
            EXPECT_EQ(everything(), before) << u.name << (patterns ? " patterns" : " components");
        }
    }
}

TEST_P(ImportIntegrity, AnExportOfTheOtherKindChangesNothingAndOneWithoutADeclarationIsRead)
{
    importSamples();
    const QString before = everything();
    // The last case puts blank lines, spaces and a tab around the declaration and ends its lines
    // with CR and LF, none of which may hide the kind.
    const struct {
        const char* name;
        QString exportPath;
        bool patterns;  // which import reads it
        const char* says;
    } refused[] = {
        {"ComponentsReadAsPatterns", sampleComponents, true, "is a component library's export, not a pattern"},
        {"PatternsReadAsComponents", samplePatterns, false, "is a pattern library's export, not a component"},
        {"AfterBlankLinesAndCrLf",
         writeFile(dir.filePath(QStringLiteral("crlf.asc")), "\r\n\r\n  (AsciiLibrary\t\"component\"\r\n (Name \"X\")\r\n)\r\n"),
         true, "component"},
    };
    for (const auto& c : refused) {
        try {
            if (c.patterns)
                ReadASCIIPatterns(db.catalog(), c.exportPath, patternLibrary);
            else
                ReadASCIIComponents(db.catalog(), c.exportPath, componentLibrary);
            ADD_FAILURE() << c.name << ": imported";
        } catch (const FileError& e) {
            EXPECT_TRUE(e.message().contains(c.exportPath)) << c.name << ": " << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String(c.says))) << c.name << ": " << e.what();
        }
        // Compared after each case, so a change is reported under the name of the case that made
        // it.
        EXPECT_EQ(everything(), before) << c.name;
    }

    // Exports that declare no kind of the two, or their own, are read as ever.
    const struct {
        // In these texts the declaration is absent, comes under another word, names a kind that is
        // neither of the two, differs in case, or is the pattern import's own. The check refuses
        // an export for clearly being the other kind, not for failing to prove its own.
        const char* name;
        QByteArray text;
    } read[] = {
        {"NoDeclaration", "(L\n (Patterns\n  (Pattern \"A\"\n  )\n )\n)\n"},
        {"AnotherWordFirst", "(Library \"component\"\n (Patterns\n  (Pattern \"A\"\n  )\n )\n)\n"},
        {"AnUnknownKind", "(AsciiLibrary \"symbol\"\n (Patterns\n  (Pattern \"A\"\n  )\n )\n)\n"},
        {"TheKindInOtherCase", "(AsciiLibrary \"Component\"\n (Patterns\n  (Pattern \"A\"\n  )\n )\n)\n"},
        {"ItsOwnKind", "(AsciiLibrary \"pattern\"\n (Patterns\n  (Pattern \"A\"\n  )\n )\n)\n"},
    };
    for (const auto& c : read) {
        const QString path = writeFile(dir.filePath(QLatin1String(c.name)), c.text);
        // The case's name also serves as the library path, so each text is a new library and its
        // single pattern A counts as one stored row.
        const ImportSummary summary = ReadASCIIPatterns(db.catalog(), path, QLatin1String(c.name));
        EXPECT_EQ(summary.rowsStored, 1) << c.name;
    }
}

TEST_P(ImportIntegrity, ACutExportStoresTheWholeElementsReadAndThenSaysItEndsInsideOne)
{
    const QByteArray patterns = readAll(samplePatterns);
    const QByteArray components = readAll(sampleComponents);
    // The number still open follows from where the cut falls. Inside a pattern it is 3: the
    // library, its list and the pattern. Before the list's closing parenthesis it is 2, and with
    // just the last parenthesis gone it is 1. A cut in the middle of a quoted name counts the
    // element the name belongs to.
    const struct {
        const char* name;
        QByteArray text;
        bool patterns;
        const char* stored;  // names of the rows stored, in order
        int stillOpen;       // elements open at the end
    } cases[] = {
        {"PatternsCutInsideTheThird", patterns.left(patterns.indexOf("(Pad 5 (Position 3.81")), true, "SOT23 SO8", 3},
        {"PatternsCutAfterTheLastPattern", patterns.left(patterns.lastIndexOf("  )")), true,
         "SOT23 SO8 DIP8 TESTPOINT", 2},
        {"PatternsWithoutTheirLastParenthesis", patterns.left(patterns.lastIndexOf(")")), true,
         "SOT23 SO8 DIP8 TESTPOINT", 1},
        {"PatternsCutInsideAQuote", patterns.left(patterns.indexOf("\"DIP8\"") + 3), true, "SOT23 SO8", 3},
        {"ComponentsCutInsideTheSecond", components.left(components.indexOf("(Manufacturer", components.indexOf("LM358N"))),
         false, "LM358", 4},
    };
    for (const auto& c : cases) {
        // A catalog for each case, so that the names read below come from this cut alone.
        TestCatalog fresh(GetParam());
        const QString path = writeFile(dir.filePath(QLatin1String(c.name)), c.text);
        try {
            if (c.patterns)
                ReadASCIIPatterns(fresh.catalog(), path, patternLibrary);
            else
                ReadASCIIComponents(fresh.catalog(), path, componentLibrary);
            ADD_FAILURE() << c.name << ": reported as complete";
        } catch (const FileError& e) {
            EXPECT_TRUE(e.message().contains(path)) << c.name << ": " << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("ends inside an element and may be cut short")))
                << c.name << ": " << e.what();
            // The closing parenthesis is part of the text looked for, so that 3 is not found in a
            // number such as 30.
            EXPECT_TRUE(e.message().contains(QStringLiteral("still open at its end: %1)").arg(c.stillOpen)))
                << c.name << ": " << e.what();
        }
        // UIDs follow the order of reading, so this lists the elements finished before the cut.
        // The one that was cut must not appear, not even in part.
        const QString names = fresh.rows(c.patterns ? QStringLiteral("select PatternName from Patterns order by UID")
                                                    : QStringLiteral("select ComponentName from Components order by UID"));
        // The table separates names by spaces, while the query's result has one row on each line.
        EXPECT_EQ(names, QString::fromLatin1(c.stored).replace(QLatin1Char(' '), QLatin1Char('\n'))) << c.name;
    }
}

TEST_P(ImportIntegrity, ADirectoryImportStopsAtACutExport)
{
    const QByteArray patterns = readAll(samplePatterns);
    // The walk pairs files by name, a.lib with a.asc. The libraries hold a single letter because
    // the import reads the exports.
    for (const char* name : {"a.lib", "b.lib", "c.lib"})
        writeFile(dir.filePath(QLatin1String(name)), "x");
    writeFile(dir.filePath(QStringLiteral("a.asc")), patterns);
    // Half of the text ends inside an element, so the import of b throws.
    writeFile(dir.filePath(QStringLiteral("b.asc")), patterns.left(patterns.size() / 2));
    writeFile(dir.filePath(QStringLiteral("c.asc")), patterns);
    QStringList imported;
    DirectoryImportHooks hooks;
    // The walk reports each pair through these two hooks; there is nothing to display here, so
    // they do nothing.
    hooks.setLibraryPath = [](const QString&) {};
    hooks.setExportPath = [](const QString&) {};
    hooks.import = [&](const QString& e, const QString& l) {
        // Noted before the import runs, because the import of b throws and a note made afterwards
        // would leave b out of the list.
        imported << QFileInfo(l).fileName();
        ReadASCIIPatterns(db.catalog(), e, l);
    };
    EXPECT_THROW(importDirectory(ImportKind::Patterns, dir.path(), dir.path(), hooks), FileError);
    // The listing's order is the file system's; the walk ends at b either way.
    ASSERT_TRUE(imported.contains(QStringLiteral("b.lib")));
    // Once b has failed, nothing may follow it. Depending on the listing, a and c may have been
    // imported before it or not at all.
    EXPECT_EQ(imported.back(), QStringLiteral("b.lib"));
}

TEST_P(ImportIntegrity, AfterAPatternReimportTheSampleComponentsKeepTheirPatterns)
{
    importSamples();
    // Name, pattern, type and pitch of each component. SO8's 1.27 mm are 0.05 inch, shown as 50.
    // The sample library has no SOT23-5 or SO14, so those names stand without type and pitch, and
    // TP names no pattern.
    const QString expected = QStringLiteral("LM358\tSO8\tS\t50\nLM358N\tDIP8\tT\t100\nMCP6001\tSOT23-5\tNULL\tNULL\n"
                                            "74HC00\tSO14\tNULL\tNULL\nTP\tNULL\tNULL\tNULL");
    ASSERT_EQ(componentPatterns(), expected);
    // The new order changes the patterns' UIDs. A component that simply kept its old number would
    // now name another pattern or none, so the pattern import has to renew these references
    // itself.
    ReadASCIIPatterns(db.catalog(), writeFile(dir.filePath(QStringLiteral("dip8-first.asc")), patternsWithDip8First()),
                      patternLibrary);
    EXPECT_EQ(componentPatterns(), expected);
    // The pitch as stored, without the rounding that componentPatterns applies.
    EXPECT_EQ(db.rows(QStringLiteral("select c.PatternType, c.PitchInches from Components c where c.ComponentName = 'LM358'")),
              QStringLiteral("S\t0.05"));
}

TEST_P(ImportIntegrity, AfterAPatternReimportComponentsHoldWhatAReimportOfTheirOwnLibraryGives)
{
    // The catalog holds only the library's patterns, so the re-import hands their UIDs out
    // again, each to another pattern.
    const QByteArray components =
        "(AsciiLibrary \"component\"\n (Components\n"
        "  (Component\n   (Part \"A\")\n   (Pattern \"SO8\")\n  )\n"
        "  (Component\n   (Part \"B\")\n   (Pattern \"DIP8\")\n  )\n"
        "  (Component\n   (Part \"C\")\n   (Pattern \"TESTPOINT\")\n  )\n )\n)\n";
    const QString componentExport = writeFile(dir.filePath(QStringLiteral("c.asc")), components);
    // Its TESTPOINT has a drilled pad, so its type is T where the sample's is S. The type in a
    // component's row therefore tells which of the two libraries it was matched to.
    const QString otherLibrary = writeFile(dir.filePath(QStringLiteral("other.asc")),
                                           "(L\n (P\n  (Pattern \"TESTPOINT\"\n   (PadHole 1)\n  )\n )\n)\n");
    const struct {
        const char* name;
        bool otherLibrary;      // another library holds a TESTPOINT, imported after this one
        QByteArray reimported;  // the library's export as imported again
        // Expected once the patterns are imported again, with the pitch in thousandths of an inch:
        // 2.54 mm are 0.1 inch and read as 100.
        const char* components;
    } cases[] = {
        // The catalog holds only the library's patterns, so the re-import hands their UIDs
        // out again, each to another pattern.
        {"EveryUidGoesToAnotherPattern", false, patternsWithDip8First(),
         "A\tSO8\tS\t50\nB\tDIP8\tT\t100\nC\tTESTPOINT\tS\t0"},
        // The lookup takes the smallest UID of a name: now the other library's.
        {"ANameAnotherLibraryHoldsUnderASmallerUid", true, patternsWithDip8First(),
         "A\tSO8\tS\t50\nB\tDIP8\tT\t100\nC\tTESTPOINT\tT\t0"},
        {"APatternRemovedThatAnotherLibraryHas", true, patternsWithDip8First().replace("\"TESTPOINT\"", "\"TP2\""),
         "A\tSO8\tS\t50\nB\tDIP8\tT\t100\nC\tTESTPOINT\tT\t0"},
        // DIP8 is gone from every library: a placeholder without type or pitch stands in.
        {"APatternRemovedThatNoLibraryHas", false, patternsWithDip8First().replace("\"DIP8\"", "\"DIP8W\""),
         "A\tSO8\tS\t50\nB\tDIP8\tNULL\tNULL\nC\tTESTPOINT\tS\t0"},
        // The same patterns under the same UIDs, SO8's pitch changed.
        {"OnlyAPitchChanged", false, readAll(samplePatterns).replace("Pitch 1.27mm", "Pitch 2.54mm"),
         "A\tSO8\tS\t100\nB\tDIP8\tT\t100\nC\tTESTPOINT\tS\t0"},
    };
    for (const auto& c : cases) {
        TestCatalog fresh(GetParam());
        // Ordered by component name, not by UID, because the components are imported a second time
        // below and may then carry other UIDs.
        const auto componentRows = [&] {
            return fresh.rows(QStringLiteral("select c.ComponentName, p.PatternName, c.PatternType, "
                                             "round(c.PitchInches * 1000) from Components c left join Patterns p "
                                             "on p.UID = c.PatternUID order by c.ComponentName"));
        };
        ReadASCIIPatterns(fresh.catalog(), samplePatterns, patternLibrary);
        // Comes after the sample library, so its TESTPOINT starts with the larger UID and C is
        // first matched to the sample's. Once the sample library is imported again, the other one
        // holds the smaller UID.
        if (c.otherLibrary)
            ReadASCIIPatterns(fresh.catalog(), otherLibrary, QStringLiteral("/libs/other.lib"));
        ReadASCIIComponents(fresh.catalog(), componentExport, componentLibrary);
        // The step under test: the components are not read again here, so what they hold
        // afterwards is the work of the pattern import alone.
        ReadASCIIPatterns(fresh.catalog(), writeFile(dir.filePath(QLatin1String(c.name)), c.reimported), patternLibrary);
        const QString afterPatterns = componentRows();
        EXPECT_EQ(afterPatterns, QLatin1String(c.components)) << c.name;
        const QString patternRows = fresh.rows(QStringLiteral("select UID, PatternName from Patterns order by UID"));
        // A fresh look-up of the same names must give the same result. If it differed, a
        // component's pattern would depend on which library happened to be imported last.
        ReadASCIIComponents(fresh.catalog(), componentExport, componentLibrary);
        EXPECT_EQ(componentRows(), afterPatterns) << c.name;
        // The lookup finds the rows the pattern import gave, placeholders included.
        EXPECT_EQ(fresh.rows(QStringLiteral("select UID, PatternName from Patterns order by UID")), patternRows) << c.name;
    }
}

TEST_P(ImportIntegrity, AfterACutPatternReimportTheComponentsNameWhatWasStored)
{
    importSamples();
    // DIP8 now stands in front and has a pad 5 too, so the cut is looked for from SO8 onwards; a
    // plain search would cut inside DIP8.
    const QByteArray reimport = patternsWithDip8First();
    // DIP8 and SOT23 are read; the cut falls inside SO8.
    const QString cut =
        writeFile(dir.filePath(QStringLiteral("cut.asc")), reimport.left(reimport.indexOf("(Pad 5", reimport.indexOf("\"SO8\""))));
    EXPECT_THROW(ReadASCIIPatterns(db.catalog(), cut, patternLibrary), FileError);
    // LM358 still names SO8, but without type and pitch, as SO8 was not stored this time. LM358N
    // keeps its values because DIP8 was read before the cut. The import throws, and yet the
    // references have been brought in line with the rows that were stored.
    EXPECT_EQ(componentPatterns(), QStringLiteral("LM358\tSO8\tNULL\tNULL\nLM358N\tDIP8\tT\t100\nMCP6001\tSOT23-5\tNULL\tNULL\n"
                                                  "74HC00\tSO14\tNULL\tNULL\nTP\tNULL\tNULL\tNULL"));
    // The record tells the import failed, with how far it got.
    EXPECT_EQ(db.rows(QStringLiteral("select Outcome, RowsStored, ExportPath from ImportRecords where Kind = 'patterns'")),
              QStringLiteral("failed\t2\t") + cut);
}

// velmora-catalog: the window's file-pair check before an import.
TEST_P(ImportIntegrity, TheToolImportsOnlyAPairOfFilesThatExist)
{
    importSamples();
    const QString before = everything();
    QTemporaryDir config;
    // The tool runs as a process of its own and finds this test's database through the alias T, so
    // both work on the same rows.
    db.writeAliasFile(config.path(), QStringLiteral("T"));
    QDir(dir.path()).mkdir(QStringLiteral("folder.asc"));
    // The misspelt name is never created. The folder above carries an export's name to show that
    // existing is not enough.
    const QString typo = dir.filePath(QStringLiteral("genral.asc"));
    const QString folder = dir.filePath(QStringLiteral("folder.asc"));
    const QString noLibrary = dir.filePath(QStringLiteral("none.lib"));
    // Where both paths are wrong the library is the one named, so it is checked first. In the last
    // case both files exist and it is the import that refuses, because the export is of the other
    // kind; the exit code is the same.
    const struct {
        const char* command;
        QString exportPath, library;
        QString named;  // the file the message names
    } cases[] = {
        {"import-patterns", typo, patternLibrary, typo},
        {"import-patterns", folder, patternLibrary, folder},
        {"import-patterns", samplePatterns, noLibrary, noLibrary},
        {"import-patterns", typo, noLibrary, noLibrary},
        {"import-components", typo, componentLibrary, typo},
        {"import-components", sampleComponents, noLibrary, noLibrary},
        {"import-components", samplePatterns, componentLibrary, samplePatterns},
    };
    for (const auto& c : cases) {
        const auto run = velmora::test::runTool(QStringLiteral(VELMORA_TOOL), config.path(),
                                                {"--alias", "T", QLatin1String(c.command), c.exportPath, c.library});
        EXPECT_EQ(run.exitCode, 1) << c.command << " " << c.exportPath.toStdString();
        EXPECT_TRUE(run.errors.contains(c.named)) << run.errors.toStdString();
        // A refused run prints no result line, so a script cannot take it for an import that
        // stored nothing.
        EXPECT_TRUE(run.lines.isEmpty()) << run.lines.join('\n').toStdString();
        EXPECT_EQ(everything(), before) << c.command << " " << c.exportPath.toStdString();
    }
    // The same set-up with a good pair succeeds, which shows that the refusals above came from the
    // paths and not from the alias or the tool's surroundings.
    const auto good = velmora::test::runTool(QStringLiteral(VELMORA_TOOL), config.path(),
                                             {"--alias", "T", "import-patterns", samplePatterns, patternLibrary});
    EXPECT_EQ(good.exitCode, 0) << good.errors.toStdString();
}

TEST_P(ImportIntegrity, RowsTheEngineTakesOnlyOneByOneAreAllStoredByEitherImport)
{
    // Where rows are sent to the engine several at a time, a refusal of such a statement
    // is met by sending them again one by one; here the engine refuses every insert of
    // more than one row, and takes each row alone.
    if (GetParam() == Engine::SQLite)
        GTEST_SKIP() << "SQLite is sent every row on its own";
    // A function for a trigger that fires once per statement and counts the rows which that
    // statement added. Raising the exception undoes the whole statement, so none of its rows
    // remain when they are sent again. The null it returns is ignored after an insert.
    db.rowsAsGiven(QStringLiteral("create function one_row_only() returns trigger language plpgsql as "
                                  "$$ begin if (select count(*) from added) > 1 then "
                                  "raise exception 'one row at a time'; end if; return null; end $$"));
    const struct {
        const char* table;
        const char* element;
        // Both imports behind one signature, each with a library path of its own, so that the loop
        // can treat them alike.
        std::function<ImportSummary(Catalog&, const QString&)> import;
    } cases[] = {
        {"Patterns", "Pattern",
         [](Catalog& c, const QString& path) { return ReadASCIIPatterns(c, path, QStringLiteral("one.lib")); }},
        {"Components", "Component",
         [](Catalog& c, const QString& path) { return ReadASCIIComponents(c, path, QStringLiteral("one.eli")); }},
    };
    for (const auto& c : cases) {
        // The trigger is added to the table right before its import. Trigger names belong to their
        // table in PostgreSQL, so both tables can use the same one.
        db.rowsAsGiven(QStringLiteral("create trigger one_row_only after insert on %1 referencing new table as added "
                                      "for each statement execute function one_row_only()")
                           .arg(QLatin1String(c.table)));
        // The declared kind is neither of the two, so both imports accept the text.
        QByteArray text = "(AsciiLibrary \"x\"\n (List\n";
        // One form serves both readers: a pattern takes its name from the string after the
        // element's word, a component from its Part. Each row has its own name, R0 to R499.
        for (int i = 0; i < 500; ++i)
            text += QByteArray("  (") + c.element + " \"R" + QByteArray::number(i) + "\"\n   (Part \"R" +
                    QByteArray::number(i) + "\")\n  )\n";
        text += " )\n)\n";
        const QString path = writeFile(dir.filePath(QLatin1String(c.table) + QStringLiteral(".asc")), text);
        EXPECT_EQ(c.import(db.catalog(), path).rowsStored, 500) << c.table;
        // Counting rows and distinct UIDs together shows that the second sending neither dropped a
        // row, nor stored one twice, nor gave two rows the same UID.
        EXPECT_EQ(db.rows(QStringLiteral("select count(distinct UID), count(*) from %1").arg(QLatin1String(c.table))),
                  QStringLiteral("500\t500"))
            << c.table;
    }
}

TEST_P(ImportIntegrity, RunningOutOfMemoryIsAnErrorMessageNotAnAbort)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit this test sets";
#endif
    // One line of 512 MB in a tool whose address space is held to 256 MB; the tool needs
    // less than 100 MB for an import of the samples.
    const QString exportPath = dir.filePath(QStringLiteral("long.asc"));
    {
        // The inner block closes the file, so the rest of its buffer is written before the tool
        // opens it.
        QFile file(exportPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("(L\n (P\n  (Pattern \"A\" ");
        // One block of 1 MiB is written 512 times, so the test itself never holds the long line.
        // No line break is written in between, which makes it a single line longer than the tool's
        // whole address space.
        const QByteArray block(1 << 20, 'x');
        for (int i = 0; i < 512; ++i)
            file.write(block);
        file.write(")\n )\n)\n");
    }
    // The tool checks that the library file exists before it imports, so without this file the run
    // would end before reading a byte of the export.
    const QString library = writeFile(dir.filePath(QStringLiteral("long.lib")), "x");
    QTemporaryDir config;
    db.writeAliasFile(config.path(), QStringLiteral("T"));
    QProcess tool;
    // A copy of the test's own environment with the configuration folder replaced, so that the
    // tool reads the alias file written above.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    tool.setProcessEnvironment(env);
    // Runs in the child process before the tool is started in it, so the limit binds the tool and
    // not the test.
    tool.setChildProcessModifier([] {
        // 256 shifted by 20 bits is 268435456 bytes, set as both the soft and the hard limit so
        // that the tool cannot raise it again.
        const rlimit limit{rlim_t(256) << 20, rlim_t(256) << 20};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    tool.start(QStringLiteral(VELMORA_TOOL), {"--alias", "T", "import-patterns", exportPath, library});
    // Waits two minutes at the most, because the long file takes time to read.
    ASSERT_TRUE(tool.waitForFinished(120000));
    const QString errors = QString::fromUtf8(tool.readAllStandardError());
    // An abort ends the process by a signal and shows as a crash exit. This has to be ruled out
    // first, since the exit code means something only after a normal exit.
    ASSERT_EQ(tool.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(tool.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("not enough memory"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(exportPath)) << errors.toStdString();
    // The record ends as the import did, rather than as one that was killed.
    const std::vector<ImportRecord> records = readImportRecords(db.catalog());
    // The catalog is new and one import was tried, so there is one record. It has to be closed as
    // failed, with the reason, although memory had just run out.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().outcome, ImportOutcome::Failed);
    EXPECT_TRUE(records.front().message.contains(QStringLiteral("not enough memory"))) << records.front().message.toStdString();
}

// Runs each test above once on each engine, with the engine's name as part of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, ImportIntegrity, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

TEST(DeclaredKind, IsTheFirstStringOfAnAsciiLibraryElementThatStartsTheExport)
{
    // Blank lines, spaces and tabs may stand before the element, and spaces after its parenthesis.
    // The word has to match as a whole, be followed by a blank, and have the kind on the same line
    // with its closing quote. Anything else, a kind other than the two included, gives an empty
    // string, which the imports take as not declared.
    const struct {
        const char* start;
        const char* kind;
    } cases[] = {
        {"(AsciiLibrary \"pattern\"\n", "pattern"},
        {"(AsciiLibrary \"component\"", "component"},
        {"\r\n \t(AsciiLibrary  \"component\" \"x\"", "component"},
        {"( AsciiLibrary \"pattern\"", "pattern"},
        {"(AsciiLibrary\n\"pattern\"", ""},
        {"(AsciiLibrary\"pattern\"", ""},
        {"(AsciiLibraryX \"pattern\"", ""},
        {"(AsciiLibrary \"pattern", ""},
        {"(AsciiLibrary \"symbol\"", ""},
        {"x (AsciiLibrary \"pattern\"", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(declaredKind(c.start), std::string_view(c.kind)) << c.start;
}

TEST(AnsiText, ATextOfManyMegabytesDecodesWhole)
{
    // Longer than the piece the decoder is given at a time, with a euro sign across the
    // border between two pieces.
    std::string bytes((std::size_t(1) << 26) + 3, 'a');
    // The index is 67108863, the last byte of the first 64 MiB; the next byte starts the following
    // piece. In the Windows code page 0x80 is the euro sign, while in Latin-1 it is a control
    // character, so the two cannot be confused.
    bytes[(std::size_t(1) << 26) - 1] = '\x80';
    bytes[std::size_t(1) << 26] = '\xe9';
    const QString text = ansiToText(bytes);
    // Each of these bytes becomes one character, so a piece lost or a character doubled at the
    // border would change the length.
    ASSERT_EQ(text.size(), qsizetype(bytes.size()));
    EXPECT_EQ(text.at((qsizetype(1) << 26) - 1), QChar(0x20ac));
    EXPECT_EQ(text.at(qsizetype(1) << 26), QChar(0xe9));
    // The last of the three bytes beyond the border, which shows that the short piece at the end
    // is decoded too.
    EXPECT_EQ(text.back(), QLatin1Char('a'));
}

} // namespace
