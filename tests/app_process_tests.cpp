// Tests of the real program `velmora`, started as its own process in private user
// folders (XDG_RUNTIME_DIR, XDG_CONFIG_HOME, XDG_DATA_HOME), on the offscreen platform.
// The window probe (support/probe) reports from inside each process what it showed and
// answers its error boxes, so that a failed start can be checked without a user.
#include "tests/support/QtPrinters.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Has to be the very name the program gives its lock, since the tests look for this file in the
// session's runtime folder.
const QString lockFileName = QStringLiteral("2014-06-30 2234.lock");
constexpr int patience = 30000;  // ms; only a hung or broken program takes this long

// The folders that one user's desktop session gives its programs.
struct Session {
    // Makes the folders at once, so a session is ready for a program as soon as it exists. With
    // the default owner no ownership changes; any other owner needs the right to call chown, and a
    // refusal throws, which fails the test instead of running it with wrong rights.
    Session(const QString& root, uid_t owner = ::getuid()) : folder(root)
    {
        // mkpath also makes the missing parents, so the session's own folder comes into being
        // here.
        for (const QString& sub : {runtime(), config(), data(), cache()})
            QDir().mkpath(sub);
        ::chmod(QFile::encodeName(runtime()).constData(), 0700);
        // The session folder itself is handed over too, because the other user's program writes
        // its report there. The owner's number serves as the group as well.
        if (owner != ::getuid())
            for (const QString& path : {folder, runtime(), config(), data(), cache()})
                if (::chown(QFile::encodeName(path).constData(), owner, owner) != 0)
                    throw std::runtime_error("cannot hand " + path.toStdString() + " to another user");
    }
    QString runtime() const { return folder + QStringLiteral("/run"); }
    QString config() const { return folder + QStringLiteral("/config"); }
    QString data() const { return folder + QStringLiteral("/data"); }
    QString cache() const { return folder + QStringLiteral("/cache"); }
    QString lockFile() const { return runtime() + QLatin1Char('/') + lockFileName; }

    QString folder;
};

// The program and the probe's plugin folder.
struct Build {
    QString program = QStringLiteral(VELMORA_PROGRAM);
    QString plugins = QStringLiteral(VELMORA_PROBE_PLUGINS);
};

// A copy of the build in `folder`, for a user who may not read the build folder (a project
// in a home folder that only its owner may enter).
Build copyForEveryone(const QString& folder)
{
    // Copies the program and the probe, keeping the subfolder "generic", where Qt looks for this
    // kind of plugin below each plugin path. An existing target makes QFile::copy fail, so the
    // folder has to be a new one.
    const Build build;
    const Build copy{folder + QStringLiteral("/velmora"), folder + QStringLiteral("/plugins")};
    const QString probe = QStringLiteral("/generic/libvelmora_window_probe.so");
    if (!QDir().mkpath(copy.plugins + QStringLiteral("/generic")) || !QFile::copy(build.program, copy.program)
        || !QFile::copy(build.plugins + probe, copy.plugins + probe))
        throw std::runtime_error("cannot copy the program and the probe to " + folder.toStdString());
    // Folders need the execute bit for everyone, or the other user could not reach the files in
    // them. The rights are set here because new folders follow the umask and copied files take the
    // rights of their source.
    for (const QString& path : {folder, copy.plugins, copy.plugins + QStringLiteral("/generic")})
        ::chmod(QFile::encodeName(path).constData(), 0755);
    for (const QString& path : {copy.program, copy.plugins + probe})
        ::chmod(QFile::encodeName(path).constData(), 0755);
    return copy;
}

