#include "catalog/Dialect.h"

#include "catalog/CatalogError.h"
#include "catalog/SqliteWalWrites.h"
#include "catalog/StatementRewriter.h"
#include "catalog/Statement.h"
#include "catalog/Statements.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <chrono>
#include <sqlite3.h>
#include <thread>

namespace velmora {

namespace {

class SqliteDialect : public Dialect {
public:
    QString driverName() const override { return QStringLiteral("QSQLITE"); }
    void configure(QSqlDatabase& db, const ConnectionSettings& settings) const override;
    void prepareNewDatabase(QSqlDatabase& db) const override;
    void prepareSession(QSqlDatabase& db) const override;
    void describeColumns(QSqlDatabase& db) const override;
    QString schemaResource() const override { return QStringLiteral(":/catalog/schema-sqlite.sql"); }
    void settle(QSqlDatabase& db) const override;
    bool preparesTransactions() const override { return true; }

protected:
    QString translateForEngine(const QString& sql) const override;
    QString storedNameQuery() const override;

private:
    static void waitBrieflyForTheWriteLock(QSqlDatabase& db);
};

// Transactions run through the driver's calls, since the server cannot prepare BEGIN.
class PostgresDialect : public Dialect {
public:
    QString driverName() const override { return QStringLiteral("QPSQL"); }
    void configure(QSqlDatabase& db, const ConnectionSettings& settings) const override;
    void prepareSession(QSqlDatabase& db) const override;
    QString schemaResource() const override { return QStringLiteral(":/catalog/schema-postgresql.sql"); }
    // A team shares the server's catalog: two designers' imports must not take the same
    // next UID between its read and the insert, so each row holds a lock on its table's
    // UIDs until it is committed.
    const char* rowLock() const override;
    const char* readingTransaction() const override;

protected:
    QString storedNameQuery() const override;
};

} // namespace

void execOrThrow(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw CatalogError(engineMessage(query.lastError()));
}

std::unique_ptr<Dialect> Dialect::forEngine(Engine engine)
{
    if (engine == Engine::PostgreSQL)
        return std::make_unique<PostgresDialect>();
    return std::make_unique<SqliteDialect>();
}

QString Dialect::translate(const QString& sql) const
{
    // A name-piece filter upper-cases the name of every row it looks at, up to three
    // times, which is most of a search's time; the stored column holds the same value.
    if (!storedUpperName_)
        return translateForEngine(sql);
    return translateForEngine(replaceColumnCall(sql, QLatin1StringView("upper"), QLatin1StringView("ComponentName"),
                                                QLatin1StringView("UpperComponentName")));
}

void Dialect::inspectSchema(QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.exec(storedNameQuery()))
        throw CatalogError(engineMessage(q.lastError()));
    storedUpperName_ = q.next() && q.value(0).toInt() == 1;
}

QString SqliteDialect::translateForEngine(const QString& sql) const
{
    return rewritePositionToInstr(sql);
}

QString SqliteDialect::storedNameQuery() const
{
    return QStringLiteral("select count(*) from main.pragma_table_xinfo('Components') "
                          "where name = 'UpperComponentName' collate nocase");
}

QString PostgresDialect::storedNameQuery() const
{
    return QStringLiteral("select count(*) from information_schema.columns where table_schema = current_schema() "
                          "and table_name = 'components' and column_name = 'uppercomponentname'");
}

const char* PostgresDialect::rowLock() const
{
    return sql::lockTableUids;
}

const char* PostgresDialect::readingTransaction() const
{
    return sql::readFromOneSnapshot;
}

void SqliteDialect::waitBrieflyForTheWriteLock(QSqlDatabase& db)
{
    // Two programs importing at once each hold the write lock for one row at a time and
    // take it again microseconds after letting it go. SQLite's own busy wait sleeps up to
    // 100 ms between looks and can miss every such gap until it gives up; looking every
    // 100 microseconds finds one within a few rows. It gives up after about 5 seconds.
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw CatalogError(QStringLiteral("The catalog engine driver gave no SQLite connection"));
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    sqlite3_busy_handler(
        connection,
        [](void*, int looks) {
            constexpr int lookEvery = 100;  // microseconds
            if (looks >= 5'000'000 / lookEvery)
                return 0;
            std::this_thread::sleep_for(std::chrono::microseconds(lookEvery));
            return 1;
        },
        nullptr);
}

