/*
 * Checks the record an import leaves in the catalog's ImportRecords table, and the change counts
 * reported beside it, on both SQLite and PostgreSQL. A test typically writes a small export into
 * its temporary folder, imports it in this process or through the command line tool, then reads
 * the record back and compares it with the import's summary, the stored rows or the tool's output.
 * Observers and second connections let some tests look at the catalog in the middle of an import.
 * Several tests expect their first library to get UID 1, so they need a catalog that starts
 * without libraries.
 */
#include "catalog/CatalogError.h"
#include "catalog/ChangeStamp.h"
#include "catalog/ImportRecord.h"
#include "import/ComponentImport.h"
#include "import/ImportObserver.h"
#include "import/LibraryRow.h"
#include "import/PatternImport.h"
#include "import/RecordedImport.h"
#include "tests/support/LibraryExports.h"
#include "tests/support/TestCatalog.h"
#include "tests/support/ToolRun.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <new>
#include <optional>

using namespace velmora;
using velmora::test::TestCatalog;

namespace {

// The build must define VELMORA_SAMPLES_DIR as a quoted string, since QStringLiteral accepts
// nothing but a literal.
const QString samples = QStringLiteral(VELMORA_SAMPLES_DIR);

using velmora::test::C;
using velmora::test::componentExport;
using velmora::test::P;
using velmora::test::patternExport;

// The fixture is built anew for each test and engine, so libraries and files of one test do not
// reach another through these members. Tests lean on this when they look for library UID 1 or
// expect exactly one row in ImportRecords.
class ImportRecords : public ::testing::TestWithParam<Engine> {
protected:
    TestCatalog db{GetParam()};
    QTemporaryDir dir;

    // Writes the bytes under the test's temporary folder and returns the full path. An existing
    // file is truncated, which is how later steps replace an export. The name may hold a
    // subfolder, but QFile does not create it, so the caller must make it first. The file is
    // closed when the function returns, so an import started afterwards finds all the bytes.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so works only in
        // functions returning void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Finds a record by kind and library UID together. The UID alone is not enough: a pattern
    // library and a component library can both be number 1, as the out-of-memory test shows. The
    // record is read from the catalog at each call, so a test that changes the table must call
    // this again to see the effect.
    ImportRecord recordOf(const char* kind, int libraryUID)
    {
        for (const ImportRecord& r : readImportRecords(db.catalog()))
            if (r.kind == QLatin1String(kind) && r.libraryUID == libraryUID)
                return r;
        // A missing record marks the test as failed but lets it run on with a default record, so
        // the expectations that follow may fail as well. This first message is then the one to
        // read.
        ADD_FAILURE() << "no record of " << kind << " library " << libraryUID;
        return {};
    }
};

TEST_P(ImportRecords, ACompleteImportRecordsItsExportItsRowsAndItsChanges)
{
    const QString exportPath = samples + QStringLiteral("/patterns/general.asc");
    const ImportSummary first = ReadASCIIPatterns(db.catalog(), exportPath, QStringLiteral("/libs/general.lib"));
    ImportRecord r = recordOf(patternKind, first.libraryUID);
    EXPECT_EQ(r.outcome, ImportOutcome::Complete);
    EXPECT_EQ(r.exportPath, exportPath);
    EXPECT_EQ(r.exportSize, QFileInfo(exportPath).size());
    QFile file(exportPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The hash is stored as lower-case hexadecimal text of the 256-bit BLAKE2b digest, so it is 64
    // characters long. Another algorithm or spelling in the import would break this comparison.
    EXPECT_EQ(r.exportHash, QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Blake2b_256).toHex()));
    EXPECT_EQ(r.rowsStored, 4);
    EXPECT_TRUE(r.hasChanges);
    // The four counts stand in the order added, removed, changed, unchanged. The library is new
    // here, so the 4 stored patterns all count as added; the second import of the same export
    // below turns this into 0, 0, 0, 4.
    EXPECT_EQ(r.changes, (ChangeCounts{4, 0, 0, 0}));
    EXPECT_FALSE(r.startedAt.isEmpty());
    // Both times are text, so this compares strings. It holds as a test of order only while the
    // stored form sorts the way time runs, with the largest unit first and fixed widths.
    EXPECT_LE(r.startedAt, r.endedAt);
    EXPECT_TRUE(r.message.isEmpty());

    // The record keeps the last import only.
    ReadASCIIPatterns(db.catalog(), exportPath, QStringLiteral("/libs/general.lib"));
    r = recordOf(patternKind, first.libraryUID);
    EXPECT_EQ(r.changes, (ChangeCounts{0, 0, 0, 4}));
    EXPECT_EQ(db.count(QStringLiteral("ImportRecords")), 1);

    const ImportSummary components = ReadASCIIComponents(db.catalog(), samples + QStringLiteral("/components/analog.asc"),
                                                         QStringLiteral("/libs/analog.eli"));
    r = recordOf(componentKind, components.libraryUID);
    EXPECT_EQ(r.outcome, ImportOutcome::Complete);
    EXPECT_EQ(r.rowsStored, components.rowsStored);
    // This is the library's first import, so the number added must equal the number of rows
    // stored.
    EXPECT_EQ(r.changes.added, components.rowsStored);
}