// The program started in a session, with the probe reporting to a file of its own.
class Program {
public:
    // Each extra assignment has the form NAME=value and is applied last, so it can replace a
    // setting made here. A filled runAs is a command with its arguments, to which the program's
    // path is added as the last argument. Once the constructor returns, the process has started,
    // but its window may still be to come.
    Program(const Session& session, const QString& report, const QStringList& extraEnvironment = {},
            const QStringList& runAs = {}, const Build& build = {})
        : report_(report)
    {
        const QString programPath = build.program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), session.runtime());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), session.config());
        env.insert(QStringLiteral("XDG_DATA_HOME"), session.data());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), session.cache());
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), build.plugins);
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("velmoraprobe"));
        env.insert(QStringLiteral("VELMORA_PROBE_REPORT"), report);
        // Splits at the first equals sign and keeps later ones in the value: "A=b=c" sets A to
        // "b=c".
        for (const QString& assignment : extraEnvironment)
            env.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
        process_.setProcessEnvironment(env);
        // Error output goes straight to the test's own, where it helps to explain a failure, while
        // standard output is dropped.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        if (runAs.isEmpty())
            process_.start(programPath, {});
        else
            process_.start(runAs.front(), runAs.mid(1) + QStringList{programPath});
        if (!process_.waitForStarted(patience))
            throw std::runtime_error("cannot start " + programPath.toStdString());
    }
    // Ends a program that is still running, also when a failed ASSERT leaves the test early, so
    // that none outlives its test and its temporary folders.
    ~Program()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(patience);
        }
    }

    // Reads the whole file afresh at each call, so it can be polled while the program runs and
    // still be asked after its end. Before the probe has made the file the list is empty, which
    // callers take as nothing reported yet.
    QStringList report() const
    {
        QFile file(report_);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList linesStartingWith(const QString& prefix) const
    {
        QStringList lines;
        for (const QString& line : report())
            if (line.startsWith(prefix))
                lines << line;
        return lines;
    }
    bool showedMainWindow() const { return !linesStartingWith(QStringLiteral("window fmVelmora")).isEmpty(); }

    // Polls the report until the window is named there, the program ends or the patience runs out.
    bool waitForMainWindow()
    {
        const QDeadlineTimer deadline(patience);
        while (!deadline.hasExpired()) {
            if (showedMainWindow())
                return true;
            // Serves as the pause between two looks, up to 50 ms, and notices an early end. The
            // report is then read once more, because the window line may have been written after
            // the look above.
            if (process_.waitForFinished(50))
                return showedMainWindow();
        }
        return false;
    }
    // True once the process has ended by itself.
    bool waitForEnd() { return process_.waitForFinished(patience) || process_.state() == QProcess::NotRunning; }
    // The wait of zero ms lets QProcess take note of an exit. No event loop runs in these tests,
    // so the state alone could still say Running for a program that has ended.
    bool running() { return !process_.waitForFinished(0) && process_.state() == QProcess::Running; }
    // The program gets no chance to clean up, so its lock stays behind; waiting for the end makes
    // the exit status valid for the caller.
    void kill()
    {
        process_.kill();
        process_.waitForFinished(patience);
    }
    int exitCode() const { return process_.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return process_.exitStatus(); }

private:
    QString report_;
    QProcess process_;
};

// Every test gets a fixture of its own and with it an empty temporary folder and a fresh user, so
// no lock, setting or catalog passes from one test to the next.
class ProgramProcess : public ::testing::Test {
protected:
    QString report(const char* name) const { return root_.filePath(QLatin1String(name) + QStringLiteral(".report")); }

    // Declared before user_, whose folders are made below it; the other order would use the folder
    // before it exists.
    QTemporaryDir root_;
    Session user_{root_.filePath(QStringLiteral("user"))};
};

// The parameter is the age of the first instance's lock in seconds.
class SecondInstance : public ProgramProcess, public ::testing::WithParamInterface<int> {};

TEST_P(SecondInstance, EndsAtOnceSilentlyWithCodeZeroWhileTheFirstRuns)
{
    Program first(user_, report("first"));
    ASSERT_TRUE(first.waitForMainWindow());
    // Without this the ageing below would have no file to work on, and the second start would
    // prove nothing about the lock.
    ASSERT_TRUE(QFile::exists(user_.lockFile()));
    // However long the first one has been running.
    std::filesystem::last_write_time(user_.lockFile().toStdString(),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::seconds(GetParam()));

    // Shares the session, and so the lock, but reports to its own file, so that its lines cannot
    // be mixed up with the first one's.
    Program second(user_, report("second"));
    ASSERT_TRUE(second.waitForEnd());
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // Shows that the probe was at work. Without it the two checks for no window and no box would
    // pass on an empty report.
    EXPECT_EQ(second.linesStartingWith(QStringLiteral("probe")).size(), 1) << "the probe did not watch the second instance";
    EXPECT_TRUE(second.linesStartingWith(QStringLiteral("window")).isEmpty()) << second.report().join('\n').toStdString();
    EXPECT_TRUE(second.linesStartingWith(QStringLiteral("box")).isEmpty()) << second.report().join('\n').toStdString();
    // The second instance must leave the first one and its lock untouched; a removed lock would
    // let a third one start.
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(QFile::exists(user_.lockFile()));
}

