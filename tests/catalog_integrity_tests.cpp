// What the catalog keeps whole while programs import into it at once, servers crash,
// texts do not fit, settings differ and its files cannot be reached or written.
#include "catalog/AliasSettings.h"
#include "catalog/Catalog.h"
#include "catalog/CatalogCheck.h"
#include "catalog/CatalogError.h"
#include "catalog/ImportRecord.h"
#include "catalog/LibraryList.h"
#include "catalog/RowGroup.h"
#include "catalog/SchemaText.h"
#include "catalog/Statements.h"
#include "import/ComponentImport.h"
#include "import/ImportObserver.h"
#include "import/PatternImport.h"
#include "tests/support/FileFlags.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/TestCatalog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QSysInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

using namespace velmora;
using velmora::test::PostgresServer;
using velmora::test::setImmutable;
using velmora::test::TestCatalog;

namespace {

// The folder of sample exports, given to the build as a macro. The read-only catalog tests import
// patterns/general.asc from it and rely on that file holding four patterns.
const QString samples = QStringLiteral(VELMORA_SAMPLES_DIR);

// Replaces whatever the file held. The ASSERT macros return from this helper alone: a write that
// fails marks the test as failed, but the caller goes on, so a later failure may be only its
// consequence.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// An export of one-pad patterns P0, P1, ...; `name` may give one of them another name.
QByteArray patternExport(int count, const std::function<QByteArray(int)>& name = {})
{
    QByteArray text = "(AsciiLibrary \"pattern\"\n (Patterns\n";
    for (int i = 0; i < count; ++i) {
        // An empty answer from `name` keeps the numbered name, so a caller answers for the one
        // index it cares about and returns an empty array for the others. With count 300 and 51
        // letters W for index 128 the export holds P0 to P127, the long name, then P129 to P299.
        // Names go between the quotes as they are.
        const QByteArray n = name ? name(i) : QByteArray();
        text += "  (Pattern \"" + (n.isEmpty() ? "P" + QByteArray::number(i) : n) + "\"\n   (Pad 1 (Position 0 0))\n  )\n";
    }
    return text + " )\n)\n";
}

// One run of the tool, with the environment's XDG folders as given.
struct Tool {
    // Stays -1 when the tool ran out of time or was ended by a signal, so a test that expects 0 or
    // 1 fails in both cases.
    int exitCode = -1;
    QString out;
    QString err;
};

// The tool looks for velmora/catalog-aliases.ini below XDG_CONFIG_HOME, so each test points that
// at a temporary folder. Without `dataHome` the inherited XDG_DATA_HOME stays in force; a test
// that runs the tool without an alias gives one, because the program's own catalog
// velmora/Velmora.sqlite lies below it.
QProcessEnvironment toolEnvironment(const QString& configHome, const QString& dataHome = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    if (!dataHome.isEmpty())
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    return env;
}

// Waits up to five minutes, then kills the tool and puts a note in `err` in place of its output. A
// tool that could not be started takes the same way out. While it waits, QProcess gathers both
// output channels, so a tool that prints a lot does not block on a full pipe.
Tool finish(QProcess& process)
{
    Tool run;
    if (!process.waitForFinished(300000)) {
        run.err = QStringLiteral("the tool did not end");
        process.kill();
        process.waitForFinished();
        return run;
    }
    // QProcess gives a meaningful exit code only after a normal exit; a crash or kill is turned
    // into -1 here.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

Tool runTool(const QProcessEnvironment& env, const QStringList& args)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VELMORA_TOOL), args);
    return finish(process);
}

// The two texts go in with one arg call, which replaces both places in a single pass. With a call
// for each, a "%3" inside the tool's own output would be taken for a place to fill.
std::string describe(const Tool& t)
{
    return QStringLiteral("exit %1\nout: %2\nerr: %3").arg(t.exitCode).arg(t.out, t.err).toStdString();
}

// The number of rows of a statement's first column, read on a connection of its own.
int countOn(const ConnectionSettings& settings, const QString& sql)
{
    // A new connection for each call sees what other programs have committed and not what they
    // still hold open, and it is closed again on return, so it keeps no lock. A statement that
    // fails or gives no row counts as -1, which a wait for "more than 0" takes as not yet; a null,
    // such as max() of an empty table, becomes 0. An open that fails throws instead.
    Catalog catalog(settings);
    QSqlQuery q(catalog.database());
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Checks the condition first and sleeps 20 ms only after a no, so a condition that already holds
// costs no delay. The deadline is looked at between checks and does not interrupt one that takes
// long.
bool waitUntil(const std::function<bool()>& condition, int ms = 60000)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        QThread::msleep(20);
    }
    return false;
}

// The tool imports only a library file that exists, as the window's read button does.
QString libraryFile(const QString& folder, const char* name)
{
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    // The content does not matter, since the rows come from the export; the path is what the
    // catalog stores as the library's FileName.
    writeFile(path, "x");
    return path;
}

// The engine is the parameter: each test below runs once on SQLite and once on PostgreSQL, with a
// catalog it makes itself.
class SameLibraryImports : public ::testing::TestWithParam<Engine> {};

// The first import runs as a process of its own and must still be busy while two short ones run
// from start to end: one of the same library, refused, and one of another library, stored.
// Afterwards an import is killed to see that its library can be imported again.
TEST_P(SameLibraryImports, ASecondImportOfTheLibraryIsRefusedAtOnceWhileOthersRunBeside)
{
    TestCatalog db(GetParam());
    QTemporaryDir dir;
    db.writeAliasFile(dir.path(), QStringLiteral("T"));
    const QProcessEnvironment env = toolEnvironment(dir.path());
    const QString big = dir.filePath(QStringLiteral("big.asc"));
    const QString small = dir.filePath(QStringLiteral("small.asc"));
    const QString libA = libraryFile(dir.path(), "a.lib");
    const QString libB = libraryFile(dir.path(), "b.lib");
    // Large enough that the first import outlasts two whole runs of the tool. The check of its
    // state after them fails if it did not, because the refusal and the success beside it would
    // then show nothing.
    constexpr int many = 40000;
    writeFile(big, patternExport(many));
    writeFile(small, patternExport(30));
    // Counts the patterns of a.lib alone, by way of the library row whose UID they carry, so rows
    // of b.lib cannot satisfy the wait below.
    const QString patternsOfA =
        QStringLiteral("select count(*) from Patterns p, PatternFileNames f where f.UID = p.LibraryUID and f.FileName = '%1'").arg(libA);

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(VELMORA_TOOL), {"--alias", "T", "import-patterns", big, libA});
    ASSERT_TRUE(first.waitForStarted());
    // Seeing a committed row shows that the first import has got past taking its lock. Waiting for
    // the start of the process alone would leave open which of the two imports gets the lock.
    ASSERT_TRUE(waitUntil([&] { return countOn(db.settings(), patternsOfA) > 0; })) << "the first import stored nothing";

    // The tool again, and a component import of the same path as a library of the other
    // kind, which is another library.
    const Tool second = runTool(env, {"--alias", "T", "import-patterns", small, libA});
    EXPECT_EQ(second.exitCode, 1) << describe(second);
    EXPECT_TRUE(second.err.contains((QStringLiteral("Another program is importing the library ") + libA)))
        << describe(second);
    EXPECT_TRUE(second.err.contains(QStringLiteral("alias \"T\""))) << describe(second);
    // The lock belongs to one library, not to the catalog. SQLite lets one connection write at a
    // time, so this import can finish beside the first only because the first commits in between
    // and gives up the write lock each time.
    const Tool beside = runTool(env, {"--alias", "T", "import-patterns", small, libB});
    EXPECT_EQ(beside.exitCode, 0) << describe(beside);
    EXPECT_EQ(first.state(), QProcess::Running) << "the first import ended before the others ran; make it longer";

    const Tool firstRun = finish(first);
    EXPECT_EQ(firstRun.exitCode, 0) << describe(firstRun);
    EXPECT_TRUE(firstRun.out.contains(QStringLiteral("stored %1 patterns").arg(many))) << describe(firstRun);
    // The refused import of a.lib left nothing behind: its 30 patterns neither replaced nor joined
    // the 40000. The result has a tab between columns and a line for each row, and a.lib sorts
    // before b.lib.
    EXPECT_EQ(db.rows(QStringLiteral("select f.FileName, count(*) from Patterns p, PatternFileNames f "
                                     "where f.UID = p.LibraryUID group by f.FileName order by f.FileName")),
              QStringLiteral("%1\t%2\n%3\t30").arg(libA).arg(many).arg(libB));

    // The lock goes with its process, however the process ends.
    QProcess killed;
    killed.setProcessEnvironment(env);
    killed.start(QStringLiteral(VELMORA_TOOL), {"--alias", "T", "import-patterns", big, libB});
    ASSERT_TRUE(killed.waitForStarted());
    ASSERT_TRUE(waitUntil([&] {
        return countOn(db.settings(), QStringLiteral("select count(*) from Patterns")) > many + 10;
    }));
    // On Unix this is SIGKILL, so no code of the tool runs any more to give the lock back or to
    // tidy up; what frees the lock must work without the tool's help.
    killed.kill();
    killed.waitForFinished();
    // The server's process of the killed client keeps its locks until it notices the closed
    // connection, which on a busy machine takes a moment: the lock goes with it then.
    if (GetParam() == Engine::PostgreSQL) {
        ASSERT_TRUE(waitUntil([&] {
            return countOn(db.settings(), QStringLiteral("select count(*) from pg_locks where locktype = 'advisory'")) == 0;
        })) << "the killed import's server process kept its lock";
    }
    const Tool after = runTool(env, {"--alias", "T", "import-patterns", small, libB});
    EXPECT_EQ(after.exitCode, 0) << describe(after);
    // 40000 patterns of a.lib and 30 of b.lib, 40030 in all: the new import replaced whatever the
    // killed one had stored for b.lib instead of adding to it.
    EXPECT_EQ(db.rows(QStringLiteral("select count(*) from Patterns")), QString::number(many + 30));
}