TEST_P(ImportRecords, AFailedImportRecordsItsMessageAndTheRowsStoredBeforeIt)
{
    // Sixty characters are more than the catalog accepts for a pattern name. The export puts two
    // good patterns before this one, so the import has stored 2 rows when it is refused.
    const QByteArray longName(60, 'X');
    const QString exportPath = writeFile(QStringLiteral("long.asc"),
                                         "(L\n (P\n  (Pattern \"A\")\n  (Pattern \"B\")\n  (Pattern \"" + longName + "\")\n )\n)\n");
    EXPECT_THROW(ReadASCIIPatterns(db.catalog(), exportPath, QStringLiteral("/libs/long.lib")), CatalogError);
    // The import threw, so there is no summary to take the UID from. The library is the first one
    // in this catalog, hence 1.
    const ImportRecord r = recordOf(patternKind, 1);
    EXPECT_EQ(r.outcome, ImportOutcome::Failed);
    EXPECT_TRUE(r.message.contains(QLatin1String("cannot be stored"))) << r.message.toStdString();
    EXPECT_EQ(r.rowsStored, 2);
    // A failed import gives no change counts. Readers must look at hasChanges before they use the
    // counts, or they would take an unfinished import for one that changed nothing.
    EXPECT_FALSE(r.hasChanges);
    EXPECT_FALSE(r.endedAt.isEmpty());

    // A missing export is refused before anything changes: no library row, no record.
    EXPECT_THROW(ReadASCIIPatterns(db.catalog(), dir.filePath(QStringLiteral("gone.asc")), QStringLiteral("/libs/gone.lib")),
                 Error);
    // The one record and the one library row both belong to the long-name import above. That also
    // shows that a failed import keeps its library row, while one whose export cannot be found
    // adds none.
    EXPECT_EQ(readImportRecords(db.catalog()).size(), 1u);
    EXPECT_EQ(db.count(QStringLiteral("PatternFileNames")), 1);
}

// PostgreSQL's text holds no NUL: a message quoting one was refused, and the record stayed
// "running".
TEST_P(ImportRecords, AFailureMessageHoldingANulIsRecordedWithTheByteShown)
{
    // 30 + 1 + 29 gives 60 bytes, the same length that is refused in the test above, with the NUL
    // in the middle so that the error message quotes it.
    const QByteArray longName = QByteArray(30, 'X') + QByteArray(1, '\0') + QByteArray(29, 'Y');
    const QString exportPath =
        writeFile(QStringLiteral("nul.asc"), "(L\n (P\n  (Pattern \"A\")\n  (Pattern \"" + longName + "\")\n )\n)\n");
    QString thrown;
    try {
        ReadASCIIPatterns(db.catalog(), exportPath, QStringLiteral("/libs/nul.lib"));
        ADD_FAILURE() << "no error";
    } catch (const CatalogError& e) {
        thrown = e.message();
    }
    // Guards the test itself: if the message stopped quoting the NUL, the comparison below would
    // pass without having tried the replacement.
    ASSERT_TRUE(thrown.contains(QChar(0))) << "the message no longer quotes the byte: " << thrown.toStdString();
    const ImportRecord r = recordOf(patternKind, 1);
    // Compares the outcome's name instead of the enum value, so that a failure prints a readable
    // word such as "running".
    EXPECT_EQ(outcomeName(r.outcome), QStringLiteral("failed")) << r.message.toStdString();
    EXPECT_EQ(r.rowsStored, 1);
    QString shown = thrown;
    // U+2400 is the visible symbol for NUL. The thrown message keeps the real byte and the
    // recorded one shows the symbol, so the two must match after this one replacement and differ
    // in nothing else.
    shown.replace(QChar(0), QChar(0x2400));
    EXPECT_EQ(r.message, shown);
}

