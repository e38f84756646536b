#include "catalog/CatalogError.h"
#include "catalog/StoredPads.h"
#include "import/ImportObserver.h"
#include "import/NumberText.h"
#include "import/PatternImport.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/SmallExports.h"
#include "tests/support/TestCatalog.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

using namespace velmora;
using velmora::test::TestCatalog;

namespace {

// The elements of `count` patterns "P0", "P1", ... of one pad each.
QByteArray numberedPatterns(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "  (Pattern \"P" + QByteArray::number(i) + "\"\n   (Pad 1)\n  )\n";
    return text;
}

const QString samples = QStringLiteral(VELMORA_SAMPLES_DIR);

class PatternImport : public ::testing::TestWithParam<Engine> {
protected:
    TestCatalog db{GetParam()};
    QTemporaryDir dir;

    // The file is closed, and so written out, when the function returns and before it is imported.
    // EXPECT_TRUE is used because the ASSERT macros can't leave a function that returns a value.
    QString writeExport(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    ImportSummary import(const QString& exportPath, const QString& library)
    {
        return ReadASCIIPatterns(db.catalog(), exportPath, library);
    }

    // The library's patterns as "name type pads pitch" lines, in UID order.
    QString patternsOf(int libraryUID)
    {
        // The pitch is read as rounded thousandths of an inch, so that both engines give the same
        // short text: 1.27 mm is 0.05 inch and reads 50.
        return db.rows(QStringLiteral("select PatternName, PatternType, Pads, round(PitchInches * 1000) from Patterns "
                                      "where LibraryUID = %1 order by UID")
                           .arg(libraryUID));
    }
};

TEST_P(PatternImport, TheSampleGivesTheRowsItsReadmeLists)
{
    const QString library = samples + QStringLiteral("/patterns/general.lib");
    const ImportSummary summary = import(samples + QStringLiteral("/patterns/general.asc"), library);
    EXPECT_EQ(summary.rowsStored, 4);
    EXPECT_EQ(db.rows(QStringLiteral("select UID, FileName, VelmoraName, VelmoraHint from PatternFileNames")),
              QStringLiteral("1\t%1\tGeneral\tgeneral-purpose patterns").arg(library));
    // Pitches in thousandths of an inch: 0.95 mm, 1.27 mm, 2.54 mm; the test point has none.
    EXPECT_EQ(patternsOf(1), QStringLiteral("SOT23\tS\t3\t37\nSO8\tS\t8\t50\nDIP8\tT\t8\t100\nTESTPOINT\tS\t1\t0"));
    EXPECT_EQ(db.rows(QStringLiteral("select UID from Patterns order by UID")), QStringLiteral("1\n2\n3\n4"));
    // The full double, which thousandths would not tell from a slightly different factor.
    QSqlQuery pitches(db.catalog().database());
    // UIDs 1 to 3 are the patterns with a pitch; the test point, UID 4, has none. The doubles are
    // compared exactly, so the import has to work with this same factor, and a shorter one such as
    // 0.03937 would fail here.
    ASSERT_TRUE(pitches.exec(QStringLiteral("select PitchInches from Patterns where UID < 4 order by UID")));
    for (const double millimetres : {0.95, 1.27, 2.54}) {
        ASSERT_TRUE(pitches.next());
        EXPECT_EQ(pitches.value(0).toDouble(), millimetres * 0.039370078740157480314) << millimetres;
    }
    EXPECT_EQ(db.rows(QStringLiteral("select count(*) from Patterns where Hash = 0")), QStringLiteral("0"));
}

TEST_P(PatternImport, ImportingAgainReplacesTheLibrarysPatternsUnderNewUids)
{
    const QString exportPath = samples + QStringLiteral("/patterns/general.asc");
    import(exportPath, QStringLiteral("/libs/a.lib"));
    import(exportPath, QStringLiteral("/libs/b.lib"));
    // The first import takes pattern UIDs 1 to 4 for a.lib and the second 5 to 8 for b.lib.
    // Importing a.lib again removes 1 to 4 and continues after the largest UID left, 8, so its
    // patterns become 9 to 12. The third time 9 to 12 are removed, 8 is the largest again, and the
    // same numbers return. The library rows keep their UIDs throughout.
    const QString hashesBefore = db.rows(QStringLiteral("select Hash from Patterns where LibraryUID = 1 order by UID"));
    import(exportPath, QStringLiteral("/libs/a.lib"));
    EXPECT_EQ(db.rows(QStringLiteral("select UID, FileName from PatternFileNames order by UID")),
              QStringLiteral("1\t/libs/a.lib\n2\t/libs/b.lib"));
    EXPECT_EQ(db.rows(QStringLiteral("select UID from Patterns where LibraryUID = 1 order by UID")),
              QStringLiteral("9\n10\n11\n12"));
    EXPECT_EQ(db.rows(QStringLiteral("select Hash from Patterns where LibraryUID = 1 order by UID")), hashesBefore);
    // The freed UIDs are handed out again when they were the largest.
    import(exportPath, QStringLiteral("/libs/a.lib"));
    EXPECT_EQ(db.rows(QStringLiteral("select UID from Patterns where LibraryUID = 1 order by UID")),
              QStringLiteral("9\n10\n11\n12"));
}

struct ExportCase {
    // Serves as the name of the export file, as the library's file name and in failure messages.
    // It is pasted into an SQL text below, so it must not hold a quote.
    const char* name;
    const char* exportText;
    const char* patterns;  // patternsOf() of the library afterwards
    bool endsInsideAnElement = false;  // the import stores what it read, then says so
};

// Line breaks are part of the cases. For the pad count, the line with Pad 1 and Pad 2 counts once,
// the bare Pad at a line end, PadHole and the Pad inside X don't count, and Pad 4 does, which
// gives 2. In the single-string case the X line leaves Pitch 2.54mm as second string, Package
// alone doesn't replace it, and the pitch becomes 100 thousandths.
const ExportCase exportCases[] = {
    {"PadHoleAboveZeroIsThroughHole", "(L\n (P\n  (Pattern \"A\"\n   (PadHole 0.8)\n  )\n  (Pattern \"B\"\n   (PadHole 0)\n  )\n"
                                      "  (Pattern \"C\"\n   (PadHole -1)\n  )\n  (Pattern \"D\"\n   (PadHole x)\n  )\n )\n)\n",
     "A\tT\t0\t0\nB\tS\t0\t0\nC\tS\t0\t0\nD\tS\t0\t0"},
    {"PitchFromTheSecondStringOfACategory", "(L\n (P\n  (Pattern \"A\"\n   (C\n    (CategoryTypeType \"Pitch\" \"Pitch 1.27mm\")\n   )\n  )\n"
                                            "  (Pattern \"B\"\n   (C\n    (CategoryTypeType \"pitch\" \"pitch 2.54mm\")\n   )\n  )\n )\n)\n",
     "A\tS\t0\t50\nB\tS\t0\t0"},
    {"ASingleStringCategoryUsesTheSecondStringOfAnEarlierLine",
     "(L\n (P\n  (Pattern \"A\"\n   (C\n    (X \"Pitch\" \"Pitch 2.54mm\")\n    (CategoryTypeType \"Package\")\n   )\n  )\n )\n)\n",
     "A\tS\t0\t100"},
    {"APatternInheritsNeitherNameNorPitch",
     "(L\n (P\n  (Pattern \"A\"\n   (C\n    (CategoryTypeType \"Pitch\" \"Pitch 1.27mm\")\n   )\n  )\n  (Pattern x\n  )\n )\n)\n",
     "A\tS\t0\t50\n\tS\t0\t0"},
    {"AKeywordAtTheLineEndStartsNoPattern", "(L\n (P\n  (Pattern\n   (Pad 1)\n  )\n  (Pattern \"B\"\n  )\n )\n)\n",
     "B\tS\t0\t0"},
    {"PadsCountLinesWhoseFirstWordIsPad",
     "(L\n (P\n  (Pattern \"A\"\n   (Pad 1) (Pad 2)\n   (Pad\n   )\n   (PadHole 0)\n   (X (Pad 3))\n   (Pad 4)\n  )\n )\n)\n",
     "A\tS\t2\t0"},
    {"AnExportWithoutPatternsStoresNone", "(L\n (Name \"Empty\")\n)\n", ""},
    {"UnbalancedParenthesesAndUnclosedQuotesPassSilently",
     "(L\n (P\n  (Pattern \"A\n  ))))\n  ((((\n  (Pattern \"B\" \"\n )\n)\n", "\tS\t0\t0\nB\tS\t0\t0", true},
};

TEST_P(PatternImport, ExportCasesStoreWhatTheRulesSay)
{
    for (const ExportCase& c : exportCases) {
        const QString exportPath = writeExport(QLatin1String(c.name) + QStringLiteral(".asc"), c.exportText);
        // An export that ends inside an element still stores its patterns before FileError is
        // raised. Both outcomes are therefore checked against the flag, and the stored rows are
        // compared in either case.
        try {
            import(exportPath, QLatin1String(c.name));
            EXPECT_FALSE(c.endsInsideAnElement) << c.name;
        } catch (const FileError& e) {
            EXPECT_TRUE(c.endsInsideAnElement) << c.name << ": " << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("ends inside an element"))) << e.what();
        }
        // The cases share one catalog, so the library's UID differs from case to case and is
        // looked up by file name.
        const int library = db.rows(QStringLiteral("select UID from PatternFileNames where FileName = '%1'")
                                        .arg(QLatin1String(c.name)))
                                .toInt();
        EXPECT_EQ(patternsOf(library), QLatin1String(c.patterns)) << c.name;
    }
}