// Zero leaves the lock as good as new; 3600 sets its time back an hour, so a program that judged a
// lock by age alone could take it for a leftover.
INSTANTIATE_TEST_SUITE_P(LockAges, SecondInstance, ::testing::Values(0, 3600),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("JustTaken") : std::string("TakenAnHourAgo");
                         });

TEST_F(ProgramProcess, StartsAfterTheFirstInstanceWasKilled)
{
    {
        Program first(user_, report("first"));
        ASSERT_TRUE(first.waitForMainWindow());
        first.kill();
        // Confirms that the kill ended it. After a normal close the lock would be gone and the
        // next start would be an ordinary one.
        ASSERT_EQ(first.exitStatus(), QProcess::CrashExit);
    }
    ASSERT_TRUE(QFile::exists(user_.lockFile())) << "a killed instance leaves its lock behind";

    // Runs in the same session, so it meets the dead instance's lock and has to get past it.
    Program again(user_, report("again"));
    EXPECT_TRUE(again.waitForMainWindow()) << again.report().join('\n').toStdString();
    EXPECT_TRUE(again.running());
}

TEST_F(ProgramProcess, AnotherUsersInstanceIsNotBlocked)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "starting the program as another user needs root";
    constexpr uid_t nobody = 65534;
    // QTemporaryDir lets nobody but its owner in, so without this the other user could not reach
    // even the folders handed to them below.
    ASSERT_EQ(::chmod(QFile::encodeName(root_.path()).constData(), 0755), 0);
    const Session other(root_.filePath(QStringLiteral("other")), nobody);
    const Build theirBuild = copyForEveryone(root_.filePath(QStringLiteral("build")));

    Program first(user_, report("first"));
    ASSERT_TRUE(first.waitForMainWindow());
    // setpriv changes user and group, drops the extra groups and then becomes the program, so this
    // object watches the program itself. The report lies in the other user's folder because they
    // may not write to the test's own.
    Program theirs(other, other.folder + QStringLiteral("/theirs.report"), {},
                   {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                    QStringLiteral("--clear-groups"), QStringLiteral("--")},
                   theirBuild);
    EXPECT_TRUE(theirs.waitForMainWindow()) << theirs.report().join('\n').toStdString();
    // Getting a window is not enough: each user must hold a lock in their own runtime folder.
    EXPECT_TRUE(QFile::exists(other.lockFile())) << "the other user's instance runs without its own guard";
    EXPECT_TRUE(first.running());
}

// Nothing is configured here, so the program has to make its catalog in the data folder by itself.
// The probe setting has the window closed without a user; otherwise the wait for the end would run
// out.
TEST_F(ProgramProcess, ClosingTheWindowEndsWithCodeZeroOnAFreshMachine)
{
    Program program(user_, report("program"), {QStringLiteral("VELMORA_PROBE_CLOSE=1")});
    ASSERT_TRUE(program.waitForEnd());
    // Can be asked after the end, since the report file outlives the process.
    EXPECT_TRUE(program.showedMainWindow());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(program.linesStartingWith(QStringLiteral("box")).isEmpty()) << program.report().join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(user_.data() + QStringLiteral("/velmora/Velmora.sqlite")));
    // A normal end removes the lock, unlike a kill.
    EXPECT_FALSE(QFile::exists(user_.lockFile()));
}