// Takes the lock through the catalog's own call on two connections of one process. This shows that
// the lock tells connections apart and not just processes, and that it ends with the object that
// stands for it.
TEST_P(SameLibraryImports, TheLockIsHeldForTheImportAloneWithinOneProgramToo)
{
    TestCatalog db(GetParam());
    auto other = db.connectAgain();
    {
        // The returned object holds the lock until the end of this block. The table and the UID
        // say which library is meant, and the path is what the refusal names to the user.
        const auto lock = db.catalog().lockLibraryImport(QStringLiteral("PatternFileNames"), 7, QStringLiteral("/x.lib"));
        try {
            (void)other->lockLibraryImport(QStringLiteral("PatternFileNames"), 7, QStringLiteral("/x.lib"));
            ADD_FAILURE() << "a second connection took the same library's lock";
        } catch (const CatalogError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("Another program is importing the library /x.lib")))
                << e.what();
        }
        // Another UID in the same table, and then the same UID in the table of the other kind, are
        // other libraries and must be free. The discarded result is destroyed at the end of each
        // statement, so these locks are gone again at once.
        EXPECT_NO_THROW((void)other->lockLibraryImport(QStringLiteral("PatternFileNames"), 8, QStringLiteral("/y.lib")));
        EXPECT_NO_THROW(
            (void)other->lockLibraryImport(QStringLiteral("ComponentFileNames"), 7, QStringLiteral("/x.eli")));
    }
    // The block above has ended and its lock object with it, so the very lock that was refused
    // there can now be taken, with both connections still open.
    EXPECT_NO_THROW((void)other->lockLibraryImport(QStringLiteral("PatternFileNames"), 7, QStringLiteral("/x.lib")));
}

INSTANTIATE_TEST_SUITE_P(Engines, SameLibraryImports, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

// Two users share an SQLite catalog in a folder where each may remove only their own files.
TEST(SharedCatalogLock, AnImportKilledByOneUserLeavesNoLockThatRefusesAnother)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running the tool as two users needs root here";
    QTemporaryDir dir;
    // QTemporaryDir makes its folder for the owner alone. The two users below are neither root nor
    // in its group, so without read and search permission for others they would reach neither the
    // exports nor the alias file nor the catalog.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                          QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    const QString shared = dir.filePath(QStringLiteral("shared"));
    QDir().mkpath(shared);
    // The sticky bit, as on /tmp: everyone may create files in the folder, but a file may be
    // removed only by its owner, the folder's owner or root. A lock file left behind by the first
    // user could not be cleared away by the second.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    ConnectionSettings settings;
    settings.engine = Engine::SQLite;
    settings.alias = QStringLiteral("T");
    settings.database = shared + QStringLiteral("/team.sqlite");
    settings.createIfMissing = true;
    { const Catalog made(settings); }
    // Root made the catalog file, and the usual umask leaves it writable by root alone. Both users
    // need to write it, so the mode is set outright once the connection that made it is closed.
    ASSERT_EQ(::chmod(QFile::encodeName(settings.database).constData(), 0666), 0);
    QDir().mkpath(dir.filePath(QStringLiteral("velmora")));
    {
        QSettings ini(dir.filePath(QStringLiteral("velmora/catalog-aliases.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("T/engine"), QStringLiteral("sqlite"));
        ini.setValue(QStringLiteral("T/database"), settings.database);
    }
    // The folder's mode is set outright too, so that a strict umask does not keep the two users
    // from the alias file in it.
    QFile::setPermissions(dir.filePath(QStringLiteral("velmora")), QFile::ReadOwner | QFile::WriteOwner |
                                                                        QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    const QString big = dir.filePath(QStringLiteral("big.asc"));
    const QString small = dir.filePath(QStringLiteral("small.asc"));
    writeFile(big, patternExport(40000));
    writeFile(small, patternExport(30));
    const QString library = libraryFile(dir.path(), "a.lib");
    // HOME is replaced because the inherited one is root's. setpriv changes the user and then
    // turns into the tool by exec, keeping the process id, so a kill of `process` reaches the tool
    // itself and not a wrapper around it.
    const auto asUser = [&](QProcess& process, int uid, const QStringList& args) {
        QProcessEnvironment env = toolEnvironment(dir.path());
        env.insert(QStringLiteral("HOME"), dir.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=%1").arg(uid),
                                                             QStringLiteral("--regid=%1").arg(uid),
                                                             QStringLiteral("--clear-groups"), QStringLiteral(VELMORA_TOOL)}
                                                     + args);
    };

    QProcess first;
    asUser(first, 4101, {"--alias", "T", "import-patterns", big, library});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return countOn(settings, QStringLiteral("select count(*) from Patterns")) > 100; }))
        << "the first user's import stored nothing: " << first.readAllStandardError().toStdString();
    first.kill();
    first.waitForFinished();
    // Had the import ended by itself, it would have released its lock in the ordinary way and the
    // second user's success would show nothing. The crash exit proves that the kill came in time.
    ASSERT_EQ(first.exitStatus(), QProcess::CrashExit) << "the first import ended before it was killed; make it longer";

    QProcess second;
    asUser(second, 4102, {"--alias", "T", "import-patterns", small, library});
    const Tool run = finish(second);
    EXPECT_EQ(run.exitCode, 0) << describe(run);
    // The second import found more than 100 rows of the first one and replaced them all: what
    // remains are its own 30 patterns.
    EXPECT_EQ(countOn(settings, QStringLiteral("select count(*) from Patterns")), 30);
}

// A lock held on a machine whose import went silent long ago is taken over, one of a live
// import never.
TEST(SharedCatalogLock, AnotherMachinesLockIsTakenOverOnceItsImportCountsAsIncomplete)
{
    TestCatalog db(Engine::SQLite);
    QTemporaryDir dir;
    const QString exportPath = dir.filePath(QStringLiteral("p.asc"));
    writeFile(exportPath, patternExport(3));
    // This first import makes the library's row and the import record that the loop rewrites.
    // Called directly, the import takes the library path as a name; only the tool asks for a file
    // to be there.
    ReadASCIIPatterns(db.catalog(), exportPath, QStringLiteral("/libs/a.lib"));
    // Each case pairs what the record says about the running import with whether a new import may
    // go ahead. On this machine the held lock decides, although the recorded process is gone. For
    // another machine the age of the record decides: 10 seconds is still a live import and 600
    // seconds is not, so the limit lies somewhere between.
    const struct {
        const char* what;
        const char* host;
        int secondsAgo;
        bool takenOver;
    } cases[] = {
        {"this machine, its process gone", nullptr, 0, false},
        {"another machine, silent for ten seconds", "elsewhere.example.org", 10, false},
        {"another machine, silent for ten minutes", "elsewhere.example.org", 600, true},
    };
    for (const auto& c : cases) {
        QSqlQuery q(db.catalog().database());
        // Makes the record look like that of an import still under way: running, with no end, on
        // the given host. It has no where clause and thus covers whatever the round before left,
        // so each case starts from the same state.
        ASSERT_TRUE(q.prepare(QStringLiteral("update ImportRecords set Outcome = 'running', EndedAt = null, "
                                             "Host = ?, ProcessID = 999999, UpdatedAt = ?")));
        q.addBindValue(c.host ? QString::fromLatin1(c.host) : QSysInfo::machineHostName());
        // Dates the record's last sign of life back by the case's seconds, in the catalog's own
        // time format and in UTC.
        q.addBindValue(recordTime(QDateTime::currentDateTimeUtc().addSecs(-c.secondsAgo)));
        ASSERT_TRUE(q.exec());
        // The other machine's program holds the lock on a connection of its own.
        auto other = db.connectAgain();
        // The library is the first in a new catalog and has UID 1, so this is the same lock the
        // import asks for. `held` goes at the end of each round, and the next round takes the lock
        // anew.
        const auto held = other->lockLibraryImport(QStringLiteral("PatternFileNames"), 1, QStringLiteral("/libs/a.lib"));
        try {
            // In the last case this has to succeed while `held` still exists: the lock is not
            // released by its holder, it is passed over because the record has been silent too
            // long.
            ReadASCIIPatterns(db.catalog(), exportPath, QStringLiteral("/libs/a.lib"));
            EXPECT_TRUE(c.takenOver) << c.what << ": imported";
        } catch (const CatalogError& e) {
            EXPECT_FALSE(c.takenOver) << c.what << ": " << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("Another program is importing"))) << e.what();
        }
    }
}