TEST_P(PatternImport, NumbersConvertTheSameUnderACommaLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The point in 1.27 has to stay a decimal separator under the German default, giving 50
    // thousandths. A hole of 0,8 also makes a through-hole pattern, unlike the x among the export
    // cases.
    const QString exportPath = writeExport(QStringLiteral("comma.asc"),
                                           "(L\n (P\n  (Pattern \"A\"\n   (PadHole 0.8)\n   (C\n"
                                           "    (CategoryTypeType \"Pitch\" \"Pitch 1.27mm\")\n   )\n  )\n"
                                           "  (Pattern \"B\"\n   (PadHole 0,8)\n  )\n )\n)\n");
    const int library = import(exportPath, QStringLiteral("comma.lib")).libraryUID;
    QLocale::setDefault(saved);
    EXPECT_EQ(patternsOf(library), QStringLiteral("A\tT\t0\t50\nB\tT\t0\t0"));
}

TEST_P(PatternImport, NamesAndPitchesAreStoredExactlyWhateverTheirCharacters)
{
    // Rows may reach the engine in a text form of their own (COPY on PostgreSQL), where a
    // backslash, a tab or "\N" mean something.
    const struct {
        QByteArray quoted;  // as the export holds it, Windows-1252
        QString stored;
    } names[] = {
        {"back\\slash", QStringLiteral("back\\slash")},
        {"\\N", QStringLiteral("\\N")},
        {"tab\there", QStringLiteral("tab\there")},
        {"caf\xe9", QStringLiteral("caf\u00e9")},
        {"", QString()},
    };
    // Each in an import of its own: a refused row would send its group again otherwise.
    const double pitch = exportNumber("0.65") * 0.039370078740157480314;
    for (const auto& n : names) {
        const QByteArray text = "(L\n (P\n  (Pattern \"" + n.quoted +
                                "\"\n   (C\n    (CategoryTypeType \"Pitch\" \"Pitch 0.65mm\")\n   )\n  )\n )\n)\n";
        const int library =
            import(writeExport(QStringLiteral("names.asc"), text), QStringLiteral("names.lib")).libraryUID;
        QSqlQuery q(db.catalog().database());
        ASSERT_TRUE(q.exec(QStringLiteral("select PatternName, PitchInches from Patterns where LibraryUID = %1")
                               .arg(library)));
        ASSERT_TRUE(q.next()) << n.quoted.toStdString();
        EXPECT_EQ(q.value(0).toString(), n.stored);
        EXPECT_FALSE(q.value(0).isNull()) << n.quoted.toStdString();
        EXPECT_EQ(q.value(1).toDouble(), pitch) << n.quoted.toStdString();
        EXPECT_FALSE(q.next());
    }
}