TEST_P(ImportRecords, TheRecordsHashIsOfEveryByteOfTheExport)
{
    // The hash comes from the bytes the reader reads. Bytes past an end-of-file mark, a
    // line longer than the reader's block, and an import that stops early must not
    // change what it covers.
    const QByteArray twoPatterns = velmora::test::patternExport({{"A", 1}, {"B", 2}});
    // 3 << 20 is 3,145,728 blanks between the name and its closing bracket, so a single line runs
    // past 3 MiB.
    const QByteArray longLine = "(AsciiLibrary \"pattern\"\n (Patterns\n  (Pattern \"L\"" + QByteArray(3 << 20, ' ') +
                                ")\n )\n)\n";
    const QByteArray refused = velmora::test::patternExport({{"A", 1}, {"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", 1}});
    const QByteArray components = velmora::test::componentExport({{"R1", "A", ""}, {"R2", "", ""}});
    // In three of the cases 2 MiB of filler follows the point where the parser can stop, at the
    // 0x1a mark or at the refused name. A hash taken only over what was parsed would miss that
    // tail.
    const struct {
        const char* name;
        bool patterns;
        QByteArray bytes;
        bool fails;
    } cases[] = {
        {"after-mark.asc", true, twoPatterns + "\x1a(Pattern \"C\")\n" + QByteArray(2 << 20, 'z'), false},
        {"long-line.asc", true, longLine, false},
        {"refused.asc", true, refused + QByteArray(2 << 20, ' '), true},
        {"components-after-mark.asc", false, components + "\x1a" + QByteArray(2 << 20, 'z'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString exportPath = writeFile(QLatin1String(c.name), c.bytes);
        const QString library = QStringLiteral("/libs/") + QLatin1String(c.name);
        int uid = 0;
        try {
            uid = (c.patterns ? ReadASCIIPatterns(db.catalog(), exportPath, library)
                              : ReadASCIIComponents(db.catalog(), exportPath, library))
                      .libraryUID;
            EXPECT_FALSE(c.fails);
        } catch (const CatalogError&) {
            EXPECT_TRUE(c.fails);
            // A refused import throws and returns no summary, so the UID is looked up by the
            // library's name. This works because the library row outlives the failure. Without a
            // row the text would turn into 0 and recordOf would report the missing record.
            uid = db.rows(QStringLiteral("select UID from PatternFileNames where FileName = '%1'").arg(library)).toInt();
        }
        const ImportRecord r = recordOf(c.patterns ? patternKind : componentKind, uid);
        EXPECT_EQ(r.outcome, c.fails ? ImportOutcome::Failed : ImportOutcome::Complete);
        // The expected hash is taken from the bytes in memory, not from the import's own reading
        // of the file, so the two sides are computed independently.
        EXPECT_EQ(r.exportHash,
                  QString::fromLatin1(QCryptographicHash::hash(c.bytes, QCryptographicHash::Blake2b_256).toHex()));
    }
}

// Memory runs out as soon as the import tells of rows stored (rows are told in groups,
// once their commit is made, so the first telling may already count all of them).
class MemoryRunsOut : public ImportObserver {
public:
    void rowStored(int count) override
    {
        // At least 1, not exactly 1: the exports used here hold three elements, and a first
        // telling of 3 would slip past a test for equality.
        if (count >= 1)
            throw std::bad_alloc();
    }
};

TEST_P(ImportRecords, AnImportThatRunsOutOfMemoryIsRecordedAsFailed)
{
    // The program goes on after it: a record left "running" would stay so while it runs.
    const QString patterns = writeFile(QStringLiteral("p.asc"), "(L\n (P\n  (Pattern \"A\")\n  (Pattern \"B\")\n  (Pattern \"C\")\n )\n)\n");
    const QString components = writeFile(
        QStringLiteral("c.asc"), "(L\n (C\n  (Component \"U1\")\n  (Component \"U2\")\n  (Component \"U3\")\n )\n)\n");
    // The two kinds have import functions of their own, so both must be shown to record the
    // failure. Each kind gets its first library here, which is why both are looked up under UID 1.
    for (const bool pattern : {true, false}) {
        MemoryRunsOut observer;
        // The observer throws std::bad_alloc, but the handler takes only Error. The import
        // therefore has to record the failure and then pass it on as an Error with a message; a
        // bare std::bad_alloc would escape and fail the test.
        try {
            if (pattern)
                ReadASCIIPatterns(db.catalog(), patterns, QStringLiteral("/libs/p.lib"), &observer);
            else
                ReadASCIIComponents(db.catalog(), components, QStringLiteral("/libs/c.eli"), &observer);
            ADD_FAILURE() << "the import ended as if complete";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("not enough memory"))) << e.what();
        }
        const ImportRecord r = recordOf(pattern ? patternKind : componentKind, 1);
        EXPECT_EQ(r.outcome, ImportOutcome::Failed) << pattern;
        EXPECT_TRUE(r.message.contains(QStringLiteral("not enough memory"))) << r.message.toStdString();
        EXPECT_FALSE(r.endedAt.isEmpty()) << pattern;
    }
}