// A group of components may name a library pattern it looked up until its commit. A
// pattern import or a forget of that library, by another program, deletes the library's
// patterns only once the group is committed, so that the component is among those it
// renames to the row of their pattern's name left afterwards. (On SQLite the group's write
// lock orders the two.)
TEST(PatternDeletes, APatternLibraryEmptiedWhileAGroupOfComponentsIsOpenWaitsForItsCommit)
{
    struct Case {
        const char* what;
        QStringList args;  // after the alias; EXPORT and LIBRARY stand for the library's files
    };
    const Case cases[] = {
        {"imported again", {"import-patterns", "EXPORT", "LIBRARY"}},
        {"forgotten", {"forget-library", "--kind", "patterns", "LIBRARY"}},
    };
    // Each case gets a new catalog, so that the pattern UIDs and the one component do not depend
    // on the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestCatalog db(Engine::PostgreSQL);
        QTemporaryDir dir;
        db.writeAliasFile(dir.path(), QStringLiteral("T"));
        const QProcessEnvironment env = toolEnvironment(dir.path());
        const QString exportPath = dir.filePath(QStringLiteral("a.asc"));
        const QString library = libraryFile(dir.path(), "a.lib");
        writeFile(exportPath, patternExport(30));
        // Stores P0 to P29, so the group below finds a P3 that belongs to this library. It has to
        // succeed, or there would be nothing to delete while the group is open.
        const Tool first = runTool(env, {"--alias", "T", "import-patterns", exportPath, library});
        ASSERT_EQ(first.exitCode, 0) << describe(first);
        QStringList args{"--alias", "T"};
        for (const QString& a : c.args)
            args << (a == QLatin1String("EXPORT") ? exportPath : a == QLatin1String("LIBRARY") ? library : a);

        Catalog& catalog = db.catalog();
        RowGroup group(catalog, {QLatin1String(tables::Components), QLatin1String(tables::DataSheets),
                                 QLatin1String(tables::Manufacturers), QLatin1String(tables::Patterns)});
        QProcess other;
        other.setProcessEnvironment(env);
        // Advisory locks that someone has asked for and not been granted. A count above 0 means
        // that the other program has reached the point where it waits for the group.
        const QString waiting =
            QStringLiteral("select count(*) from pg_locks where locktype = 'advisory' and not granted");
        group.around([&] {
            // Finds the library's own P3 and returns its UID. From here until the commit the group
            // relies on that row, which is just what the other program is about to delete.
            const int p3 = catalog.lookupOrInsert(QLatin1String(tables::Patterns), QStringLiteral("P3"),
                                                  QStringLiteral("PatternName"));
            catalog.storeUnderNextUID(QLatin1String(tables::Components), [&](int uid) {
                catalog.statement(sql::qNewComponent)
                    .bind(QStringLiteral("ComponentName"), QStringLiteral("C1"))
                    .bindOptionalUid(QStringLiteral("DataSheetUID"), 0)
                    .bind(QStringLiteral("Hash"), 1)
                    .bind(QStringLiteral("LibraryUID"), 1)
                    .bindOptionalUid(QStringLiteral("ManufacturerUID"), 0)
                    .bindOptionalUid(QStringLiteral("PatternUID"), p3)
                    .bind(QStringLiteral("UID"), uid)
                    .run();
                // Within the row's statements, which no commit by the group's age splits.
                other.start(QStringLiteral(VELMORA_TOOL), args);
                ASSERT_TRUE(other.waitForStarted());
                // Stops waiting in two cases: the other program waits for a lock, as it should, or
                // it has ended without waiting. The call with 0 does not block and lets QProcess
                // notice an end. In the second case the count that follows tells whether the
                // patterns went too early.
                ASSERT_TRUE(waitUntil([&] { return other.waitForFinished(0) || countOn(db.settings(), waiting) > 0; }));
                EXPECT_EQ(countOn(db.settings(), QStringLiteral("select count(*) from Patterns")), 30)
                    << "the library's patterns went while a group naming one of them was open";
            });
        });
        // The other program can go on only once the group is over. Waiting for its end inside the
        // group would have each of the two wait for the other until the time limit in finish().
        const Tool run = finish(other);
        EXPECT_EQ(run.exitCode, 0) << describe(run);
        // After the second import C1 names the new row of P3, and after the forget it still names
        // a row called P3. The left join keeps C1 in the result even if its PatternUID pointed at
        // nothing; it would then show without a name and fail the comparison.
        EXPECT_EQ(db.rows(QStringLiteral("select c.ComponentName, p.PatternName from Components c "
                                         "left join Patterns p on p.UID = c.PatternUID")),
                  QStringLiteral("C1\tP3"));
    }
}

// A server of its own, with every write to its disk done as on a real one, that the
// tests crash.
class ServerCrash : public ::testing::Test {
protected:
    // Every test has a server to itself, because a crash cuts off all connections and would take
    // the shared server away from other tests.
    PostgresServer server{PostgresServer::Options{.durable = true}};
    QTemporaryDir dir;
    ConnectionSettings settings;