TEST_P(PatternImport, LibraryNameAndHint)
{
    // 126 characters are still stored; at 127 the hint is left out and the column stays null,
    // without an error.
    const QString hint127(127, QLatin1Char('h'));
    const QString hint126(126, QLatin1Char('k'));
    const struct {
        const char* name;
        QString exportText;
        const char* expected;
    } cases[] = {
        {"TheLastNameStays", QStringLiteral("(L\n (Name \"First\")\n (Name \"Second\")\n)\n"), "Second\tNULL"},
        {"AHintAsLongAsItsColumnIsNotStored", QStringLiteral("(L\n (Hint \"%1\")\n)\n").arg(hint127), "NULL\tNULL"},
        {"AHintOneShorterIsStored", QStringLiteral("(L\n (Hint \"%1\")\n)\n").arg(hint126), "NULL\t%1"},
        {"NamesAreWindows1252", QStringLiteral("(L\n (Name \"Caf\xe9 \x80\")\n)\n"), "Caf\u00e9 \u20ac\tNULL"},
        {"QuotesAndSqlTextAreStoredUnchanged", QStringLiteral("(L\n (Name \"it's 'x' in (%_)\")\n)\n"),
         "it's 'x' in (%_)\tNULL"},
    };
    for (const auto& c : cases) {
        // toLatin1 writes each character up to U+00FF as the byte of the same value, so the file
        // holds the bytes E9 and 80. Read as Windows-1252, 80 is the euro sign, where Latin-1
        // would make it a control character.
        const QString exportPath = writeExport(QLatin1String(c.name), c.exportText.toLatin1());
        const int library = import(exportPath, QLatin1String(c.name)).libraryUID;
        // One expected text holds %1 and takes up the long hint here; the others have no numbered
        // placeholder and pass through arg unchanged.
        EXPECT_EQ(db.rows(QStringLiteral("select VelmoraName, VelmoraHint from PatternFileNames where UID = %1").arg(library)),
                  QString::fromUtf8(c.expected).arg(hint126))
            << c.name;
    }
}