TEST_P(ImportRecords, AKilledImportIsRunningWhileItRunsAndIncompleteOnceKilled)
{
    db.writeAliasFile(dir.path(), QStringLiteral("T"));
    QByteArray text = "(L\n (P\n";
    // The 400,000 patterns are there to make the import last: it must still be running when the
    // polling below notices the first 100 rows.
    for (int i = 0; i < 400000; ++i)
        text += "  (Pattern \"P" + QByteArray::number(i) + "\"\n   (Pad 1)\n  )\n";
    const QString exportPath = writeFile(QStringLiteral("big.asc"), text + " )\n)\n");

    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The alias file was written into this folder, and the tool gets the folder as its
    // configuration home. That is how alias T leads the separate process to the same catalog this
    // test reads.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    tool.setProcessEnvironment(env);
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.start(QStringLiteral(VELMORA_TOOL),
               {"--alias", "T", "import-patterns", exportPath, writeFile(QStringLiteral("big.lib"), "library")});
    ASSERT_TRUE(tool.waitForStarted());

    // Killed as soon as it has stored rows: far from its end.
    QElapsedTimer waited;
    waited.start();
    // Rows become visible to this connection as the tool commits them, so the wait also relies on
    // the import committing along the way. After 60 s the loop gives up instead of hanging.
    while (db.count(QStringLiteral("Patterns")) < 100 && waited.elapsed() < 60000)
        QThread::msleep(20);
    ASSERT_EQ(tool.state(), QProcess::Running) << "the import ended before it could be killed";
    // Read before the kill, while the process still exists. Afterwards the same record must give
    // Incomplete, though the killed tool had no chance to write anything more.
    EXPECT_EQ(recordOf(patternKind, 1).outcome, ImportOutcome::Running);
    tool.kill();
    ASSERT_TRUE(tool.waitForFinished());

    const ImportRecord r = recordOf(patternKind, 1);
    EXPECT_EQ(r.outcome, ImportOutcome::Incomplete);
    // An end time is written by the import itself, so its absence tells a killed import from a
    // failed one, which does have an end time.
    EXPECT_TRUE(r.endedAt.isEmpty());
    EXPECT_LT(db.count(QStringLiteral("Patterns")), 400000);
}

// While an import runs, its record says every few seconds how many rows it has stored, so
// that the record of one that is killed says how far it got. A component import commits
// before it lets events through, every tenth component: the observer holds it up a tenth
// of a second there until the record, read on a connection of its own, shows rows.
TEST_P(ImportRecords, ARunningImportWritesHowManyRowsItHasStored)
{
    constexpr int components = 2000;
    QByteArray text = "(AsciiLibrary \"component\"\n (Components\n";
    for (int i = 0; i < components; ++i)
        text += "  (Component\n   (Part \"U" + QByteArray::number(i) + "\")\n  )\n";
    const QString exportPath = writeFile(QStringLiteral("parts.asc"), text + " )\n)\n");

    // Keeps the first record that shows progress, together with the count told in that same call.
    // Once it has one, or 30 s after it was built, it stops delaying so that the import can finish
    // at full speed.
    class Watching final : public ImportObserver {
    public:
        // The second connection sees only what the import has committed. Reading through the
        // importing connection could show progress that other programs cannot see yet. The
        // observer owns this connection, so it closes with it.
        explicit Watching(TestCatalog& db) : other_(db.connectAgain()) { held_.start(); }
        bool letsEventsThrough() const override { return true; }
        void rowStored(int count) override
        {
            if (seen_ || held_.elapsed() > 30000)
                return;
            // The catalog holds a single library in this test, so any record with rows is the one
            // being written.
            for (const ImportRecord& r : readImportRecords(*other_))
                if (r.rowsStored > 0) {
                    seen_ = r;
                    storedThen_ = count;
                    return;
                }
            QThread::msleep(100);
        }
        std::optional<ImportRecord> seen_;
        int storedThen_ = 0;

    private:
        std::unique_ptr<Catalog> other_;
        QElapsedTimer held_;
    } watching(db);
    ReadASCIIComponents(db.catalog(), exportPath, QStringLiteral("/libs/parts.eli"), &watching);
    ASSERT_TRUE(watching.seen_.has_value()) << "no progress in the record within 30 s";
    EXPECT_EQ(watching.seen_->outcome, ImportOutcome::Running);
    EXPECT_GT(watching.seen_->rowsStored, 0);
    // The record is written from time to time, so it may lag behind the count told in the same
    // call, but it must not claim rows that were not yet stored.
    EXPECT_LE(watching.seen_->rowsStored, watching.storedThen_);
    // Fewer than all 2000 shows that the figure was written during the import and not by its last
    // step.
    EXPECT_LT(watching.seen_->rowsStored, components);
    EXPECT_EQ(recordOf(componentKind, 1).rowsStored, components);
}