void SqliteDialect::configure(QSqlDatabase& db, const ConnectionSettings& settings) const
{
    batchWalWrites();
    db.setDatabaseName(settings.database);
}

void SqliteDialect::prepareNewDatabase(QSqlDatabase& db) const
{
    // Rows are small and every statement commits on its own: small pages keep the bytes
    // written per commit low, which is most of an import's time.
    execOrThrow(db, QStringLiteral("pragma page_size = 1024"));
}

void SqliteDialect::prepareSession(QSqlDatabase& db) const
{
    waitBrieflyForTheWriteLock(db);
    // WAL with NORMAL sync: every statement takes effect when it runs, without a disk
    // flush per statement, which the import's one-statement-per-row rhythm needs.
    execOrThrow(db, QStringLiteral("pragma journal_mode = wal"));
    execOrThrow(db, QStringLiteral("pragma synchronous = normal"));
    // A checkpoint flushes both files to the disk. At the default of 1000 small pages an
    // import would wait for one every few hundred rows; 10 MB of WAL keeps them rare.
    execOrThrow(db, QStringLiteral("pragma wal_autocheckpoint = 10000"));
    // Every keystroke in a search box scans the whole table: reading it through a memory
    // map rather than a system call per small page keeps that scan within a keystroke.
    execOrThrow(db, QStringLiteral("pragma mmap_size = 1073741824"));
    QSqlQuery attached(db);
    if (!attached.exec(QStringLiteral("select 1 from pragma_database_list where name = 'system'")))
        throw CatalogError(engineMessage(attached.lastError()));
    if (!attached.next())
        execOrThrow(db, QStringLiteral("attach database ':memory:' as system"));
    attached.finish();
    describeColumns(db);
}

void SqliteDialect::settle(QSqlDatabase& db) const
{
    // The pages an import wrote since the last checkpoint live in the WAL, where a reader
    // finds each through the log's index and a system call rather than the memory map:
    // a search over them took twice as long. Copied into the catalog file now, without
    // waiting for readers, they are read as the rest.
    execOrThrow(db, QStringLiteral("pragma wal_checkpoint(passive)"));
}

void SqliteDialect::describeColumns(QSqlDatabase& db) const
{
    // SQLite keeps no column widths of its own; system.Columns is derived from the
    // declared types of the catalog's tables, as the other engine reports them.
    execOrThrow(db, QStringLiteral("drop table if exists system.Columns"));
    execOrThrow(db, QStringLiteral("create table system.Columns (Name text collate nocase, "
                                   "Parent text collate nocase, Field_Length integer)"));
    QSqlQuery columns(db);
    if (!columns.exec(QStringLiteral(
            "select m.name, c.name, c.type from main.sqlite_master m, pragma_table_info(m.name) c "
            "where m.type = 'table' and m.name not like 'sqlite%'")))
        throw CatalogError(engineMessage(columns.lastError()));
    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral("insert into system.Columns (Parent, Name, Field_Length) values (?, ?, ?)")))
        throw CatalogError(engineMessage(insert.lastError()));
    static const QRegularExpression width(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
    while (columns.next()) {
        const QRegularExpressionMatch m = width.match(columns.value(2).toString());
        insert.addBindValue(columns.value(0));
        insert.addBindValue(columns.value(1));
        insert.addBindValue(m.hasMatch() ? m.captured(1).toInt() : 0);
        if (!insert.exec())
            throw CatalogError(engineMessage(insert.lastError()));
    }
}

void PostgresDialect::configure(QSqlDatabase& db, const ConnectionSettings& settings) const
{
    db.setDatabaseName(settings.dbname);
    db.setHostName(settings.host);
    if (settings.port > 0)
        db.setPort(settings.port);
    db.setUserName(settings.user);
    QStringList options{QStringLiteral("connect_timeout=10")};
    if (!settings.service.isEmpty())
        options << QStringLiteral("service=") + settings.service;
    db.setConnectOptions(options.join(QLatin1Char(';')));
}

void PostgresDialect::prepareSession(QSqlDatabase& db) const
{
    // The same promise as SQLite's NORMAL sync: a statement is committed and visible
    // when it returns, its WAL flush follows within moments.
    execOrThrow(db, QStringLiteral("set synchronous_commit = off"));
    execOrThrow(db, QStringLiteral("set client_min_messages = warning"));
}

} // namespace velmora