TEST_P(PatternImport, AMissingExportOrAFolderEndsTheImportBeforeTheLibraryChanges)
{
    const QString library = QStringLiteral("/libs/it's (in) 100%.lib");
    import(samples + QStringLiteral("/patterns/general.asc"), library);
    const QString before = patternsOf(1);
    // A folder exists but can't be read as an export, so it has to fail just as a missing file
    // does, before the library's old patterns are removed.
    for (const QString& missing : {dir.filePath(QStringLiteral("gone.asc")), dir.path()}) {
        try {
            import(missing, library);
            FAIL() << "no error for " << missing.toStdString();
        } catch (const FileError& e) {
            EXPECT_TRUE(e.message().contains(missing)) << e.what();
        }
        EXPECT_EQ(db.rows(QStringLiteral("select UID, FileName, VelmoraName from PatternFileNames")),
                  QStringLiteral("1\t%1\tGeneral").arg(library));
        EXPECT_EQ(patternsOf(1), before);
    }
}

TEST_P(PatternImport, ANameLongerThanItsColumnEndsTheImportKeepingWhatWasStored)
{
    // The import stops at this name: A, stored before it, stays, and C after it isn't stored.
    const QByteArray longName(51, 'n');
    const QString exportPath = writeExport(QStringLiteral("long.asc"),
                                           "(L\n (P\n  (Pattern \"A\"\n  )\n  (Pattern \"" + longName +
                                               "\"\n  )\n  (Pattern \"C\"\n  )\n )\n)\n");
    try {
        import(exportPath, QStringLiteral("long.lib"));
        FAIL() << "a 51-character pattern name was stored";
    } catch (const CatalogError& e) {
        EXPECT_TRUE(e.message().contains(QString::fromLatin1(longName))) << e.what();
    }
    EXPECT_EQ(patternsOf(1), QStringLiteral("A\tS\t0\t0"));
}