// A re-import empties its library in a commit of its own before it stores the rows again.
// A search page shown again at that moment, or a count taken across it, must see a change,
// though the library holds none of the largest UIDs. The import is held at that commit:
// `beforeEmptying` runs in its transaction, and the rows are stored after it.
TEST_P(ImportRecords, TheChangeStampChangesWhenAnImportEmptiesItsLibrary)
{
    // Both kinds go through the same steps, since each has its own row table and LibraryKind. The
    // function pointer's four parameters match both readers, so the calls below must pass the
    // observer explicitly, here as null.
    const struct {
        const char* name;
        const LibraryKind& kind;
        const char* rowTable;
        QByteArray exportText;
        ImportSummary (*import)(Catalog&, const QString&, const QString&, ImportObserver*);
    } cases[] = {
        {"patterns", patternLibrary, "Patterns", patternExport({{"A", 1}, {"B", 2}}), ReadASCIIPatterns},
        {"components", componentLibrary, "Components", componentExport({{"U1", "", ""}, {"U2", "", ""}}),
         ReadASCIIComponents},
    };
    // Stamps and counts are read on this second connection, which sees committed work only. That
    // is what makes the state before the emptying commit and the state after it two different
    // views.
    const std::unique_ptr<Catalog> other = db.connectAgain();
    // Returns the rows the library holds as the second connection sees them, or -1 if the query
    // gave no row, so that a failed query is not mistaken for an empty library.
    const auto rowsHeld = [&](const char* table, int libraryUID) {
        QSqlQuery q(other->database());
        EXPECT_TRUE(q.exec(QStringLiteral("select count(*) from %1 where LibraryUID = %2")
                               .arg(QLatin1String(table))
                               .arg(libraryUID)))
            << q.lastError().text().toStdString();
        return q.next() ? q.value(0).toInt() : -1;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString exportPath = writeFile(QLatin1String(c.name) + QStringLiteral(".asc"), c.exportText);
        const QString library = QStringLiteral("/libs/emptied-%1").arg(QLatin1String(c.name));
        // First fills the library with 2 rows. The import after it gives another library larger
        // UIDs, so emptying this one leaves the table's largest UID as it was. A stamp built on
        // the largest UID alone would stay the same and fail the test.
        c.import(db.catalog(), exportPath, library, nullptr);
        // Imported later, so that it holds the largest UIDs.
        c.import(db.catalog(), exportPath, QStringLiteral("/libs/later-%1").arg(QLatin1String(c.name)), nullptr);

        std::optional<QString> before, after;
        int heldBefore = -1, heldAfter = -1;
        // Calls the shared import frame directly, with two callbacks in place of a reader. The
        // first runs before the emptying is committed, so the other connection still counts 2
        // rows; the second runs after the commit and counts 0. It returns 0 because it stores no
        // rows.
        recordedImport(
            db.catalog(), c.kind, exportPath, library, nullptr,
            [&](int uid) {
                before = catalogChangeStamp(*other);
                heldBefore = rowsHeld(c.rowTable, uid);
            },
            [&](LibraryRow& emptied, ImportObserver*, ExportContentHash&) {
                after = catalogChangeStamp(*other);
                heldAfter = rowsHeld(c.rowTable, emptied.uid());
                return 0;
            });
        EXPECT_EQ(heldBefore, 2);
        EXPECT_EQ(heldAfter, 0) << "the stamp was read after the emptying commit";
        // Checked before the comparison, because reading an optional that holds nothing is
        // undefined behaviour. Both are set only if both callbacks ran.
        ASSERT_TRUE(before && after);
        EXPECT_NE(*before, *after);
    }
}

// A record left "running" is the truth while its program lives: on this machine its
// process tells, from another machine its last sign of life within two minutes.
TEST_P(ImportRecords, ARunningRecordIsRunningOnlyWhileItsProgramLives)
{
    ReadASCIIPatterns(db.catalog(), samples + QStringLiteral("/patterns/general.asc"), QStringLiteral("/libs/general.lib"));
    QProcess gone;
    gone.start(QStringLiteral("true"));
    ASSERT_TRUE(gone.waitForFinished());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A living process on this machine counts as running even when last heard from an hour ago, so
    // the process outweighs the time. Process 1 on the other host would normally be found alive on
    // this machine too; the silent case therefore fails if a foreign process number is looked up
    // here.
    const struct {
        const char* name;
        QString host;
        qint64 processID;
        QDateTime heardAt;
        ImportOutcome outcome;
    } cases[] = {
        {"ThisMachineAlive", QSysInfo::machineHostName(), QCoreApplication::applicationPid(), now.addSecs(-3600),
         ImportOutcome::Running},
        {"ThisMachineGone", QSysInfo::machineHostName(), gone.processId(), now, ImportOutcome::Incomplete},
        {"AnotherMachineHeardFromNow", QStringLiteral("elsewhere.example"), 1, now, ImportOutcome::Running},
        {"AnotherMachineSilentForAnHour", QStringLiteral("elsewhere.example"), 1, now.addSecs(-3600),
         ImportOutcome::Incomplete},
    };
    for (const auto& c : cases) {
        QSqlQuery q(db.catalog().database());
        // The one record made above is rewritten for each case. The stored word is 'running' in
        // all of them, yet some must read back as Incomplete: the outcome is worked out when the
        // record is read, from host, process and last sign of life.
        ASSERT_TRUE(q.prepare(QStringLiteral("update ImportRecords set Outcome = 'running', EndedAt = null, Host = ?, "
                                             "ProcessID = ?, UpdatedAt = ? where Kind = 'patterns' and LibraryUID = 1")));
        q.addBindValue(c.host);
        q.addBindValue(c.processID);
        // recordTime puts the time into the text form that records use, so the reader can work out
        // the age.
        q.addBindValue(recordTime(c.heardAt));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        EXPECT_EQ(recordOf(patternKind, 1).outcome, c.outcome) << c.name;
    }
}

