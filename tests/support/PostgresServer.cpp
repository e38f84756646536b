/*
 * Runs PostgreSQL's own tools to set up, start and stop a throwaway server, or uses a running one
 * that the environment names. The constructor settles the folder and port, runs initdb and then
 * start(); after that running_ tells start(), stop() and crash() whether there is work, and
 * external_ makes all three do nothing. SQL goes through short-lived superuser connections to
 * socketDir_, whichever kind of server it is. A tool or statement that fails ends in a
 * std::runtime_error.
 */
#include "tests/support/PostgresServer.h"

#include "catalog/CatalogError.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace velmora::test {

namespace {

constexpr char serverUser[] = "postgres";
constexpr char superUser[] = "AdsSys";

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// Tries the versioned folders in descending name order, so 16 is taken before 15, and falls back
// to the PATH when none of them holds an initdb.
QString findBinDir()
{
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList entries = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
    for (const QString& version : entries) {
        const QString bin = versions.filePath(version + QStringLiteral("/bin"));
        if (QFileInfo::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    if (!initdb.isEmpty())
        return QFileInfo(initdb).absolutePath();
    fail(QStringLiteral("PostgreSQL's initdb was not found (install the postgresql package)"));
}

bool isRoot() { return geteuid() == 0; }

} // namespace

PostgresServer::PostgresServer(Options options) : options_(options)
{
    const QString host = qEnvironmentVariable("VELMORA_TEST_PGHOST");
    if (!host.isEmpty()) {
        external_ = true;
        socketDir_ = host;
        port_ = qEnvironmentVariableIntValue("VELMORA_TEST_PGPORT");
        // The conversion yields 0 for a variable that is unset or not a number.
        if (port_ == 0)
            port_ = 5432;
        return;
    }
    binDir_ = findBinDir();
    // The path has to stay short: the socket file is made inside it, and the system limits a Unix
    // socket's path to roughly a hundred bytes.
    dir_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/velmora-pg-XXXXXX"));
    if (!dir_->isValid())
        fail(QStringLiteral("cannot make a temporary folder for PostgreSQL"));
    socketDir_ = dir_->path();
    dataDir_ = socketDir_ + QStringLiteral("/data");
    // PostgreSQL refuses to run as root, and the temporary folder is open to its owner alone, so
    // it must change hands before initdb writes into it.
    if (isRoot()) {
        const passwd* user = getpwnam(serverUser);
        if (!user)
            fail(QStringLiteral("running as root, but there is no user \"postgres\" to run the test server"));
        if (chown(QFile::encodeName(socketDir_).constData(), user->pw_uid, user->pw_gid) != 0)
            fail(QStringLiteral("cannot hand the test server's folder to the user postgres"));
    }
    // With trust authentication the server asks for no password, so execute() can log in with the
    // role's name alone.
    run(binDir_ + QStringLiteral("/initdb"),
        {QStringLiteral("-D"), dataDir_, QStringLiteral("-U"), QLatin1String(superUser), QStringLiteral("-A"),
         QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"),
         QStringLiteral("--no-sync")},
        true);
    start();
}

PostgresServer::~PostgresServer()
{
    // run() throws when pg_ctl fails, and an exception that left a destructor would end the
    // program.
    try {
        stop();
    } catch (...) {
        // The folder goes with the QTemporaryDir; a server that will not stop is killed
        // with it by pg_ctl's own shutdown on the missing data folder.
    }
}

PostgresServer& PostgresServer::shared()
{
    static PostgresServer server;
    return server;
}

// Waits for the tool to end and throws with its output when it crashes, exits non-zero or takes
// over two minutes. For root, runuser changes the user first, and the "--" keeps the tool's
// options from being read as runuser's.
void PostgresServer::run(const QString& program, const QStringList& args, bool asServerUser)
{
    QProcess process;
    if (asServerUser && isRoot()) {
        QStringList wrapped{QStringLiteral("-u"), QLatin1String(serverUser), QStringLiteral("--"), program};
        wrapped << args;
        process.start(QStringLiteral("runuser"), wrapped);
    } else {
        process.start(program, args);
    }
    if (!process.waitForStarted(10000))
        fail(QStringLiteral("cannot start %1: %2").arg(program, process.errorString()));
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        fail(QStringLiteral("%1 failed: %2%3")
                 .arg(program, QString::fromLocal8Bit(process.readAllStandardError()),
                      QString::fromLocal8Bit(process.readAllStandardOutput())));
}

void PostgresServer::start()
{
    if (external_ || running_)
        return;
    // An empty listen_addresses turns TCP off. The port still names the socket file, .s.PGSQL.5432
    // for the default, so servers in different folders can share a number.
    QString settings = QStringLiteral("-k %1 -c listen_addresses= -p %2").arg(socketDir_).arg(port_);
    if (!options_.durable)
        settings += QStringLiteral(" -c fsync=off -c full_page_writes=off");
    run(binDir_ + QStringLiteral("/pg_ctl"),
        {QStringLiteral("-D"), dataDir_, QStringLiteral("-l"), socketDir_ + QStringLiteral("/server.log"),
         QStringLiteral("-w"), QStringLiteral("-o"), settings, QStringLiteral("start")},
        true);
    // Reached only once pg_ctl, told to wait by -w, reports the server as up; after a failure
    // start() can be called again.
    running_ = true;
    if (!watchdogStarted_) {
        // A test program that crashes or is killed never runs its destructors; the server
        // would outlive it. A small shell watches this process and stops the server then.
        const QString asUser = isRoot() ? QStringLiteral("runuser -u postgres -- ") : QString();
        // kill -0 sends no signal and only tests that the process exists, so the loop ends about a
        // second after it is gone. The stop goes by the data folder and so also finds a server
        // that was restarted meanwhile.
        const QString script =
            QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 1; done; "
                           "%2'%3/pg_ctl' -D '%4' -m immediate stop >/dev/null 2>&1; rm -rf '%5'")
                .arg(QCoreApplication::applicationPid())
                .arg(asUser, binDir_, dataDir_, socketDir_);
        watchdogStarted_ = QProcess::startDetached(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    }
}

// Fast mode rolls back open transactions, disconnects the clients and shuts down in order.
void PostgresServer::stop()
{
    stopWith(QStringLiteral("fast"));
}

// Immediate mode skips the shutdown checkpoint, so the next start() has to replay the write-ahead
// log.
void PostgresServer::crash()
{
    stopWith(QStringLiteral("immediate"));
}

void PostgresServer::stopWith(const QString& mode)
{
    if (external_ || !running_)
        return;
    // Cleared before pg_ctl runs, so the destructor does not repeat a stop that failed.
    running_ = false;
    run(binDir_ + QStringLiteral("/pg_ctl"),
        {QStringLiteral("-D"), dataDir_, QStringLiteral("-w"), QStringLiteral("-m"), mode, QStringLiteral("stop")}, true);
}

void PostgresServer::execute(const QString& sql)
{
    // Qt keeps connections by name for the whole process; the atomic counter gives each call its
    // own, also across threads.
    static QAtomicInt counter;
    const QString name = QStringLiteral("velmora-test-admin-%1").arg(counter.fetchAndAddRelaxed(1));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // The client library takes a host that begins with a slash as the folder of a Unix socket.
        db.setHostName(socketDir_);
        db.setPort(port_);
        db.setUserName(QLatin1String(superUser));
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open())
            fail(QStringLiteral("cannot reach the test server: %1").arg(db.lastError().text()));
        QSqlQuery query(db);
        if (!query.exec(sql))
            fail(QStringLiteral("%1: %2").arg(sql, query.lastError().text()));
        query.finish();
        db.close();
    }
    // The inner block has destroyed db and query by now; removing a connection that is still
    // referenced makes Qt warn and leaves those objects unusable.
    QSqlDatabase::removeDatabase(name);
}

QString PostgresServer::createDatabase()
{
    static QAtomicInt counter;
    // Process 4711 gets velmora_4711_0, then velmora_4711_1, so test programs that run side by
    // side on one external server do not collide.
    const QString name = QStringLiteral("velmora_%1_%2").arg(getpid()).arg(counter.fetchAndAddRelaxed(1));
    // Letters as a server set up in a desktop's UTF-8 locale knows them (its upper() folds
    // é to É), in the server's own byte order.
    execute(QStringLiteral("create database %1 template template0 encoding 'UTF8' lc_collate 'C' lc_ctype 'C.UTF-8'")
                .arg(name));
    return name;
}

ConnectionSettings PostgresServer::newDatabase()
{
    ConnectionSettings settings;
    settings.engine = Engine::PostgreSQL;
    settings.host = socketDirectory();
    settings.port = port();
    settings.dbname = createDatabase();
    return settings;
}

void PostgresServer::dropDatabase(const QString& name)
{
    // Force ends sessions still connected to the database, which would otherwise make the drop
    // fail.
    execute(QStringLiteral("drop database if exists %1 with (force)").arg(name));
}

} // namespace velmora::test