TEST_P(PatternImport, GarbageAndHugeLinesNeitherCrashNorHang)
{
    // The fixed seed gives the same megabyte of bytes in every run, so a failure can be repeated.
    std::mt19937 random(42);
    QByteArray garbage(1 << 20, Qt::Uninitialized);
    for (char& b : garbage)
        b = char(random());
    // Whatever the bytes, every name that reaches the catalog must fit; garbage may hold a
    // Pattern keyword by chance, so only a clean end or a clear catalog error is fine.
    try {
        import(writeExport(QStringLiteral("garbage.asc"), garbage), QStringLiteral("garbage.lib"));
    } catch (const CatalogError&) {
    } catch (const FileError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("ends inside an element"))) << e.what();
    }

    // One line of 100 MB without a line end: the pattern closes at its end.
    constexpr int run = 100 << 20;
    // The name is the quoted Big. The long run of x follows unquoted on the same line, where it
    // stays out of the name but enters the hash.
    QByteArray huge = "(L\n (P\n  (Pattern \"Big\" ";
    huge += QByteArray(run, 'x');
    huge += ")\n )\n)";
    const ImportSummary summary = import(writeExport(QStringLiteral("huge.asc"), huge), QStringLiteral("huge.lib"));
    EXPECT_EQ(summary.rowsStored, 1);
    // Works out the expected hash: each byte times its position, counted from 1, summed modulo
    // 2^32. Big alone gives 66*1 + 105*2 + 103*3 = 585, and the first x then adds 120*4. Quotes
    // and the blank between are left out. The catalog gives the sum back as a signed 32-bit
    // number, hence the cast below.
    std::uint32_t hash = 0;
    std::uint32_t counter = 0;
    for (char b : QByteArray("Big") + QByteArray(run, 'x'))
        hash += std::uint32_t(b) * ++counter;
    EXPECT_EQ(db.rows(QStringLiteral("select PatternName, Hash from Patterns where LibraryUID = %1").arg(summary.libraryUID)),
              QStringLiteral("Big\t%1").arg(std::int32_t(hash)));
}

TEST_P(PatternImport, ANulByteInANameIsAClearErrorOnEveryEngine)
{
    // The explicit length is needed because a QByteArray made from a bare C string ends at the
    // first NUL byte.
    const QString exportPath =
        writeExport(QStringLiteral("nul.asc"), QByteArray("(L\n (P\n  (Pattern \"A\0B\"\n  )\n )\n)\n", 27));
    try {
        import(exportPath, QStringLiteral("nul.lib"));
        FAIL() << "a name with a NUL byte was stored";
    } catch (const CatalogError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("A\u2400B"))) << e.what();
    }
    EXPECT_EQ(db.count(QStringLiteral("Patterns")), 0);
}

// Counts the start and end notices, so that a missing or repeated one shows. For rows it keeps the
// newest total, not the number of calls, and the tests compare that with the rows found in the
// catalog.
class StoredCounter : public ImportObserver {
public:
    int started = 0, ended = 0, last = 0;
    void scanStarted() override { ++started; }
    void scanEnded() override { ++ended; }
    void rowStored(int count) override { last = count; }
};