TEST_P(ImportRecords, ACatalogMadeWithoutTheRecordGainsItOnOpeningAndKeepsItsRows)
{
    ReadASCIIPatterns(db.catalog(), samples + QStringLiteral("/patterns/general.asc"), QStringLiteral("/libs/general.lib"));
    {
        // Dropped through a connection of its own: the catalog's kept statements hold the table.
        auto old = db.connectAgain();
        QSqlQuery drop(old->database());
        ASSERT_TRUE(drop.exec(QStringLiteral("drop table ImportRecords")));
    }
    // Taken after the table was dropped and before the catalog is reopened, so a difference later
    // on can only come from the opening. The order by keeps the text comparable.
    const QString before = db.rows(QStringLiteral("select UID, LibraryUID, PatternName, Hash from Patterns order by UID"));

    auto reopened = db.connectAgain();
    QSqlQuery probe(reopened->database());
    EXPECT_TRUE(probe.exec(QStringLiteral("select count(*) from ImportRecords"))) << "the table was not added";
    // Ends the probe's result before the import starts on the same connection; an open select
    // could otherwise hold its read of the table in the way of the writes.
    probe.finish();
    EXPECT_EQ(db.rows(QStringLiteral("select UID, LibraryUID, PatternName, Hash from Patterns order by UID")), before);
    ReadASCIIPatterns(*reopened, samples + QStringLiteral("/patterns/general.asc"), QStringLiteral("/libs/general.lib"));
    EXPECT_EQ(db.count(QStringLiteral("ImportRecords")), 1);
}

// The change report of a re-import, element by element of the same name.
struct ReimportCase {
    // An initializer_list does not own its elements. The lists here stay valid because they are
    // initialised in place in a table of static duration, and their arrays live as long as it
    // does. A case filled by assignment from a temporary list would be left dangling.
    const char* name;
    std::initializer_list<P> before;
    std::initializer_list<P> after;
    ChangeCounts changes;
};

// Added, changed and unchanged add up to the size of the second export; removed, changed and
// unchanged to that of the first. Elements of one name pair up in order: A1, A2, A1 against A1,
// A2, A2 gives two equal pairs and one changed, so {0, 0, 1, 2}. A rename has no pair and counts
// as one removed and one added.
const ReimportCase reimportCases[] = {
    {"Unchanged", {{"A", 1}, {"B", 2}}, {{"A", 1}, {"B", 2}}, {0, 0, 0, 2}},
    {"OneChanged", {{"A", 1}, {"B", 2}}, {{"A", 1}, {"B", 3}}, {0, 0, 1, 1}},
    {"OneRenamed", {{"A", 1}, {"B", 2}}, {{"A", 1}, {"C", 2}}, {1, 1, 0, 1}},
    {"DuplicatesPairUpInOrder", {{"A", 1}, {"A", 2}, {"A", 1}}, {{"A", 1}, {"A", 2}, {"A", 2}}, {0, 0, 1, 2}},
    {"ADuplicateGone", {{"A", 1}, {"A", 2}}, {{"A", 1}}, {0, 1, 0, 1}},
    {"ADuplicateMore", {{"A", 1}}, {{"A", 1}, {"A", 1}}, {1, 0, 0, 1}},
    {"AnEmptyExport", {{"A", 1}, {"B", 2}}, {}, {0, 2, 0, 0}},
    {"AnotherLibrarysExport", {{"A", 1}, {"B", 2}, {"C", 1}}, {{"X", 1}, {"Y", 1}}, {2, 3, 0, 0}},
};

TEST_P(ImportRecords, ReimportsReportWhatChanged)
{
    for (const ReimportCase& c : reimportCases) {
        // Each case has a library of its own, named after it, so the cases can share one catalog
        // without counting each other's rows.
        const QString library = QStringLiteral("/libs/%1.lib").arg(QLatin1String(c.name));
        const QString first = writeFile(QLatin1String(c.name) + QStringLiteral("-1.asc"), patternExport(c.before));
        const QString second = writeFile(QLatin1String(c.name) + QStringLiteral("-2.asc"), patternExport(c.after));
        const ImportSummary initial = ReadASCIIPatterns(db.catalog(), first, library);
        EXPECT_EQ(initial.changes, (ChangeCounts{int(c.before.size()), 0, 0, 0})) << c.name << ": a first import adds all";
        const ImportSummary again = ReadASCIIPatterns(db.catalog(), second, library);
        EXPECT_EQ(again.changes, c.changes) << c.name << ": " << describeChanges(again.changes).toStdString();
        // The caller's summary and the stored record must give the same counts.
        EXPECT_EQ(recordOf(patternKind, again.libraryUID).changes, c.changes) << c.name;
    }
}

