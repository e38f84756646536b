#pragma once

#include "catalog/AliasSettings.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace velmora::test {

// A private PostgreSQL server in a temporary folder, reachable only through a Unix socket
// in that folder. As root, the server runs as the unprivileged user "postgres".
class PostgresServer {
public:
    struct Options {
        bool durable = false;  // keep fsync on, for benchmarks that must not cheat
    };
    explicit PostgresServer(Options options);
    PostgresServer() : PostgresServer(Options{}) {}
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // The one server of this test process, started on first use and stopped at exit.
    // VELMORA_TEST_PGHOST (socket folder) and VELMORA_TEST_PGPORT name a running server
    // to use instead.
    static PostgresServer& shared();

    QString socketDirectory() const { return socketDir_; }
    int port() const { return port_; }

    // A new empty database with a name of its own; dropDatabase removes it.
    QString createDatabase();
    void dropDatabase(const QString& name);
    // The connection settings of a new empty database on this server.
    ConnectionSettings newDatabase();
    // Runs one statement on the server's maintenance database.
    void execute(const QString& sql);

    // Stops and starts the server process (for fault tests); the data stays.
    void stop();
    void start();
    // Ends the server at once, as a crash would: what it had not written to its disk is
    // lost. start() brings it back through its recovery.
    void crash();

private:
    void run(const QString& program, const QStringList& args, bool asServerUser);
    void stopWith(const QString& mode);

    Options options_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString binDir_;
    QString socketDir_;
    QString dataDir_;
    int port_ = 5432;
    bool external_ = false;
    bool running_ = false;
    bool watchdogStarted_ = false;
};

} // namespace velmora::test