TEST_P(PatternImport, TheObserverSeesTheScanAndEveryStoredRow)
{
    StoredCounter observer;
    ReadASCIIPatterns(db.catalog(), samples + QStringLiteral("/patterns/general.asc"), QStringLiteral("x.lib"), &observer);
    EXPECT_EQ(observer.started, 1);
    EXPECT_EQ(observer.ended, 1);
    EXPECT_EQ(observer.last, 4);
}

TEST_P(PatternImport, ARowThatCannotBeStoredEndsTheImportThereWhileTheScanIsFarAhead)
{
    // The export is scanned ahead of the rows being stored; a failure to store one must
    // still end the import at that row, with the scan's notice ended once.
    QByteArray text = "(AsciiLibrary \"pattern\"\n (Patterns\n";
    for (int i = 0; i < 20000; ++i) {
        // Patterns 0 to 1499 have short names and get the UIDs 1 to 1500; the one at index 1500
        // has 60 characters and can't be stored. More than 18,000 follow it, which gives the scan
        // room to run ahead.
        const QByteArray name = i == 1500 ? QByteArray(60, 'X') : "P" + QByteArray::number(i);
        text += "  (Pattern \"" + name + "\"\n   (Pad 1)\n  )\n";
    }
    text += " )\n)\n";
    const QString exportPath = writeExport(QStringLiteral("long.asc"), text);
    StoredCounter observer;
    try {
        ReadASCIIPatterns(db.catalog(), exportPath, QStringLiteral("long.lib"), &observer);
        FAIL() << "a name longer than its column was stored";
    } catch (const CatalogError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("XXXXXXXX"))) << e.what();
    }
    EXPECT_EQ(observer.started, 1);
    // The end notice has to come although the import fails, or an observer that shows a running
    // scan would not learn that it is over.
    EXPECT_EQ(observer.ended, 1);
    EXPECT_EQ(observer.last, 1500);
    EXPECT_EQ(db.rows(QStringLiteral("select count(*), min(PatternName), max(UID) from Patterns")),
              QStringLiteral("1500\tP0\t1500"));
    // The catalog serves the next import as before.
    EXPECT_EQ(import(samples + QStringLiteral("/patterns/general.asc"), QStringLiteral("x.lib")).rowsStored, 4);
}

TEST_P(PatternImport, ARowTheEngineRefusesKeepsEveryRowBeforeItInTheSameCommitGroup)
{
    // Rows are committed in groups; the engine refusing one of them (here a trigger, on
    // PostgreSQL a refusal that spoils the whole open transaction) must still leave the
    // rows before it, and report no more of them stored than that. The pattern's row and
    // its pads' row reach a server by COPYs of their own: either may be the one refused.
    const struct {
        const char* table;
        const char* column;
        const char* value;  // of the pattern "P1500", the 1501st row
    } refusals[] = {
        {"Patterns", "PatternName", "P1500"},
        {"PatternPads", "PatternUID", "1501"},
    };
    for (const auto& r : refusals) {
        TestCatalog refusing(GetParam());
        refusing.refuseInsert(QLatin1String(r.table), QLatin1String(r.column), QLatin1String(r.value));
        const QString exportPath = writeExport(QStringLiteral("refused.asc"),
                                               "(AsciiLibrary \"pattern\"\n (Name \"Refused\")\n (Patterns\n" +
                                                   numberedPatterns(3000) + " )\n)\n");
        StoredCounter observer;
        try {
            ReadASCIIPatterns(refusing.catalog(), exportPath, QStringLiteral("refused.lib"), &observer);
            ADD_FAILURE() << "the refused row was stored: " << r.table;
        } catch (const CatalogError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("refused by the test"))) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("P1500"))) << e.what();
        }
        EXPECT_EQ(observer.last, 1500) << r.table;
        EXPECT_EQ(refusing.rows(QStringLiteral("select count(*), max(UID) from Patterns")), QStringLiteral("1500\t1500"))
            << r.table;
        // Each kept pattern keeps its pads, the last one's too.
        EXPECT_EQ(refusing.rows(QStringLiteral("select count(*), max(PatternUID) from PatternPads")),
                  QStringLiteral("1500\t1500"))
            << r.table;
        EXPECT_TRUE(storedPads(refusing.catalog(), 1500).has_value()) << r.table;
        // The library's name, written before the rows, stays too.
        EXPECT_EQ(refusing.rows(QStringLiteral("select VelmoraName from PatternFileNames")), QStringLiteral("Refused"));
        // The catalog takes the next import as before, its first row under the UID refused.
        const QString trigger = QStringLiteral("refuse_%1_%2").arg(QLatin1String(r.table), QLatin1String(r.value)).toLower();
        refusing.rowsAsGiven(GetParam() == Engine::SQLite ? QStringLiteral("drop trigger %1").arg(trigger)
                                                          : QStringLiteral("drop trigger %1 on %2").arg(trigger, QLatin1String(r.table)));
        EXPECT_EQ(ReadASCIIPatterns(refusing.catalog(), samples + QStringLiteral("/patterns/general.asc"),
                                    QStringLiteral("x.lib"))
                      .rowsStored,
                  4)
            << r.table;
    }
}