TEST_P(ImportRecords, TheToolsImportLineEndsWithTheChanges)
{
    db.writeAliasFile(dir.path(), QStringLiteral("T"));
    const QString first = writeFile(QStringLiteral("1.asc"), patternExport({{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}}));
    const QString second = writeFile(QStringLiteral("2.asc"), patternExport({{"A", 1}, {"B", 2}, {"C", 1}, {"E", 1}}));
    const QString library = writeFile(QStringLiteral("x.lib"), "library");
    // Runs the tool on the same library with the export given, so the second run is a re-import of
    // the first.
    const auto run = [&](const QString& exportPath) {
        return velmora::test::runTool(QStringLiteral(VELMORA_TOOL), dir.path(),
                                      {"--alias", "T", "import-patterns", exportPath, library});
    };
    velmora::test::ToolRun r = run(first);
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_EQ(r.lines, QStringList{QStringLiteral("stored 4 patterns for library %1 (UID 1): 4 added, 0 removed, 0 changed, 0 unchanged").arg(library)});
    // Of the second export, A and C are the same, B has other content, E is new and D is gone: 1
    // added, 1 removed, 1 changed and 2 unchanged.
    r = run(second);
    EXPECT_EQ(r.lines, QStringList{QStringLiteral("stored 4 patterns for library %1 (UID 1): 1 added, 1 removed, 1 changed, 2 unchanged").arg(library)});

    // A directory import gives each library's line and the totals.
    QDir().mkpath(dir.filePath(QStringLiteral("d")));
    QFile::copy(first, dir.filePath(QStringLiteral("d/a.asc")));
    QFile::copy(second, dir.filePath(QStringLiteral("d/b.asc")));
    for (const char* name : {"d/a.lib", "d/b.lib"})
        writeFile(QLatin1String(name), "library");
    r = velmora::test::runTool(QStringLiteral(VELMORA_TOOL), dir.path(),
                               {"--alias", "T", "import-dir", "patterns", dir.filePath(QStringLiteral("d"))});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    ASSERT_FALSE(r.lines.isEmpty());
    // d/a.lib and d/b.lib are libraries the catalog has not met, whatever x.lib holds. Both
    // imports are first ones, and 4 + 4 patterns count as added.
    EXPECT_EQ(r.lines.back(), QStringLiteral("imported 2 libraries, passed over 0 without an export: 8 added, 0 removed, 0 changed, 0 unchanged"));
}

// A cut export ends the tool's directory import at that library, unless --keep-going
// asks it to go on; then it ends with the list of what failed and exit status 1.
TEST_P(ImportRecords, KeepGoingImportsTheLibrariesAfterAFailureAndListsIt)
{
    db.writeAliasFile(dir.path(), QStringLiteral("T"));
    // Needed before writeFile is given names under d/, because opening a file does not create its
    // folder.
    QDir().mkpath(dir.filePath(QStringLiteral("d")));
    for (const char* name : {"a", "b", "c"}) {
        writeFile(QStringLiteral("d/%1.lib").arg(QLatin1String(name)), "library");
        // b's export breaks off inside a quoted name, between two good exports. The test relies on
        // the walk going in name order, so that a is done before the failure and c comes after it.
        writeFile(QStringLiteral("d/%1.asc").arg(QLatin1String(name)),
                  QLatin1String(name) == QLatin1String("b") ? QByteArray("(L\n (P\n  (Pattern \"cut")
                                                            : patternExport({{"A", 1}, {"B", 1}}));
    }
    const QString folder = dir.filePath(QStringLiteral("d"));
    velmora::test::ToolRun r =
        velmora::test::runTool(QStringLiteral(VELMORA_TOOL), dir.path(), {"--alias", "T", "import-dir", "patterns", folder});
    EXPECT_EQ(r.exitCode, 1);
    // Two rows are a's A and B. The figure also shows that the cut export left no pattern behind.
    EXPECT_EQ(db.count(QStringLiteral("Patterns")), 2) << "a only: the walk ended at b";

    r = velmora::test::runTool(QStringLiteral(VELMORA_TOOL), dir.path(),
                               {"--alias", "T", "import-dir", "--keep-going", "patterns", folder});
    EXPECT_EQ(r.exitCode, 1) << r.errors.toStdString();
    // a is imported anew and keeps 2 rows, since a re-import replaces them; c adds the other 2.
    EXPECT_EQ(db.count(QStringLiteral("Patterns")), 4) << "a again and c";
    ASSERT_FALSE(r.lines.isEmpty());
    EXPECT_TRUE(r.lines.back().startsWith(QStringLiteral("imported 2 libraries, passed over 0 without an export:")))
        << r.lines.back().toStdString();
    // The last line break would otherwise give an empty last entry and throw off the count of
    // lines.
    const QStringList errors = r.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // ASSERT, because the entries are indexed below. The three lines are the failure reported as
    // it happens, the heading with the count, and one line for the failed library.
    ASSERT_EQ(errors.size(), 3) << r.errors.toStdString();
    const QString b = folder + QStringLiteral("/b.lib");
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("velmora-catalog: import-dir: ") + b + QStringLiteral(" failed: ")))
        << errors[0].toStdString();
    EXPECT_EQ(errors[1], QStringLiteral("velmora-catalog: import-dir: 1 of the libraries failed:"));
    EXPECT_TRUE(errors[2].startsWith(QStringLiteral("  ") + b + QStringLiteral(": "))) << errors[2].toStdString();
}