TEST_F(ProgramProcess, AnAliasFileThatIsThereButCannotBeReadEndsWithCodeOneAndABoxNamingIt)
{
    // A link to a share that is not mounted: the program must not make a catalog of its own.
    const QString aliases = user_.config() + QStringLiteral("/velmora/catalog-aliases.ini");
    // The session made just the config folder itself; a link cannot be created in a subfolder that
    // is missing.
    QDir().mkpath(QFileInfo(aliases).absolutePath());
    // The target is never made. QFile::exists follows links and answers false for this one, so a
    // program that asked no more than that would take the alias file for absent and start as on a
    // fresh machine.
    ASSERT_TRUE(QFile::link(root_.filePath(QStringLiteral("unmounted/share/catalog-aliases.ini")), aliases));

    Program program(user_, report("program"));
    ASSERT_TRUE(program.waitForEnd());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_FALSE(program.showedMainWindow());
    const QStringList boxes = program.linesStartingWith(QStringLiteral("box"));
    ASSERT_EQ(boxes.size(), 1) << program.report().join('\n').toStdString();
    // The box must name the link's own path, which is where the user has to look, and not the
    // target.
    EXPECT_TRUE(boxes.front().contains(QStringLiteral("The alias file %1 cannot be read").arg(aliases)))
        << boxes.front().toStdString();
    EXPECT_FALSE(QFile::exists(user_.data() + QStringLiteral("/velmora/Velmora.sqlite")));
}

// One kind of database that cannot be opened, with the setting that leads there and the text by
// which the error box is recognised.
struct FailedStartCase {
    const char* name;
    const char* engine;
    const char* key;    // the setting that names the database
    const char* value;  // below the test's folder
    const char* shown;  // a piece of the engine's message
};

class FailedStart : public ProgramProcess, public ::testing::WithParamInterface<FailedStartCase> {};

TEST_P(FailedStart, ConfiguredAliasWithoutItsDatabaseEndsWithCodeOneBeforeAnyWindow)
{
    const FailedStartCase& c = GetParam();
    // An absolute path in both cases. For PostgreSQL it is given as the host, and a host that
    // begins with a slash means a folder with the server's socket, so no network is needed.
    const QString named = root_.filePath(QLatin1String(c.value));
    {
        // The inner block matters: QSettings writes its file at the latest when it is destroyed,
        // which has to happen before the program starts and reads it.
        QSettings aliases(user_.config() + QStringLiteral("/velmora/catalog-aliases.ini"), QSettings::IniFormat);
        aliases.beginGroup(QStringLiteral("Velmora"));
        aliases.setValue(QStringLiteral("engine"), QLatin1String(c.engine));
        aliases.setValue(QLatin1String(c.key), named);
        if (QLatin1String(c.engine) == QLatin1String("postgresql"))
            aliases.setValue(QStringLiteral("dbname"), QStringLiteral("velmora"));
    }

    Program program(user_, report("program"));
    ASSERT_TRUE(program.waitForEnd());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_FALSE(program.showedMainWindow());
    const QStringList boxes = program.linesStartingWith(QStringLiteral("box"));
    ASSERT_EQ(boxes.size(), 1) << program.report().join('\n').toStdString();
    // A box line reads "box ", title, tab, text. Skipping four characters and cutting at the first
    // tab turns "box velmora", a tab and a message into "velmora" and the message, which may hold
    // further tabs.
    const QString title = boxes.front().mid(4).section(QLatin1Char('\t'), 0, 0);
    const QString text = boxes.front().section(QLatin1Char('\t'), 1);
    EXPECT_EQ(title, QStringLiteral("velmora"));
    EXPECT_TRUE(text.contains(QLatin1String(c.shown), Qt::CaseInsensitive)) << text.toStdString();
    // Covers both cases: neither the missing database file nor the missing socket folder may
    // appear.
    EXPECT_FALSE(QFile::exists(named)) << "a configured catalog is never made up";
}

// The names become part of the test names, where GoogleTest takes letters and digits but no blanks
// or hyphens.
INSTANTIATE_TEST_SUITE_P(Aliases, FailedStart,
                         ::testing::Values(FailedStartCase{"SQLiteFileMissing", "sqlite", "database", "gone/Velmora.sqlite",
                                                           "gone/Velmora.sqlite"},
                                           FailedStartCase{"PostgreSQLServerAbsent", "postgresql", "host", "nosocket",
                                                           "nosocket"}),
                         [](const ::testing::TestParamInfo<FailedStartCase>& info) { return std::string(info.param.name); });

} // namespace