TEST_P(PatternImport, ARefusedRowIsTheFailureReportedWhenTheExportIsCutShortlyAfterIt)
{
    // The export ends inside an element a few rows after the one the engine refuses: the
    // refusal comes first in the export and is what the import reports, with every row
    // before it kept, whether the refused row had reached the engine yet or not.
    db.refuseInsert(QStringLiteral("Patterns"), QStringLiteral("PatternName"), QStringLiteral("P1500"));
    const QString exportPath = writeExport(QStringLiteral("refused-cut.asc"), "(AsciiLibrary \"pattern\"\n (Patterns\n" +
                                                                                  numberedPatterns(1510) +
                                                                                  "  (Pattern \"Cut\"\n   (Pad");
    try {
        ReadASCIIPatterns(db.catalog(), exportPath, QStringLiteral("refused-cut.lib"));
        FAIL() << "the import was reported complete";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("The pattern \"P1500\" cannot be stored: "))) << e.what();
        EXPECT_FALSE(e.message().contains(QStringLiteral("cut short"))) << e.what();
    }
    EXPECT_EQ(db.rows(QStringLiteral("select count(*), max(UID) from Patterns")), QStringLiteral("1500\t1500"));
}

INSTANTIATE_TEST_SUITE_P(Engines, PatternImport, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

} // namespace