TEST_P(ImportRecords, ADirectoryImportOfChangedExportsOnlyPassesOverTheUnchanged)
{
    db.writeAliasFile(dir.path(), QStringLiteral("T"));
    QDir().mkpath(dir.filePath(QStringLiteral("d")));
    // Each library stands for one state at the second run: a stays untouched, while the others get
    // a changed export, a changed file time or an altered record.
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) {
        writeFile(QStringLiteral("d/%1.lib").arg(QLatin1String(name)), "library");
        writeFile(QStringLiteral("d/%1.asc").arg(QLatin1String(name)), patternExport({{"A", 1}, {"B", 1}}));
    }
    // Runs the same directory import with or without --changed-only, so that the runs differ in
    // that option alone.
    const auto importDir = [&](bool changedOnly) {
        QStringList args{"--alias", "T", "import-dir"};
        if (changedOnly)
            args << "--changed-only";
        return velmora::test::runTool(QStringLiteral(VELMORA_TOOL), dir.path(), args + QStringList{"patterns", dir.filePath(QStringLiteral("d"))});
    };
    velmora::test::ToolRun r = importDir(true);
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_EQ(r.lines.back(), QStringLiteral("imported 7 libraries, passed over 0 without an export and 0 unchanged: "
                                             "14 added, 0 removed, 0 changed, 0 unchanged"));

    // Another content of the same size and time: the hash tells. The same content with
    // another time is read again. A failed last import, one left running by a program that
    // is gone and a library without a record are imported again; so is a grown export.
    const QString b = dir.filePath(QStringLiteral("d/b.asc"));
    // Read before the file is rewritten, so that it can be put back afterwards. With one letter of
    // a name exchanged, the size stays the same too, and the hash is left as the only difference.
    const QDateTime time = QFileInfo(b).lastModified();
    writeFile(QStringLiteral("d/b.asc"), patternExport({{"A", 1}, {"C", 1}}));
    {
        QFile file(b);
        // setFileTime needs an open file. ReadWrite opens it without truncating it, which
        // WriteOnly alone would do.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    writeFile(QStringLiteral("d/c.asc"), patternExport({{"A", 1}, {"B", 1}, {"D", 1}}));
    {
        const QString f = dir.filePath(QStringLiteral("d/f.asc"));
        // A minute back is far more than the coarseness of file times, so the new time surely
        // differs from the recorded one. The content stays the same.
        const QDateTime earlier = QFileInfo(f).lastModified().addSecs(-60);
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(earlier, QFileDevice::FileModificationTime));
    }
    QProcess gone;
    gone.start(QStringLiteral("true"));
    ASSERT_TRUE(gone.waitForFinished());
    const QString leftRunning = QStringLiteral("update ImportRecords set Outcome = 'running', EndedAt = null, Host = '%1', "
                                               "ProcessID = %2 where LibraryUID = ")
                                    .arg(QSysInfo::machineHostName())
                                    .arg(gone.processId());
    // Each statement ends at "LibraryUID = " and is completed below with a subquery that finds the
    // library by its file name, so the test need not know in which order the UIDs were given.
    for (const auto& [library, statement] :
         {std::pair(QStringLiteral("d/d.lib"), QStringLiteral("update ImportRecords set Outcome = 'failed' where LibraryUID = ")),
          std::pair(QStringLiteral("d/e.lib"), QStringLiteral("delete from ImportRecords where LibraryUID = ")),
          std::pair(QStringLiteral("d/g.lib"), leftRunning)}) {
        QSqlQuery q(db.catalog().database());
        ASSERT_TRUE(q.prepare(statement + QStringLiteral("(select UID from PatternFileNames where FileName = ?)")));
        q.addBindValue(dir.filePath(library));
        ASSERT_TRUE(q.exec());
        // An update that matches nothing still succeeds in SQL. Without this check a wrong path
        // would leave the record as it was, and the test would go wrong further on for no visible
        // reason.
        ASSERT_EQ(q.numRowsAffected(), 1) << library.toStdString();
    }
    r = importDir(true);
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    // The slash begins an absolute path, so the filter takes the lines about single libraries and
    // leaves out the end line, where a number follows "passed over".
    QStringList passed = r.lines.filter(QStringLiteral("passed over /"));
    ASSERT_EQ(passed.size(), 1) << r.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(passed.front().contains(QLatin1String("/d/a.lib: its export is unchanged"))) << passed.front().toStdString();
    // b lost B and gained C, with A unchanged; c gained D and kept 2; d, e, f and g kept 2 each.
    // That makes 2 added, 1 removed and 1 + 2 + 8 = 11 unchanged. e counts as unchanged although
    // its record was deleted, so the comparison works on the stored rows, not on the record.
    EXPECT_EQ(r.lines.back(), QStringLiteral("imported 6 libraries, passed over 0 without an export and 1 unchanged: "
                                             "2 added, 1 removed, 0 changed, 11 unchanged"));

    // Without the option every export is read, and the end line is as it always was.
    r = importDir(false);
    // c now holds 3 patterns and the other six libraries 2 each, 15 in all, and the exports have
    // not changed since the last run.
    EXPECT_EQ(r.lines.back(), QStringLiteral("imported 7 libraries, passed over 0 without an export: "
                                             "0 added, 0 removed, 0 changed, 15 unchanged"));
}

// Runs each test above once per engine, with the engine's name in the test's name. An engine added
// to this list gets all of them.
INSTANTIATE_TEST_SUITE_P(Engines, ImportRecords, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

} // namespace