    // Makes the tables through a connection that is closed again at once, then writes an alias T
    // with the same host, port and database name, so the tool run as a process and the test's own
    // connections meet in one catalog.
    void SetUp() override
    {
        settings = server.newDatabase();
        settings.alias = QStringLiteral("T");
        Catalog(settings).createSchema();
        QDir().mkpath(dir.filePath(QStringLiteral("velmora")));
        QSettings ini(dir.filePath(QStringLiteral("velmora/catalog-aliases.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("T/engine"), QStringLiteral("postgresql"));
        ini.setValue(QStringLiteral("T/host"), settings.host);
        ini.setValue(QStringLiteral("T/port"), settings.port);
        ini.setValue(QStringLiteral("T/dbname"), settings.dbname);
        ini.sync();
    }

    // The server goes down without a proper shutdown, and its next start recovers from the
    // write-ahead log, so the count shows the commits that had reached the disk. It is read on a
    // new connection, since the crash ended the old ones.
    int patternsAfterCrash()
    {
        server.crash();
        server.start();
        return countOn(settings, QStringLiteral("select count(*) from Patterns"));
    }

    // The outcome and stored rows of the catalog's one import record.
    QString recordNow()
    {
        Catalog catalog(settings);
        const std::vector<ImportRecord> records = readImportRecords(catalog);
        // Any number of records other than one comes back as a text such as "2 records", which
        // fails the comparison and says why. Importing the same library again is therefore
        // expected to leave one record, not one for each round.
        if (records.size() != 1)
            return QStringLiteral("%1 records").arg(records.size());
        return QStringLiteral("%1 %2").arg(outcomeName(records[0].outcome)).arg(records[0].rowsStored);
    }
};

// A commit reported before it is on the disk is lost only if the crash comes soon enough, which is
// a matter of timing, so the crash follows each run directly and five rounds are tried. Each round
// replaces the library's rows, which keeps the count at 300.
TEST_F(ServerCrash, EveryRowOfAnImportThatReportedSuccessSurvivesACrashRightAfter)
{
    const QString exportPath = dir.filePath(QStringLiteral("p.asc"));
    const QString library = libraryFile(dir.path(), "p.lib");
    writeFile(exportPath, patternExport(300));
    for (int round = 0; round < 5; ++round) {
        const Tool run = runTool(toolEnvironment(dir.path()), {"--alias", "T", "import-patterns", exportPath, library});
        ASSERT_EQ(run.exitCode, 0) << describe(run);
        ASSERT_TRUE(run.out.contains(QStringLiteral("stored 300 patterns"))) << describe(run);
        EXPECT_EQ(patternsAfterCrash(), 300) << "round " << round;
        EXPECT_EQ(recordNow(), QStringLiteral("complete 300")) << "round " << round;
    }
}

TEST_F(ServerCrash, TheRowsBeforeAFailureSurviveACrashRightAfterIt)
{
    // Pattern 129 does not fit its column: the import stops there, 128 patterns stored.
    const QString exportPath = dir.filePath(QStringLiteral("p.asc"));
    const QString library = libraryFile(dir.path(), "p.lib");
    // Index 128 is the 129th pattern, and its 51 letters are one more than the 50 that PatternName
    // takes. P0 to P127, that is 128 rows, come before it, and P129 to P299 are not reached.
    writeFile(exportPath, patternExport(300, [](int i) { return i == 128 ? QByteArray(51, 'W') : QByteArray(); }));
    for (int round = 0; round < 3; ++round) {
        const Tool run = runTool(toolEnvironment(dir.path()), {"--alias", "T", "import-patterns", exportPath, library});
        ASSERT_EQ(run.exitCode, 1) << describe(run);
        // The message quotes the name that did not fit, so the run is known to have stopped at
        // this pattern and not for some other reason.
        ASSERT_TRUE(run.err.contains(QStringLiteral("WWWW"))) << describe(run);
        EXPECT_EQ(patternsAfterCrash(), 128) << "round " << round;
        // The record has to survive the crash together with the rows and agree with them: a failed
        // import with 128 rows stored.
        EXPECT_EQ(recordNow(), QStringLiteral("failed 128")) << "round " << round;
    }
}

TEST_F(ServerCrash, ACrashDuringAnImportEndsItWithAMessageThatPromisesNoMoreThanSurvives)
{
    const QString exportPath = dir.filePath(QStringLiteral("p.asc"));
    const QString library = libraryFile(dir.path(), "p.lib");
    // Large enough that the import is still running when the server crashes: a busy
    // machine took longer than a 50,000-row import for the checkpoint below.
    writeFile(exportPath, patternExport(400000));
    QProcess tool;
    tool.setProcessEnvironment(toolEnvironment(dir.path()));
    tool.start(QStringLiteral(VELMORA_TOOL), {"--alias", "T", "import-patterns", exportPath, library});
    ASSERT_TRUE(waitUntil([&] { return countOn(settings, QStringLiteral("select count(*) from Patterns")) > 500; }));
    // A checkpoint takes every commit so far to the disk: those rows must survive.
    const int visible = countOn(settings, QStringLiteral("select count(*) from Patterns"));
    {
        Catalog checkpoint(settings);
        QSqlQuery q(checkpoint.database());
        ASSERT_TRUE(q.exec(QStringLiteral("checkpoint"))) << q.lastError().text().toStdString();
    }
    server.crash();
    // Waits for the tool's end while the server is still down, so the tool has to report the lost
    // server. The restart comes after that, and just for the counts below.
    const Tool run = finish(tool);
    server.start();
    EXPECT_EQ(run.exitCode, 1) << describe(run);
    // The commits since the last one that reached the disk may be gone with the server;
    // the message must not pass them off as kept.
    EXPECT_TRUE(run.err.contains(QStringLiteral("may not all survive a crash"))) << describe(run);
    const int kept = countOn(settings, QStringLiteral("select count(*) from Patterns"));
    // More rows than the counted ones may have reached the disk before the crash, so this is a
    // lower bound and not an exact number.
    EXPECT_GE(kept, visible);
    // The import gives out UIDs from 1 without gaps. If 700 rows are kept and the highest UID is
    // 700, just the end of the import was lost; a hole in the middle would leave a highest UID
    // above the count.
    EXPECT_EQ(countOn(settings, QStringLiteral("select max(UID) from Patterns")), kept) << "the rows kept are not the first ones";
}

// Texts longer than their column, the excess all blanks: refused alike on both engines.
class TextWidths : public ::testing::TestWithParam<Engine> {
protected:
    // GetParam() can be used in a member's initializer, because googletest sets the parameter
    // before it constructs the fixture.
    TestCatalog db{GetParam()};
    QTemporaryDir dir;
};

// Neither engine does this by itself. SQLite does not enforce the width of a column, and
// PostgreSQL cuts an excess that is all blanks without an error. Left to the engines, the same
// import would store different texts, so the catalog has to measure the text first.
TEST_P(TextWidths, ATextLongerThanItsColumnIsRefusedTrailingBlanksCounted)
{
    const QString fitting = dir.filePath(QStringLiteral("fit.asc"));
    writeFile(fitting, patternExport(3));
    const QString paddedName = dir.filePath(QStringLiteral("name.asc"));
    // 50 letters and 3 blanks make 53 characters. The name sits at index 1, so P0 is already
    // stored when the import fails, which gives the one row expected in Patterns.
    writeFile(paddedName, patternExport(3, [](int i) { return i == 1 ? QByteArray(50, 'N') + "   " : QByteArray(); }));
    const QString paddedPath = QString(127, QLatin1Char('L')) + QStringLiteral("   ");

    // The cases run in order on one catalog, and `rowsLeft` is what the table holds after each.
    // PatternFileNames keeps the one row of /libs/n.lib from the first case, while the path of 127
    // letters and 3 blanks adds none, not even at a second try. Manufacturers stays empty because
    // its one text, 132 characters long, is refused.
    const struct {
        const char* what;
        std::function<void()> run;
        const char* message;
        const char* table;
        int rowsLeft;
    } cases[] = {
        {"a pattern name of 50 letters and 3 blanks",
         [&] { ReadASCIIPatterns(db.catalog(), paddedName, QStringLiteral("/libs/n.lib")); },
         "PatternName is longer than 50 characters", "Patterns", 1},
        {"a library path of 127 characters and 3 blanks",
         [&] { ReadASCIIPatterns(db.catalog(), fitting, paddedPath); }, "FileName is longer than 127 characters",
         "PatternFileNames", 1},
        {"the same path again", [&] { ReadASCIIPatterns(db.catalog(), fitting, paddedPath); },
         "FileName is longer than 127 characters", "PatternFileNames", 1},
        {"a manufacturer TI and 130 blanks",
         [&] {
             db.catalog().lookupOrInsert(QStringLiteral("Manufacturers"), QStringLiteral("TI") + QString(130, QLatin1Char(' ')),
                                         QStringLiteral("ManufacturerName"));
         },
         "ManufacturerName is longer than 127 characters", "Manufacturers", 0},
    };
    for (const auto& c : cases) {
        try {
            c.run();
            ADD_FAILURE() << c.what << " was stored";
        } catch (const CatalogError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << c.what << ": " << e.what();
            // An error also says which catalog it is about: the file for SQLite, the database name
            // for PostgreSQL.
            EXPECT_TRUE(e.message().contains(db.settings().engine == Engine::SQLite ? db.settings().database
                                                                                    : db.settings().dbname))
                << c.what << ": " << e.what();
        }
        EXPECT_EQ(db.count(QLatin1String(c.table)), c.rowsLeft) << c.what;
    }
    // What fits is stored as given, blanks and all.
    const QString blanks = QStringLiteral("TI") + QString(125, QLatin1Char(' '));
    const int uid = db.catalog().lookupOrInsert(QStringLiteral("Manufacturers"), blanks, QStringLiteral("ManufacturerName"));
    EXPECT_EQ(db.catalog().lookupOrInsert(QStringLiteral("Manufacturers"), blanks, QStringLiteral("ManufacturerName")), uid);
    EXPECT_EQ(db.rows(QStringLiteral("select length(ManufacturerName) from Manufacturers")), QStringLiteral("127"));
}

INSTANTIATE_TEST_SUITE_P(Engines, TextWidths, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

TEST(ServerSettings, TypedTextIsReadAsTextWhenTheServerTakesBackslashesForEscapes)
{
    TestCatalog db(Engine::PostgreSQL);
    QTemporaryDir dir;
    const QString exportPath = dir.filePath(QStringLiteral("b.asc"));
    writeFile(exportPath, patternExport(4, [](int i) { return i == 2 ? QByteArray("BACK\\SLASH") : QByteArray(); }));
    ReadASCIIPatterns(db.catalog(), exportPath, QStringLiteral("/libs/b.lib"));
    // A setting made on the database applies to sessions that begin afterwards. The import above
    // ran under the usual setting, while each run of the tool below opens a new session that
    // starts with backslashes as escapes.
    PostgresServer::shared().execute(
        QStringLiteral("alter database %1 set standard_conforming_strings = off").arg(db.settings().dbname));
    db.writeAliasFile(dir.path(), QStringLiteral("T"));
    const QProcessEnvironment env = toolEnvironment(dir.path());

    // The patterns are P0, P1, BACK\SLASH and P3, so both texts with a backslash find one and the
    // others find none. In the first text, a server that takes the backslash for an escape would
    // see the quotation end at another place than the program meant and read the rest as a
    // statement of its own.
    const struct {
        const char* name;
        const char* lastLine;
    } cases[] = {
        {"\\' in upper(PatternName)) > 0); delete from Patterns; --", "count\t0"},
        {"BACK\\", "count\t1"},
        {"\\", "count\t1"},
        {"'", "count\t0"},
    };
    for (const auto& c : cases) {
        const Tool run = runTool(env, {"--alias", "T", "search-patterns", "--name", QString::fromLatin1(c.name)});
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << describe(run);
        EXPECT_TRUE(run.out.trimmed().endsWith(QLatin1String(c.lastLine))) << c.name << "\n" << describe(run);
    }
    // All four patterns are still there: no part of the searched texts was carried out as SQL.
    EXPECT_EQ(countOn(db.settings(), QStringLiteral("select count(*) from Patterns")), 4);
}

// The driver escapes the values it sends by the setting it finds as it connects: a session
// that turned it on only afterwards stored every backslash twice.
TEST(ServerSettings, AnImportStoresBackslashesAsSQLiteDoesWhenTheServerTakesThemForEscapes)
{
    TestCatalog server(Engine::PostgreSQL);
    TestCatalog embedded(Engine::SQLite);
    PostgresServer::shared().execute(
        QStringLiteral("alter database %1 set standard_conforming_strings = off").arg(server.settings().dbname));
    // Opened after the setting was changed, so this session finds backslashes taken as escapes
    // from its very start, unlike one opened earlier.
    Catalog catalog(server.settings());
    QTemporaryDir dir;
    const QString exportPath = dir.filePath(QStringLiteral("b.asc"));
    // Without the C++ escapes the names are A\\B with two backslashes, C\D' with a quote at the
    // end, and the plain P2. Between them they cover a doubled backslash, a single one and a
    // quote.
    writeFile(exportPath, patternExport(3, [](int i) {
                  return i == 0 ? QByteArray("A\\\\B") : i == 1 ? QByteArray("C\\D'") : QByteArray();
              }));
    const QString libraryPath = QStringLiteral("/libs/it's\\lib.lib");
    ReadASCIIPatterns(embedded.catalog(), exportPath, libraryPath);
    ReadASCIIPatterns(catalog, exportPath, libraryPath);

    const QString stored = QStringLiteral("select PatternName, length(PatternName) from Patterns order by UID");
    const QString library = QStringLiteral("select FileName, length(FileName) from PatternFileNames");
    EXPECT_EQ(server.rows(stored), embedded.rows(stored));
    // A, two backslashes and B are 4 characters. If each backslash were stored twice, the length
    // would be 6.
    EXPECT_EQ(server.rows(stored).section(QLatin1Char('\n'), 0, 0), QStringLiteral("A\\\\B\t4"));
    EXPECT_EQ(server.rows(library), embedded.rows(library));
    // 6 characters for /libs/, 4 for it's, 1 for the backslash and 7 for lib.lib make 18.
    EXPECT_EQ(server.rows(library), QStringLiteral("/libs/it's\\lib.lib\t18"));

    const ImportSummary again = ReadASCIIPatterns(catalog, exportPath, libraryPath);
    // All three patterns fall under the last count and none under the others: what was stored
    // reads back equal to what the export says. The path is recognised as well, so there is still
    // one library row.
    EXPECT_EQ(again.changes, (ChangeCounts{0, 0, 0, 3}));
    EXPECT_EQ(server.count(QStringLiteral("PatternFileNames")), 1);
}

// A re-import deletes a library's rows and stores them again (and a pattern import writes
// again the components naming them); the server keeps the space of the rows deleted until
// it is told to reuse it, which its autovacuum does when it will: here never.
TEST(ServerSpace, UnchangedReimportsKeepTheCatalogWithinHalfAgainItsFirstSize)
{
    TestCatalog db(Engine::PostgreSQL);
    // With autovacuum off for every table the imports write to, the only thing that can make the
    // space of deleted rows usable again is the import itself.
    for (const char* table : {tables::PatternFileNames, tables::Patterns, tables::PatternPads,
                              tables::ComponentFileNames, tables::Components, tables::Manufacturers,
                              tables::DataSheets, tables::ImportRecords})
        db.rowsAsGiven(QStringLiteral("alter table %1 set (autovacuum_enabled = false)").arg(QLatin1String(table)));
    QTemporaryDir dir;
    constexpr int patternLibraries = 8;
    constexpr int componentLibraries = 4;
    constexpr int rows = 150;
    // Names such as L0-P0 carry the library's number, so no two libraries share a pattern name and
    // each component's pattern is found in one library.
    const auto patternName = [](int library, int i) {
        return "L" + QByteArray::number(library) + "-P" + QByteArray::number(i);
    };
    for (int library = 0; library < patternLibraries; ++library)
        writeFile(dir.filePath(QStringLiteral("p%1.asc").arg(library)),
                  patternExport(rows, [&](int i) { return patternName(library, i); }));
    // Each component library names the patterns of one pattern library.
    for (int library = 0; library < componentLibraries; ++library) {
        QByteArray components = "(AsciiLibrary \"component\"\n (Components\n";
        for (int i = 0; i < rows; ++i)
            components += "  (Component\n   (Part \"C" + QByteArray::number(i) + "\")\n   (Pattern \"" +
                          patternName(library, i) + "\")\n  )\n";
        writeFile(dir.filePath(QStringLiteral("c%1.asc").arg(library)), components + " )\n)\n");
    }
    // Patterns come first, so that the components find the patterns they name. In later rounds the
    // order has a second effect: each pattern import meets components that name its old rows and
    // must write those again.
    const auto importAll = [&] {
        for (int i = 0; i < patternLibraries; ++i)
            ReadASCIIPatterns(db.catalog(), dir.filePath(QStringLiteral("p%1.asc").arg(i)),
                              QStringLiteral("/libs/p%1.lib").arg(i));
        for (int i = 0; i < componentLibraries; ++i)
            ReadASCIIComponents(db.catalog(), dir.filePath(QStringLiteral("c%1.asc").arg(i)),
                                QStringLiteral("/libs/c%1.eli").arg(i));
    };
    // Every table of the catalog with its indexes, and the import's own list of references.
    const QString sizes = QStringLiteral(
        "select string_agg(relname || ' ' || pg_total_relation_size(relid), ', ' order by relname), "
        "sum(pg_total_relation_size(relid)) from pg_stat_user_tables");
    importAll();
    const QStringList first = db.rows(sizes).split(QLatin1Char('\t'));
    // Each round deletes and stores all rows again. If no space were reused, the tables would grow
    // by about their first size in every round and end far above the limit checked below.
    for (int round = 0; round < 10; ++round)
        importAll();
    const QStringList last = db.rows(sizes).split(QLatin1Char('\t'));
    EXPECT_EQ(db.count(QStringLiteral("Patterns")), patternLibraries * rows);
    EXPECT_EQ(db.count(QStringLiteral("Components")), componentLibraries * rows);
    // Every one of the 600 components still names a pattern that belongs to a library, so the
    // rewriting over ten rounds neither lost a reference nor left one on a row without a library.
    EXPECT_EQ(db.rows(QStringLiteral("select count(*) from Components c join Patterns p on p.UID = c.PatternUID "
                                     "where p.LibraryUID is not null")),
              QString::number(componentLibraries * rows));
    ASSERT_EQ(first.size(), 2);
    ASSERT_EQ(last.size(), 2);
    // At most one and a half times the first total, in whole numbers: 1000000 bytes at first allow
    // 1500000 at the end.
    EXPECT_LE(last[1].toLongLong(), first[1].toLongLong() * 3 / 2)
        << "first: " << first[0].toStdString() << "\nafter ten more: " << last[0].toStdString();
}

// The import's vacuum passes over a table that another vacuum holds (as the server's
// autovacuum, or another program's import, may) rather than waiting for it.
TEST(ServerSpace, AReimportDoesNotWaitForAnotherProgramsVacuumOfItsTable)
{
    TestCatalog db(Engine::PostgreSQL);
    QTemporaryDir dir;
    const QString exportPath = dir.filePath(QStringLiteral("p.asc"));
    writeFile(exportPath, patternExport(200));
    const QString library = QStringLiteral("/libs/p.lib");
    ReadASCIIPatterns(db.catalog(), exportPath, library);
    // vacuum_count counts vacuums started by a command; the server's autovacuum has a count of its
    // own and cannot disturb the comparison. The name is in lower case because PostgreSQL folds
    // unquoted names.
    const auto vacuums = [&] {
        return db.rowsAsGiven(QStringLiteral("select vacuum_count from pg_stat_user_tables where relname = 'patterns'"))
            .toInt();
    };
    const int before = vacuums();

    auto other = db.connectAgain();
    QSqlQuery holder(other->database());
    ASSERT_TRUE(holder.exec(QStringLiteral("begin")));
    // The lock mode that a vacuum itself takes. It shuts out a second vacuum of the table but lets
    // rows be read, inserted and deleted, so the import can do all its work except vacuuming this
    // table.
    ASSERT_TRUE(holder.exec(QStringLiteral("lock table Patterns in share update exclusive mode")));
    // The import runs on a connection of its own thread, so that this one can let go of
    // the table should the import wait after all.
    std::promise<QString> ended;
    std::future<QString> importEnded = ended.get_future();
    std::thread importer([&] {
        try {
            // A Qt database connection may be used only in the thread that opened it, so the
            // importer opens its own and does not borrow the test's.
            Catalog catalog(db.settings());
            ReadASCIIPatterns(catalog, exportPath, library);
            ended.set_value(QString());
        } catch (const Error& e) {
            ended.set_value(e.message());
        }
    });
    // Taken while the table is still locked. An import that waits for the lock runs into the 30
    // seconds and gives false here.
    const bool endedWhileHeld = importEnded.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // The lock must be let go before the join: an import that did wait would otherwise never end,
    // and the test would hang instead of failing.
    holder.exec(QStringLiteral("rollback"));
    importer.join();
    EXPECT_TRUE(endedWhileHeld) << "the import waited for the other vacuum's lock";
    EXPECT_EQ(importEnded.get(), QString());
    // The vacuum of this table was skipped and not carried out after the rollback, so its count
    // has not moved.
    EXPECT_EQ(vacuums(), before);

    // Once the table is free, the next re-import's vacuum runs.
    ReadASCIIPatterns(db.catalog(), exportPath, library);
    EXPECT_GT(vacuums(), before);
    EXPECT_EQ(db.count(QStringLiteral("Patterns")), 200);
}

// The alias file is there but cannot be read: an error naming it, not a catalog of the
// program's own.
TEST(AliasFile, AnAliasFileThatIsThereButCannotBeReadIsAnErrorNamingIt)
{
    const struct {
        const char* what;
        std::function<void(const QString& file)> make;
        bool needsUser;  // root reads through any permission
    } cases[] = {
        {"a link to nothing", [](const QString& file) { QFile::link(QStringLiteral("/nonexistent/share/aliases.ini"), file); }, false},
        {"a link to itself", [](const QString& file) { QFile::link(file, file); }, false},
        {"a folder", [](const QString& file) { QDir().mkpath(file); }, false},
        {"in a folder that may not be searched",
         [](const QString& file) {
             // The file is written first, because once the folder has lost its search permission
             // nobody but root can reach anything in it.
             writeFile(file, "[Velmora]\nengine=sqlite\ndatabase=/tmp/x.sqlite\n");
             QFile::setPermissions(QFileInfo(file).absolutePath(), QFileDevice::WriteOwner | QFileDevice::ReadOwner);
         },
         true},
    };
    for (const auto& c : cases) {
        if (c.needsUser && ::geteuid() == 0)
            continue;
        QTemporaryDir config;
        // A separate, empty data folder. Taking an alias file that cannot be read for a missing
        // one would make the program create its own catalog here, and the last check of the loop
        // looks for that file.
        QTemporaryDir data;
        const QString folder = config.filePath(QStringLiteral("velmora"));
        QDir().mkpath(folder);
        const QString file = folder + QStringLiteral("/catalog-aliases.ini");
        c.make(file);
        const Tool run = runTool(toolEnvironment(config.path(), data.path()), {"search-patterns"});
        // Gives the folder its search permission back, so that the temporary folder can be removed
        // at the end of the round.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << describe(run);
        EXPECT_TRUE(run.err.contains(QStringLiteral("The alias file %1 cannot be read").arg(file))) << c.what << "\n"
                                                                                                   << describe(run);
        EXPECT_FALSE(QFileInfo::exists(data.filePath(QStringLiteral("velmora/Velmora.sqlite")))) << c.what;
    }
}

TEST(AliasFile, ASyntaxErrorNamesItsLine)
{
    const struct {
        const char* text;
        const char* says;  // after "cannot be read: "
    } cases[] = {
        {"; a team's catalog\n[T]\nengine postgresql\n", "line 3 is no [alias], name=value or ; comment: engine postgresql"},
        {"\n[T\nengine=sqlite\n", "line 2 is no [alias], name=value or ; comment: [T"},
        {"[T]\n=sqlite\n", "line 2 is no [alias], name=value or ; comment: =sqlite"},
    };
    for (const auto& c : cases) {
        QTemporaryDir config;
        QTemporaryDir data;
        const QString file = config.filePath(QStringLiteral("velmora/catalog-aliases.ini"));
        QDir().mkpath(QFileInfo(file).absolutePath());
        writeFile(file, c.text);
        const Tool run = runTool(toolEnvironment(config.path(), data.path()), {"--alias", "T", "search-patterns"});
        EXPECT_EQ(run.exitCode, 1) << describe(run);
        EXPECT_TRUE(run.err.contains(QStringLiteral("The alias file %1 cannot be read: %2").arg(file, QLatin1String(c.says))))
            << describe(run);
    }
    // What QSettings reads stays readable: comments after values, blanks around names.
    QTemporaryDir config;
    QTemporaryDir data;
    const QString file = config.filePath(QStringLiteral("velmora/catalog-aliases.ini"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    // One file with all that must still be accepted: a comment line with #, an indented name,
    // blanks around the equals sign and a comment after a value. That init succeeds shows that the
    // engine and the path were read without them.
    writeFile(file, QStringLiteral("# aliases\n[T]\n  engine = sqlite   ; embedded\ndatabase=%1\n")
                        .arg(data.filePath(QStringLiteral("c.sqlite")))
                        .toUtf8());
    const Tool init = runTool(toolEnvironment(config.path(), data.path()), {"--alias", "T", "init"});
    EXPECT_EQ(init.exitCode, 0) << describe(init);
}

// Tables made all at once or not at all, and a catalog that lacks some.
class CatalogTables : public ::testing::TestWithParam<Engine> {
protected:
    QTemporaryDir dir;

    // A catalog that exists but has no tables. On PostgreSQL that is a new database, and `file` is
    // not used. On SQLite it is a file of no bytes, which SQLite takes for an empty database; the
    // engine is left at its default there.
    ConnectionSettings emptyCatalog(const QString& file = QStringLiteral("c.sqlite"))
    {
        ConnectionSettings settings;
        if (GetParam() == Engine::PostgreSQL) {
            settings = PostgresServer::shared().newDatabase();
        } else {
            settings.database = dir.filePath(file);
            QFile(settings.database).open(QIODevice::WriteOnly);
        }
        settings.alias = QStringLiteral("T");
        return settings;
    }

    // Writes alias T over any earlier one in the same file, so a test can point the tool at a new
    // catalog in each round. The settings reach the disk when `ini` is destroyed on return, before
    // the tool is started.
    void writeAlias(const ConnectionSettings& s)
    {
        QDir().mkpath(dir.filePath(QStringLiteral("velmora")));
        QSettings ini(dir.filePath(QStringLiteral("velmora/catalog-aliases.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("T/engine"), s.engine == Engine::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgresql"));
        if (s.engine == Engine::SQLite) {
            ini.setValue(QStringLiteral("T/database"), s.database);
        } else {
            ini.setValue(QStringLiteral("T/host"), s.host);
            ini.setValue(QStringLiteral("T/port"), s.port);
            ini.setValue(QStringLiteral("T/dbname"), s.dbname);
        }
    }

    // A statement that fails marks the test as failed and returns from this helper only; the test
    // itself goes on.
    static void exec(Catalog& catalog, const QString& sql)
    {
        QSqlQuery q(catalog.database());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
};

TEST_P(CatalogTables, AMakingThatFailsHalfwayLeavesNoTableAndInitMakesThemAllLater)
{
    const ConnectionSettings settings = emptyCatalog();
    writeAlias(settings);
    {
        // A table under the name of one of the schema's last indexes: the making fails there.
        Catalog catalog(settings);
        exec(catalog, QStringLiteral("create table DataSheets_DataSheetFileName (x integer)"));
    }
    const QProcessEnvironment env = toolEnvironment(dir.path());
    // Read with the table of the blocking name already in place. That table is none of the
    // catalog's own, so this is the full list, and comparing it after the failed init shows that
    // not one table was left behind.
    const QStringList all = Catalog(settings).missingTables();
    const Tool failed = runTool(env, {"--alias", "T", "init"});
    EXPECT_EQ(failed.exitCode, 1) << describe(failed);
    EXPECT_EQ(Catalog(settings).missingTables(), all);
    {
        Catalog catalog(settings);
        exec(catalog, QStringLiteral("drop table DataSheets_DataSheetFileName"));
    }
    const Tool init = runTool(env, {"--alias", "T", "init"});
    EXPECT_EQ(init.exitCode, 0) << describe(init);
    EXPECT_EQ(Catalog(settings).missingTables(), QStringList());
    const Tool again = runTool(env, {"--alias", "T", "init"});
    // With nothing left to make, init ends with 1 and says so, and does not pass as a success.
    EXPECT_EQ(again.exitCode, 1) << describe(again);
    EXPECT_TRUE(again.err.contains(QStringLiteral("has all its tables already"))) << describe(again);
}

TEST_P(CatalogTables, AnInitKilledAtAnyMomentLeavesAllTablesOrNone)
{
    // The list of all the catalog's tables, read from an empty catalog, to compare the result of
    // each kill with.
    const QStringList all = Catalog(emptyCatalog(QStringLiteral("probe.sqlite"))).missingTables();
    int cutShort = 0;
    for (int round = 0; round < 12; ++round) {
        const ConnectionSettings settings = emptyCatalog(QStringLiteral("c%1.sqlite").arg(round));
        writeAlias(settings);
        QProcess init;
        init.setProcessEnvironment(toolEnvironment(dir.path()));
        init.start(QStringLiteral(VELMORA_TOOL), {"--alias", "T", "init"});
        ASSERT_TRUE(init.waitForStarted());
        // The kill comes after 2 ms in round 0 and 3 ms later in each round, up to 35 ms in round
        // 11, so the kills fall at different points of the tool's work, from its start onwards.
        QThread::usleep(2000 + round * 3000);
        init.kill();
        init.waitForFinished();
        const QStringList missing = Catalog(settings).missingTables();
        // Missing nothing or missing everything are the two allowed states; a list in between
        // means that the tables were not made in one transaction.
        EXPECT_TRUE(missing.isEmpty() || missing == all) << "round " << round << ": " << missing.join(' ').toStdString();
        if (!missing.isEmpty()) {
            ++cutShort;
            const Tool again = runTool(toolEnvironment(dir.path()), {"--alias", "T", "init"});
            EXPECT_EQ(again.exitCode, 0) << describe(again);
        }
        EXPECT_EQ(Catalog(settings).missingTables(), QStringList()) << "round " << round;
    }
    // If every init had finished before its kill, all the rounds would pass without having tested
    // an interruption.
    EXPECT_GT(cutShort, 0) << "no kill came before the tables were made";
}

TEST_P(CatalogTables, ACatalogThatLacksSomeTablesIsReportedByNameAndInitCompletesIt)
{
    const ConnectionSettings settings = emptyCatalog();
    writeAlias(settings);
    {
        Catalog catalog(settings);
        catalog.createSchema();
        exec(catalog, QStringLiteral("drop table Components"));
        exec(catalog, QStringLiteral("drop table DataSheets"));
    }
    try {
        // Opening refuses a catalog that has just part of its tables, whereas one with none opens,
        // as the other tests here rely on. Init still has to get at such a catalog in order to
        // complete it.
        Catalog catalog(settings);
        ADD_FAILURE() << "a catalog without two of its tables opened";
    } catch (const CatalogError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("lacks the tables Components, DataSheets"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("alias \"T\""))) << e.what();
    }
    const QProcessEnvironment env = toolEnvironment(dir.path());
    const Tool search = runTool(env, {"--alias", "T", "search-components"});
    EXPECT_EQ(search.exitCode, 1) << describe(search);
    EXPECT_TRUE(search.err.contains(QStringLiteral("lacks the tables"))) << describe(search);
    const Tool init = runTool(env, {"--alias", "T", "init"});
    EXPECT_EQ(init.exitCode, 0) << describe(init);
    const Tool after = runTool(env, {"--alias", "T", "search-components"});
    EXPECT_EQ(after.exitCode, 0) << describe(after);
}

TEST_P(CatalogTables, ACatalogWithoutTablesIsToldSoWithHowToMakeThem)
{
    const ConnectionSettings settings = emptyCatalog();
    writeAlias(settings);
    QTemporaryDir files;
    const QString exportPath = files.filePath(QStringLiteral("a.asc"));
    const QString library = files.filePath(QStringLiteral("a.lib"));
    for (const QString& file : {exportPath, library}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("(AsciiLibrary \"pattern\"\n)\n");
    }
    const QProcessEnvironment env = toolEnvironment(dir.path());
    // The commands that need the tables, reading and writing. Each must stop at the missing tables
    // before any complaint of its own, such as that there is no library 1 to forget, and must
    // print nothing as a result.
    const QList<QStringList> commands{{"search-patterns"},
                                      {"search-components", "--name1", "x"},
                                      {"libraries"},
                                      {"check"},
                                      {"import-patterns", exportPath, library},
                                      {"forget-library", "--kind", "patterns", "1"}};
    for (const QStringList& command : commands) {
        const Tool run = runTool(env, QStringList{"--alias", "T"} + command);
        EXPECT_EQ(run.exitCode, 1) << describe(run);
        EXPECT_EQ(run.out, QString()) << describe(run);
        EXPECT_TRUE(run.err.contains(QStringLiteral("alias \"T\"")) && run.err.contains(QStringLiteral(
                                                                              "has no tables yet; velmora-catalog init makes them")))
            << describe(run);
    }
    EXPECT_EQ(runTool(env, {"--alias", "T", "init"}).exitCode, 0);
    EXPECT_EQ(runTool(env, {"--alias", "T", "search-patterns"}).exitCode, 0);
}

// Two programs making the tables at once: the second waits for the first and then says so.
TEST(CatalogTablesPostgreSQL, AnInitWhileAnotherMakesTheTablesWaitsAndSaysSo)
{
    QTemporaryDir dir;
    ConnectionSettings settings = PostgresServer::shared().newDatabase();
    // Made before the connections below and so run after they are closed, since local objects go
    // in reverse order. PostgreSQL refuses to drop a database that still has sessions.
    const auto drop = qScopeGuard([&] { PostgresServer::shared().dropDatabase(settings.dbname); });
    settings.alias = QStringLiteral("T");
    QDir().mkpath(dir.filePath(QStringLiteral("velmora")));
    {
        QSettings ini(dir.filePath(QStringLiteral("velmora/catalog-aliases.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("T/engine"), QStringLiteral("postgresql"));
        ini.setValue(QStringLiteral("T/host"), settings.host);
        ini.setValue(QStringLiteral("T/port"), settings.port);
        ini.setValue(QStringLiteral("T/dbname"), settings.dbname);
    }
    Catalog first(settings);
    Catalog watcher(settings);
    QSqlQuery making(first.database());
    ASSERT_TRUE(making.exec(QStringLiteral("begin")));
    // Plays the first program by taking the lock that init asks for. The lock belongs to the
    // transaction, so nothing but its end releases it.
    ASSERT_TRUE(making.exec(QStringLiteral("select pg_advisory_xact_lock(hashtext('velmora.schema'))")));

    QProcess init;
    init.setProcessEnvironment(toolEnvironment(dir.path()));
    init.start(QStringLiteral(VELMORA_TOOL), {"--alias", "T", "init"});
    ASSERT_TRUE(init.waitForStarted());
    // Until the second program waits for the lock the first holds (or has ended without).
    QDeadlineTimer patience(120000);
    bool waiting = false;
    // Leaves the loop as soon as the tool waits for the lock, and also when it has ended without
    // waiting, which the check after the loop then reports with the tool's output. `watcher` asks
    // because `first` is in the middle of its transaction.
    while (!waiting && !patience.hasExpired() && init.state() == QProcess::Running) {
        QSqlQuery q(watcher.database());
        ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from pg_locks where locktype = 'advisory' and not granted")));
        waiting = q.next() && q.value(0).toInt() > 0;
        if (!waiting)
            init.waitForFinished(10);
    }
    ASSERT_TRUE(waiting) << init.readAllStandardOutput().toStdString() << init.readAllStandardError().toStdString();
    // Makes the tables inside the open transaction, where the waiting tool cannot see them yet.
    // The commit shows them and frees the lock together, so the tool finds them complete when its
    // turn comes.
    for (const QString& statement : splitSchema(QStringLiteral(":/catalog/schema-postgresql.sql")))
        ASSERT_TRUE(making.exec(statement)) << statement.toStdString();
    ASSERT_TRUE(making.exec(QStringLiteral("commit")));
    const Tool second = finish(init);
    EXPECT_EQ(second.exitCode, 0) << describe(second);
    EXPECT_EQ(second.out.trimmed(),
              QStringLiteral("another program made the catalog tables for alias T while this one waited for it"));
    EXPECT_EQ(second.err, QString());
    EXPECT_EQ(Catalog(settings).missingTables(), QStringList());
}

// A catalog an earlier version made holds every table but not every index (on
// PostgreSQL not the stored component name either); init adds them, and says which.
TEST_P(CatalogTables, InitGivesACatalogOfAnEarlierVersionWhatItLacks)
{
    const bool postgres = GetParam() == Engine::PostgreSQL;
    const ConnectionSettings settings = emptyCatalog();
    writeAlias(settings);
    {
        Catalog catalog(settings);
        catalog.createSchema();
        // A row stored before the column is dropped. The column that init adds must be filled for
        // rows already there, which the search at the end of this test finds out.
        exec(catalog, QStringLiteral("insert into Components (UID, LibraryUID, ComponentName, Hash) values (1, 1, 'sn74hc00', 5)"));
        exec(catalog, QStringLiteral("drop index Manufacturers_ManufacturerName"));
        if (postgres) {
            // The order matters: PostgreSQL does not drop an extension while an index depends on
            // it. The first statement removes the index on the patterns, and dropping the column
            // takes the components' index with it, so the extension can go last.
            exec(catalog, QStringLiteral("drop index Patterns_NameTrigrams"));
            exec(catalog, QStringLiteral("alter table Components drop column UpperComponentName"));
            exec(catalog, QStringLiteral("drop extension pg_trgm"));
        }
    }
    const QProcessEnvironment env = toolEnvironment(dir.path());
    const Tool init = runTool(env, {"--alias", "T", "init"});
    EXPECT_EQ(init.exitCode, 0) << describe(init);
    // What init is expected to name, in its own order. Components_NameTrigrams is in the list
    // although no statement above drops it by name, because it went with its column.
    const QString added = postgres ? QStringLiteral("Components.UpperComponentName, Patterns_NameTrigrams, "
                                                    "Components_NameTrigrams, Manufacturers_ManufacturerName")
                                   : QStringLiteral("Manufacturers_ManufacturerName");
    EXPECT_EQ(init.out.trimmed(), QStringLiteral("completed the catalog of alias T with ") + added) << describe(init);
    {
        Catalog catalog(settings);
        // The query expects its name bound as :Name, but countOn runs plain text, so the name is
        // put in as a quoted literal.
        EXPECT_EQ(countOn(settings, QString(catalog.dialect().indexExistsQuery())
                                        .replace(QLatin1String(":Name"), QLatin1String("'Manufacturers_ManufacturerName'"))),
                  1);
        // The searches read the stored name again.
        const QString translated = catalog.dialect().translate(
            QStringLiteral("select UID from Components where position('74H' in upper(ComponentName)) > 0"));
        EXPECT_TRUE(translated.contains(QLatin1String("UpperComponentName"))) << translated.toStdString();
        EXPECT_EQ(countOn(settings, translated), 1);
    }
    const Tool again = runTool(env, {"--alias", "T", "init"});
    EXPECT_EQ(again.exitCode, 1) << describe(again);
    EXPECT_TRUE(again.err.contains(QStringLiteral("has all its tables already"))) << describe(again);
}

INSTANTIATE_TEST_SUITE_P(Engines, CatalogTables, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

TEST(CatalogTablesSQLite, TheProgramsOwnCatalogIsCompletedWhenItsMakingWasCutShort)
{
    QTemporaryDir config;
    QTemporaryDir data;
    const QString file = data.filePath(QStringLiteral("velmora/Velmora.sqlite"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile(file).open(QIODevice::WriteOnly);  // what a kill before the first table leaves
    // Run without an alias and with an empty configuration folder, so the tool uses its own
    // catalog. The file is there but has no tables; they are made on opening, and the search ends
    // with 0 found instead of an error.
    const Tool run = runTool(toolEnvironment(config.path(), data.path()), {"search-patterns"});
    EXPECT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_TRUE(run.out.trimmed().endsWith(QStringLiteral("count\t0"))) << describe(run);
}

// Every catalog error names the alias and the catalog.
TEST(CatalogMessages, EveryCatalogErrorNamesTheAliasAndTheCatalog)
{
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.sqlite"));
    writeFile(junk, QByteArray(4096, 'j'));
    TestCatalog sqlite(Engine::SQLite);
    TestCatalog postgres(Engine::PostgreSQL);
    // Two cases fail while opening and two in a statement on an open catalog, with both engines in
    // each pair, so the alias and the place have to be added wherever an error can start. `names`
    // is the part of the message that each must contain.
    const struct {
        const char* what;
        std::function<void()> run;
        QString names;
    } cases[] = {
        {"a file that is no database",
         [&] {
             ConnectionSettings s;
             s.alias = QStringLiteral("Junk");
             s.database = junk;
             // Opens a catalog that is dropped again at once. The braces matter: with parentheses
             // the line would declare a new variable called s.
             Catalog{s};
         },
         QStringLiteral("catalog of alias \"Junk\" at ") + junk},
        {"a database that is not on the server",
         [&] {
             ConnectionSettings s = postgres.settings();
             s.alias = QStringLiteral("Gone");
             s.dbname = QStringLiteral("no_such_database");
             Catalog{s};
         },
         QStringLiteral("catalog of alias \"Gone\", database \"no_such_database\" on ") + postgres.settings().host},
        {"a statement SQLite refuses",
         [&] { sqlite.catalog().lookupOrInsert(QStringLiteral("NoSuchTable"), QStringLiteral("x"), QStringLiteral("Name")); },
         QStringLiteral("catalog of alias \"Velmora\" at ") + sqlite.settings().database},
        {"a statement PostgreSQL refuses",
         [&] { postgres.catalog().nextUID(QStringLiteral("NoSuchTable")); },
         QStringLiteral("catalog of alias \"Velmora\", database \"%1\"").arg(postgres.settings().dbname)},
    };
    for (const auto& c : cases) {
        try {
            c.run();
            ADD_FAILURE() << c.what << " raised nothing";
        } catch (const CatalogError& e) {
            EXPECT_TRUE(e.message().contains(c.names)) << c.what << ": " << e.what();
        }
    }
}

// An SQLite catalog, made on first use, on a small file system of its own that is
// mounted over `folder` while this lives (as root).
struct CatalogOnTmpfs {
    CatalogOnTmpfs(QString where, const char* options) : folder(std::move(where))
    {
        QDir().mkpath(folder);
        // A mount that fails is only noted here, because a constructor cannot use ASSERT. The
        // tests check mounted() first; otherwise they would go on in an ordinary folder of the
        // disk.
        mounted_ = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options) == 0;
        settings.alias = QStringLiteral("T");
        settings.database = folder + QStringLiteral("/c.sqlite");
        settings.createIfMissing = true;
    }
    ~CatalogOnTmpfs()
    {
        // A lazy unmount: the file system leaves the folder at once even if a file on it is still
        // open. It has to come before the temporary folder around it is removed, so that folder
        // must be declared first.
        if (mounted_)
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }
    // A copy would unmount the folder when destroyed, while the first object still uses it.
    CatalogOnTmpfs(const CatalogOnTmpfs&) = delete;
    CatalogOnTmpfs& operator=(const CatalogOnTmpfs&) = delete;
    bool mounted() const { return mounted_; }

    QString folder;
    ConnectionSettings settings;

private:
    bool mounted_ = false;
};

// A catalog this user may read but not write: searched, never imported into.
TEST(ReadOnlyCatalog, ACatalogThatCannotBeWrittenOpensForSearchingAndRefusesImports)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a read-only folder or an immutable file needs root here";
    QTemporaryDir dir;
    CatalogOnTmpfs small(dir.filePath(QStringLiteral("ro")), "size=8m");
    ASSERT_TRUE(small.mounted());
    const QString& folder = small.folder;
    ConnectionSettings& settings = small.settings;
    const QString generalLibrary = libraryFile(dir.path(), "general.lib");
    const QString newLibrary = libraryFile(dir.path(), "new.lib");
    // The catalog lives for this one statement. It has to be closed before the cases run, because
    // a file system with a file open for writing cannot be made read-only.
    ReadASCIIPatterns(*std::make_unique<Catalog>(settings), samples + QStringLiteral("/patterns/general.asc"),
                      generalLibrary);
    QDir().mkpath(dir.filePath(QStringLiteral("velmora")));
    {
        QSettings ini(dir.filePath(QStringLiteral("velmora/catalog-aliases.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("T/engine"), QStringLiteral("sqlite"));
        ini.setValue(QStringLiteral("T/database"), settings.database);
    }
    const QProcessEnvironment env = toolEnvironment(dir.path());
    const QString exportPath = dir.filePath(QStringLiteral("p.asc"));
    writeFile(exportPath, patternExport(5));

    // Root passes over permission bits, so taking write permission away would change nothing for
    // this test. A read-only mount and the immutable flag hold for root too. The first also stops
    // new files beside the catalog, while the second stops changes to the catalog file itself.
    const struct {
        const char* what;
        std::function<bool()> makeReadOnly;
        std::function<bool()> undo;
    } cases[] = {
        {"a read-only folder",
         [&] { return ::mount(nullptr, QFile::encodeName(folder).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; },
         [&] { return ::mount(nullptr, QFile::encodeName(folder).constData(), nullptr, MS_REMOUNT, nullptr) == 0; }},
        {"an immutable file", [&] { return setImmutable(settings.database, true); },
         [&] { return setImmutable(settings.database, false); }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.makeReadOnly()) << c.what;
        const Tool search = runTool(env, {"--alias", "T", "search-patterns"});
        EXPECT_EQ(search.exitCode, 0) << c.what << "\n" << describe(search);
        EXPECT_TRUE(search.out.trimmed().endsWith(QStringLiteral("count\t4"))) << c.what << "\n" << describe(search);
        for (const char* reading : {"check", "libraries"}) {
            const Tool run = runTool(env, {"--alias", "T", reading});
            EXPECT_EQ(run.exitCode, 0) << c.what << " " << reading << "\n" << describe(run);
        }
        // A library the catalog knows and one it does not: the import must be refused whether or
        // not it would first have to add a row for the library.
        for (const QString& library : {generalLibrary, newLibrary}) {
            const Tool import = runTool(env, {"--alias", "T", "import-patterns", exportPath, library});
            EXPECT_EQ(import.exitCode, 1) << c.what << "\n" << describe(import);
            EXPECT_TRUE(import.err.contains(QStringLiteral("can only be read by this user"))) << c.what << "\n"
                                                                                             << describe(import);
        }
        ASSERT_TRUE(c.undo()) << c.what;
        // Checked once the catalog can be written again: the four sample patterns are still there,
        // and none of the five from the refused imports were added.
        EXPECT_EQ(countOn(settings, QStringLiteral("select count(*) from Patterns")), 4) << c.what;
    }
}

// The program's own catalog (made on first use), made before the import record existed and
// now readable only: it opens for searching as a writable one would gain the record.
TEST(ReadOnlyCatalog, AnEarlierCatalogMadeOnFirstUseOpensForSearchingWithoutTheRecord)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "an immutable file needs root here";
    QTemporaryDir dir;
    CatalogOnTmpfs small(dir.filePath(QStringLiteral("ro")), "size=8m");
    ASSERT_TRUE(small.mounted());
    const ConnectionSettings& settings = small.settings;
    const QString library = libraryFile(dir.path(), "general.lib");
    {
        Catalog catalog(settings);
        ReadASCIIPatterns(catalog, samples + QStringLiteral("/patterns/general.asc"), library);
        QSqlQuery drop(catalog.database());
        // Gives the catalog the shape it had before there was an import record: everything is
        // there except that one table.
        ASSERT_TRUE(drop.exec(QStringLiteral("drop table ImportRecords")));
    }
    ASSERT_TRUE(setImmutable(settings.database, true));
    // Takes the flag away on every way out, including a failed ASSERT, since an immutable file
    // cannot be deleted. It stands after `small` and before `catalog`, so the catalog is closed
    // first, then the flag goes, then the file system.
    const auto mutableAgain = qScopeGuard([&] { setImmutable(settings.database, false); });

    // Declared outside the try because the rest of the test uses it. FAIL returns from the test,
    // so the pointer is not used after a refused opening.
    std::unique_ptr<Catalog> catalog;
    try {
        catalog = std::make_unique<Catalog>(settings);
    } catch (const CatalogError& e) {
        FAIL() << "the catalog was refused: " << e.what();
    }
    EXPECT_TRUE(catalog->readOnly());
    QSqlQuery q(catalog->database());
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from Patterns")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 4);
    q.finish();
    // The librarian's list and check read it as one whose imports were never recorded.
    try {
        const std::vector<LibraryEntry> libraries = listLibraries(*catalog);
        ASSERT_EQ(libraries.size(), 1u);
        // With no record table the library is listed all the same, and its last import is empty
        // rather than an error.
        EXPECT_FALSE(libraries.front().lastImport.has_value());
        EXPECT_TRUE(checkCatalog(*catalog).empty());
    } catch (const CatalogError& e) {
        ADD_FAILURE() << "the librarian's tools failed: " << e.what();
    }
    try {
        ReadASCIIPatterns(*catalog, samples + QStringLiteral("/patterns/general.asc"), library);
        ADD_FAILURE() << "the import ran";
    } catch (const CatalogError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("can only be read by this user"))) << e.what();
    }
}

// Fills its file system to the last byte once the import has stored its last row.
class DiskFillsAtTheLastRow : public ImportObserver {
public:
    DiskFillsAtTheLastRow(QString filler, int lastRow) : filler_(std::move(filler)), lastRow_(lastRow) {}
    void rowStored(int count) override
    {
        // Does nothing until the count equals the last row, so the import has stored all the
        // others with room to spare.
        if (count != lastRow_)
            return;
        QFile file(filler_);
        if (!file.open(QIODevice::WriteOnly))
            return;
        const QByteArray page(4096, 'f');
        // The flush is needed in every turn: QFile buffers, so a write alone can report success
        // for bytes that the file system then refuses. The loop ends at the first page that does
        // not fit.
        while (file.write(page) == page.size() && file.flush())
            ;
        // Stays false if the filler could not be opened. The test checks it, so that an import
        // which never met a full disk does not pass.
        full = true;
    }
    bool full = false;

private:
    QString filler_;
    int lastRow_;
};

TEST(SQLiteCheckpoint, ACheckpointThatADiskFullRefusesAfterTheRowsAreCommittedFailsNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    QTemporaryDir dir;
    CatalogOnTmpfs small(dir.filePath(QStringLiteral("small")), "size=4m");
    ASSERT_TRUE(small.mounted());
    const QString& folder = small.folder;
    ConnectionSettings& settings = small.settings;
    const QString exportPath = dir.filePath(QStringLiteral("p.asc"));
    writeFile(exportPath, patternExport(1000));

    // The rows go to the log; the checkpoint at the end copies them into the catalog file,
    // which must grow for them, and the disk is full by then.
    DiskFillsAtTheLastRow observer(folder + QStringLiteral("/filler"), 1000);
    {
        Catalog catalog(settings);
        try {
            // All 1000 rows must be reported as stored, without an error: once they are in the log
            // they are committed, and copying them into the catalog file can wait.
            EXPECT_EQ(ReadASCIIPatterns(catalog, exportPath, QStringLiteral("/libs/p.lib"), &observer).rowsStored, 1000);
        } catch (const Error& e) {
            ADD_FAILURE() << "the import failed: " << e.what();
        }
        ASSERT_TRUE(observer.full);
        QSqlQuery checkpoint(catalog.database());
        const bool done = checkpoint.exec(QStringLiteral("pragma wal_checkpoint(passive)")) && checkpoint.next() &&
                          checkpoint.value(0).toInt() == 0;
        EXPECT_FALSE(done) << "the checkpoint did not meet a full disk";
    }
    // Removed after the catalog is closed, so closing it also took place on the full disk. With
    // room again, the next connection can read the rows from the log and copy them over.
    QFile::remove(folder + QStringLiteral("/filler"));
    // If the catalog file were gone, opening must fail now rather than make a new, empty one.
    settings.createIfMissing = false;
    EXPECT_EQ(countOn(settings, QStringLiteral("select count(*) from Patterns")), 1000);
}

} // namespace