namespace {

TEST(PatternImportFaults, AServerThatWentAwayAndCameBackServesTheNextImport)
{
    TestCatalog db(Engine::PostgreSQL);
    const QString exportPath = samples + QStringLiteral("/patterns/general.asc");
    ReadASCIIPatterns(db.catalog(), exportPath, QStringLiteral("/libs/a.lib"));

    // The same catalog object is kept across the stop and the restart, so the last import has to
    // recover through it, without a new one being made.
    velmora::test::PostgresServer::shared().stop();
    try {
        ReadASCIIPatterns(db.catalog(), exportPath, QStringLiteral("/libs/a.lib"));
        FAIL() << "an import without a server raised nothing";
    } catch (const CatalogError& e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    velmora::test::PostgresServer::shared().start();

    const ImportSummary again = ReadASCIIPatterns(db.catalog(), exportPath, QStringLiteral("/libs/a.lib"));
    EXPECT_EQ(again.rowsStored, 4);
    // UIDs 1 to 4 are used again because the repeated import removes the old four patterns first.
    // The import that failed in between left neither extra patterns nor a second library row.
    EXPECT_EQ(db.rows(QStringLiteral("select count(*), min(UID), max(UID) from Patterns")), QStringLiteral("4\t1\t4"));
    EXPECT_EQ(db.count(QStringLiteral("PatternFileNames")), 1);
}

} // namespace

namespace {

using velmora::test::writeSmallPatterns;

class PatternImportAtOnce : public ::testing::TestWithParam<Engine> {};

TEST_P(PatternImportAtOnce, TwoProgramsImportingIntoOneCatalogEachStoreEveryPattern)
{
    // Two programs may import into one catalog at the same time: the window and the
    // command-line tool, or two designers on a team's server. Each pattern takes the next
    // UID and is then inserted under it; another program may take the same UID between.
    TestCatalog db(GetParam());
    QTemporaryDir dir;
    // The alias T leads the tool to this test's catalog. The alias file lies in the temporary
    // folder, which the tool gets as XDG_CONFIG_HOME below, so the user's own configuration folder
    // isn't used.
    db.writeAliasFile(dir.path(), QStringLiteral("T"));
    const QString exportPath = dir.filePath(QStringLiteral("many.asc"));
    ASSERT_TRUE(writeSmallPatterns(exportPath, 8000));
    // The tool imports only a pair of files that exist, as the window's read button does.
    for (const char* library : {"first.lib", "second.lib"}) {
        QFile file(dir.filePath(QLatin1String(library)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    QProcess first, second;
    for (QProcess* tool : {&first, &second}) {
        tool->setProcessEnvironment(env);
        // The tool's error messages go to the test's own error output, where they can explain a
        // failed run; its normal output is discarded.
        tool->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tool->setStandardOutputFile(QProcess::nullDevice());
    }
    // Both programs are started before either is waited for, so that their imports can overlap.
    first.start(QStringLiteral(VELMORA_TOOL), {"--alias", "T", "import-patterns", exportPath, dir.filePath("first.lib")});
    second.start(QStringLiteral(VELMORA_TOOL), {"--alias", "T", "import-patterns", exportPath, dir.filePath("second.lib")});
    for (QProcess* tool : {&first, &second}) {
        ASSERT_TRUE(tool->waitForFinished(300000)) << tool->errorString().toStdString();
        EXPECT_EQ(tool->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool->exitCode(), 0);
    }
    // A lost insert, or a pattern stored under the wrong library, would show as a number other
    // than 8000. The UIDs aren't compared, because how the two programs share them out depends on
    // timing.
    EXPECT_EQ(db.rows(QStringLiteral("select f.FileName, count(*) from Patterns p join PatternFileNames f "
                                     "on f.UID = p.LibraryUID group by f.FileName order by f.FileName")),
              QStringLiteral("%1\t8000\n%2\t8000").arg(dir.filePath("first.lib"), dir.filePath("second.lib")));
    // Each program reads the pages the other wrote into the shared log.
    if (GetParam() == Engine::SQLite) {
        EXPECT_EQ(db.rowsAsGiven(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    }
}

TEST(PatternImportSQLite, TheImportedRowsAreInTheCatalogFileOnceTheImportEnds)
{
    // Pages still in the write-ahead log are read more slowly by every search that follows.
    TestCatalog db(Engine::SQLite);
    QTemporaryDir dir;
    const QString exportPath = dir.filePath(QStringLiteral("some.asc"));
    ASSERT_TRUE(writeSmallPatterns(exportPath, 1000));
    // Measures the database file alone; the write-ahead log is a separate file beside it. The
    // catalog object lives through both measurements, so the growth can't come from closing it.
    // The limit below is 40 pages of 1 KiB, somewhat under the fifty expected, and a new QFileInfo
    // is made there because one object may return a size it has cached.
    const qint64 before = QFileInfo(db.settings().database).size();
    EXPECT_EQ(ReadASCIIPatterns(db.catalog(), exportPath, QStringLiteral("/libs/some.lib")).rowsStored, 1000);
    // A thousand rows in three b-trees fill some fifty pages of 1 KiB.
    EXPECT_GT(QFileInfo(db.settings().database).size(), before + 40 * 1024) << "the catalog file did not grow";
}

INSTANTIATE_TEST_SUITE_P(Engines, PatternImportAtOnce, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

} // namespace
