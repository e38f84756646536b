#include "catalog/Dialect.h"

#include "catalog/CatalogError.h"
#include "catalog/LibPq.h"
#include "catalog/FileRangeLock.h"
#include "catalog/SchemaText.h"
#include "catalog/SqliteWalWrites.h"
#include "catalog/StatementRewriter.h"
#include "catalog/Statement.h"
#include "catalog/Statements.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sqlite3.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace velmora {

namespace {

// What the SQLite log gathers before a checkpoint, and during an import, in KiB; set in
// pages of the catalog's own size (1 KiB in catalogs of earlier versions, 4 KiB now).
constexpr int checkpointKiB = 10000;
constexpr int importCheckpointKiB = 400000;
// The page size of a new catalog. A refresh read a million rows' index through pages of
// 1 KiB, each a step of the engine's own: with 4 KiB the count of "sot" took 40 ms rather
// than 59 and the first screens a quarter less.
constexpr int newCatalogPageBytes = 4096;
// Page caches, as `pragma cache_size` takes them (negative: in KiB). A session keeps
// SQLite's usual one; an import's is given back when it ends. A group of 250 ms at a
// million rows dirties more index pages than 64 MB hold, and the cache spilled them into
// the log before the commit wrote them again: with 256 MB, an import of 10^6 patterns
// wrote 8.2-8.5 GB rather than 12.7-13.5 and took 32-34 s rather than 33-39, its peak
// memory 448 MB rather than 508 (the cache is filled only as far as the catalog needs).
constexpr int sessionCacheKiB = -2000;
constexpr int importCacheKiB = -262144;

class SqliteDialect : public Dialect {
public:
    QString driverName() const override { return QStringLiteral("QSQLITE"); }
    void configure(QSqlDatabase& db, const ConnectionSettings& settings) const override;
    bool opensReadOnly(const ConnectionSettings& settings) const override;
    void prepareNewDatabase(QSqlDatabase& db) const override;
    void prepareSession(QSqlDatabase& db) const override;
    bool readsInParts() const override { return true; }
    bool sortsNullsFirst() const override { return true; }
    void configureReader(QSqlDatabase& db, const ConnectionSettings& settings) const override;
    void prepareReader(QSqlDatabase& db) const override;
    bool sortsResult(QSqlDatabase& db, const QString& engineText) const override;
    std::unique_ptr<StepBudget> limitSteps(QSqlDatabase& db, std::chrono::milliseconds budget,
                                           bool inTransaction) const override;
    std::unique_ptr<StatementCancel> cancelOf(QSqlDatabase& db) const override;
    void describeColumns(QSqlDatabase& db) const override;
    QString schemaResource() const override { return QStringLiteral(":/catalog/schema-sqlite.sql"); }
    bool upgradeSchema(QSqlDatabase& db, const QStringList& schema, const UpgradeNotice& notice) const override;
    void settle(QSqlDatabase& db) const override;
    void setImportWrites(QSqlDatabase& db, bool on) const override;
    bool preparesTransactions() const override { return true; }
    // SQLite's full-text index writes its pending rows out at every statement that changes
    // it: one statement per row made a segment of the trigram index per row. 128 rows to a
    // statement took an import of 10^5 patterns from 2.7 s to 2.0 s.
    bool sendsRowsTogether() const override { return true; }
    bool sendsRowsPastLookups() const override { return true; }
    std::unique_ptr<ImportLock> tryLockImport(QSqlDatabase& db, const ConnectionSettings& settings,
                                              const QString& fileTable, int libraryUID) const override;
    bool syncLog(const ConnectionSettings& settings) const override;
    QString tableExistsQuery() const override;
    QString indexExistsQuery() const override;

protected:
    void inspectEngineSchema(QSqlDatabase& db) override;
    QString translateForEngine(const QString& sql) const override;
    QString columnQuery(QLatin1StringView table, QLatin1StringView column) const override;

private:
    static void waitBrieflyForTheWriteLock(QSqlDatabase& db);
    // Whether a name piece's trigram candidates are few enough to read first (see
    // translateForEngine).
    bool fewCandidates(const TrigramIndex& index, const QString& query) const;

    // The name trigram indexes the catalog holds (none in one of an earlier version that
    // was opened for reading only), and the connection that counts their candidates.
    std::vector<TrigramIndex> trigramIndexes_;
    QString connectionName_;
};

// Transactions run through the driver's calls, since the server cannot prepare BEGIN.
class PostgresDialect : public Dialect {
public:
    bool keepsDeletedRows() const override { return true; }
    RowCounts rowCounts(QSqlDatabase& db, const QString& table) const override;
    void reclaim(QSqlDatabase& db, const QString& table) const override;
    bool sortsNullsFirst() const override { return false; }
    QString driverName() const override { return QStringLiteral("QPSQL"); }
    void configure(QSqlDatabase& db, const ConnectionSettings& settings) const override;
    void prepareSession(QSqlDatabase& db) const override;
    QString schemaResource() const override { return QStringLiteral(":/catalog/schema-postgresql.sql"); }
    // A team shares the server's catalog: two designers' imports must not take the same
    // next UID between its read and the insert, so each row holds a lock on its table's
    // UIDs until it is committed.
    const char* rowLock() const override;
    bool groupsKeepASavepoint() const override { return true; }
    bool sendsRowsTogether() const override { return true; }
    const char* readingTransaction() const override;
    std::unique_ptr<StepBudget> limitSteps(QSqlDatabase& db, std::chrono::milliseconds budget,
                                           bool inTransaction) const override;
    std::unique_ptr<StatementCancel> cancelOf(QSqlDatabase& db) const override;
    std::unique_ptr<ImportLock> tryLockImport(QSqlDatabase& db, const ConnectionSettings& settings,
                                              const QString& fileTable, int libraryUID) const override;
    void setDurableCommits(QSqlDatabase& db, bool on) const override;
    QString tableExistsQuery() const override;
    QString indexExistsQuery() const override;
    QStringList addStoredColumns(QSqlDatabase& db, const QStringList& schema) const override;
    bool upgradeSchema(QSqlDatabase& db, const QStringList& schema, const UpgradeNotice& notice) const override;
    QString orderedStatement(const QString& select, const QString& orderList) const override;

protected:
    void inspectEngineSchema(QSqlDatabase& db) override;
    QString translateForEngine(const QString& sql) const override;
    QString columnQuery(QLatin1StringView table, QLatin1StringView column) const override;

private:
    // Whether the catalog's stored component name or pattern name index is still the
    // engine's upper() of the name, as earlier versions made them.
    bool foldsEngineUpper_ = false;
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

namespace {

// A column that holds upper(source) of its row, written once when the row is stored: a
// name-piece filter upper-cases the name of every row it looks at, up to three times,
// which was most of a search's time, and only a stored value can be kept in an index.
struct StoredName {
    QLatin1StringView table;
    QLatin1StringView source;
    QLatin1StringView column;
};

constexpr StoredName storedNames[] = {
    {QLatin1StringView("Components"), QLatin1StringView("ComponentName"), QLatin1StringView("UpperComponentName")},
    {QLatin1StringView("Patterns"), QLatin1StringView("PatternName"), QLatin1StringView("UpperPatternName")},
};

} // namespace

QString Dialect::translate(const QString& sql) const
{
    QString text = sql;
    for (std::size_t i = 0; i < storedNames_.size(); ++i) {
        const StoredName& name = storedNames[i];
        if (storedNames_[i] == Stored::Absent)
            continue;
        text = replaceColumnCall(text, QLatin1StringView("upper"), name.source, name.column);
        // A kept column is written with its row; the catalog's triggers mend only rows that
        // other programs write without it, since a second write of each row would cost an
        // import half its speed.
        if (storedNames_[i] == Stored::Kept)
            text = addCalculatedColumn(text, name.table, name.source, QLatin1StringView("upper"), name.column);
    }
    return translateForEngine(text);
}

void Dialect::inspectSchema(QSqlDatabase& db)
{
    std::vector<Stored> found;
    for (const StoredName& name : storedNames) {
        QSqlQuery q(db);
        if (!q.exec(columnQuery(name.table, name.column)))
            throw CatalogError(engineMessage(q.lastError()));
        found.push_back(!q.next() ? Stored::Absent : q.value(0).toInt() == 1 ? Stored::Generated : Stored::Kept);
    }
    storedNames_ = std::move(found);
    inspectEngineSchema(db);
}

namespace {

// The full-text indexes of the upper-cased names (see the schema).
const TrigramIndex nameTrigramIndexes[] = {
    {QLatin1StringView("Patterns"), QLatin1StringView("UpperPatternName"), QLatin1StringView("Patterns_NameTrigrams")},
    {QLatin1StringView("Components"), QLatin1StringView("UpperComponentName"),
     QLatin1StringView("Components_NameTrigrams")},
};

bool sqliteHasTable(QSqlDatabase& db, QLatin1StringView table);

} // namespace

void SqliteDialect::inspectEngineSchema(QSqlDatabase& db)
{
    connectionName_ = db.connectionName();
    trigramIndexes_.clear();
    for (const TrigramIndex& index : nameTrigramIndexes)
        if (sqliteHasTable(db, index.index))
            trigramIndexes_.push_back(index);
}

// Candidates the trigram index may give and still be read first. A piece that finds few
// rows is found through the index at once ("BGA101", 157 rows of a million: 2 ms rather
// than 47); one that finds many is found as soon by the order's own index, which stops
// after the first screen, where the candidates would be sorted whole first ("SOT", 142,857
// rows: a first screen by name in 55 ms rather than 46, by pads 75 rather than 57).
constexpr int mostCandidatesReadFirst = 20000;

bool SqliteDialect::fewCandidates(const TrigramIndex& index, const QString& query) const
{
    // Whether the index gives a candidate past the bound: under a millisecond.
    QSqlQuery q(QSqlDatabase::database(connectionName_, false));
    QString literal = query;
    literal.replace(QLatin1Char('\''), QLatin1String("''"));
    const QString table = QString(index.index);
    const QString past = QStringLiteral("select rowid from ") + table + QStringLiteral(" where ") + table
                         + QStringLiteral(" match '") + literal + QStringLiteral("' limit 1 offset ")
                         + QString::number(mostCandidatesReadFirst);
    if (!q.exec(past))
        throw CatalogError(engineMessage(q.lastError()));
    return !q.next();
}

QString SqliteDialect::translateForEngine(const QString& sql) const
{
    const QString glob = rewriteOrderedPiecesToGlob(sql);
    const QString candidates = rewriteNamePiecesToTrigrams(
        glob, trigramIndexes_, [this](const TrigramIndex& index, const QString& query) { return fewCandidates(index, query); });
    return rewriteComparisonFirst(rewritePositionToInstr(candidates));
}

QString SqliteDialect::columnQuery(QLatin1StringView table, QLatin1StringView column) const
{
    // Hidden 2 and 3 are the generated columns.
    return QStringLiteral("select hidden >= 2 from main.pragma_table_xinfo('%1') where name = '%2' collate nocase")
        .arg(table, column);
}

QString PostgresDialect::columnQuery(QLatin1StringView table, QLatin1StringView column) const
{
    return QStringLiteral("select case when is_generated = 'ALWAYS' then 1 else 0 end from information_schema.columns "
                          "where table_schema = current_schema() and table_name = '%1' and column_name = '%2'")
        .arg(QString(table).toLower(), QString(column).toLower());
}

QString PostgresDialect::translateForEngine(const QString& sql) const
{
    const QString like = rewriteContainmentToLike(sql);
    // A catalog whose owner has not opened it since its stored name and name index were
    // upper-cased by the engine's upper() is searched as they hold it.
    return foldsEngineUpper_ ? like : rewriteUpperToAsciiUpper(like);
}

QString PostgresDialect::orderedStatement(const QString& select, const QString& orderList) const
{
    // With a name piece the trigram index serves, the planner still walks the order's
    // index for the first rows and tests each: "sot" by type took 300-370 ms at a million
    // patterns, by name 510. The matches read first (a materialized subquery) and their
    // first rows sorted took 110. The order's columns are the select's own, by name.
    if (rewriteContainmentToLike(select) == select)
        return Dialect::orderedStatement(select, orderList);
    static const QRegularExpression qualifier(QStringLiteral("\\b[A-Za-z_]\\w*\\."));
    return QStringLiteral("with Matches as materialized (") + select + QStringLiteral(") select * from Matches order by ")
           + QString(orderList).remove(qualifier);
}

const char* PostgresDialect::rowLock() const
{
    return sql::lockTableUids;
}

const char* PostgresDialect::readingTransaction() const
{
    return sql::readFromOneSnapshot;
}

namespace {

// The server stops a statement that runs longer than the session's statement_timeout,
// counted from its arrival (its planning included). Its failure tells no more than the
// message, in the server's language, so a statement that fails once the budget has passed
// is taken as stopped: a real fault shows again when the caller reads another way.
class PostgresStepBudget final : public StepBudget {
public:
    PostgresStepBudget(QSqlDatabase& db, std::chrono::milliseconds budget) : db_(db), budget_(budget)
    {
        // 0 would be no limit at all.
        execOrThrow(db_, QStringLiteral("set statement_timeout = %1").arg(std::max<qint64>(1, budget.count())));
        started_ = std::chrono::steady_clock::now();
    }
    ~PostgresStepBudget() override
    {
        // Back to the session's own limit (the role's, the server's). A session that cannot
        // be told so is closed: left as it stands it would stop every statement after a
        // few milliseconds; the catalog opens the next one afresh.
        QSqlQuery reset(db_);
        if (!reset.exec(QStringLiteral("reset statement_timeout")))
            db_.close();
    }
    PostgresStepBudget(const PostgresStepBudget&) = delete;
    PostgresStepBudget& operator=(const PostgresStepBudget&) = delete;

    bool ranOut() const override { return std::chrono::steady_clock::now() - started_ >= budget_; }

private:
    QSqlDatabase& db_;
    std::chrono::milliseconds budget_;
    std::chrono::steady_clock::time_point started_;
};

} // namespace

std::unique_ptr<StepBudget> PostgresDialect::limitSteps(QSqlDatabase& db, std::chrono::milliseconds budget,
                                                        bool inTransaction) const
{
    // A statement the server stops ends the transaction it runs in.
    if (inTransaction)
        return nullptr;
    return std::make_unique<PostgresStepBudget>(db, budget);
}

namespace {

// libpq's cancel request: a connection of its own to the server, which tells the backend
// to stop what it runs. Its object holds no pointer into the session.
class PostgresCancel final : public StatementCancel {
public:
    PostgresCancel(const LibPq& pq, PGcancel* request) : pq_(pq), request_(request) {}
    ~PostgresCancel() override { pq_.freeCancel(request_); }
    PostgresCancel(const PostgresCancel&) = delete;
    PostgresCancel& operator=(const PostgresCancel&) = delete;

    void cancel() override
    {
        // A request that does not reach the server leaves the statement to end on its own;
        // its answer is dropped all the same.
        char reason[256];
        pq_.cancel(request_, reason, int(sizeof reason));
    }

private:
    const LibPq& pq_;
    PGcancel* request_;
};

} // namespace

std::unique_ptr<StatementCancel> PostgresDialect::cancelOf(QSqlDatabase& db) const
{
    const QVariant handle = db.driver()->handle();
    // The driver names the type as libpq's header of its build spelt it.
    const bool isConnection = handle.isValid() && (qstrcmp(handle.typeName(), "PGconn*") == 0
                                                   || qstrcmp(handle.typeName(), "pg_conn*") == 0);
    PGconn* connection = isConnection ? *static_cast<PGconn* const*>(handle.constData()) : nullptr;
    if (!connection)
        throw CatalogError(QStringLiteral("The catalog engine driver gave no PostgreSQL connection"));
    const LibPq& pq = libPq();
    PGcancel* request = pq.getCancel(connection);
    if (!request)
        throw CatalogError(QStringLiteral("The catalog engine driver gave no PostgreSQL connection"));
    return std::make_unique<PostgresCancel>(pq, request);
}

namespace {

sqlite3* sqliteConnection(QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw CatalogError(QStringLiteral("The catalog engine driver gave no SQLite connection"));
    return *static_cast<sqlite3* const*>(handle.constData());
}

// A byte of the lock file beside the catalog (see FileRangeLock).
class FileImportLock final : public ImportLock {
public:
    explicit FileImportLock(std::unique_ptr<FileRangeLock> lock) : lock_(std::move(lock)) {}

private:
    std::unique_ptr<FileRangeLock> lock_;
};

// A session lock of the server: the server lets go of it when the session ends, a
// program that crashed or lost its connection included.
class ServerImportLock final : public ImportLock {
public:
    ServerImportLock(QSqlDatabase& db, QString table, int uid) : db_(db), table_(std::move(table)), uid_(uid) {}
    ~ServerImportLock() override
    {
        // A connection that failed took the session, and with it the lock, along.
        if (!db_.isOpen())
            return;
        QSqlQuery q(db_);
        if (q.prepare(QLatin1String(sql::unlockLibraryImport))) {
            q.bindValue(QStringLiteral(":TableName"), table_);
            q.bindValue(QStringLiteral(":UID"), uid_);
            q.exec();
        }
    }

private:
    QSqlDatabase db_;
    QString table_;
    int uid_;
};

} // namespace

bool SqliteDialect::opensReadOnly(const ConnectionSettings& settings) const
{
    const QFileInfo file(settings.database);
    return file.exists() && (!file.isWritable() || !QFileInfo(file.absolutePath()).isWritable());
}

std::unique_ptr<ImportLock> SqliteDialect::tryLockImport(QSqlDatabase& db, const ConnectionSettings& settings,
                                                         const QString& fileTable, int libraryUID) const
{
    Q_UNUSED(db);
    const QFileInfo catalog(settings.database);
    const QString base = catalog.canonicalFilePath().isEmpty() ? catalog.absoluteFilePath() : catalog.canonicalFilePath();
    // One byte per library and kind, in one file for the whole catalog.
    const qint64 byte = 2 * qint64(libraryUID) + (fileTable == QLatin1String(tables::ComponentFileNames) ? 1 : 0);
    std::unique_ptr<FileRangeLock> lock = FileRangeLock::tryLock(base + QStringLiteral(".import.lock"), byte, base);
    if (!lock)
        return nullptr;
    return std::make_unique<FileImportLock>(std::move(lock));
}

bool SqliteDialect::syncLog(const ConnectionSettings& settings) const
{
    // With NORMAL sync a commit's frames are in the log file but not yet on the disk; a
    // sync of the file takes them all there, and of its folder the log's own entry (SQLite
    // syncs a new log's folder the same way). A catalog without a log has every commit in
    // its file already, which each checkpoint syncs.
    const QString log = settings.database + QStringLiteral("-wal");
    for (const QString& path : {log, QFileInfo(log).absolutePath()}) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT && path == log)
                return true;
            throw CatalogError(QStringLiteral("The catalog's log %1 cannot be opened to write it to the disk: %2")
                                   .arg(path, qt_error_string(errno)));
        }
        const int synced = ::fsync(fd);
        const int error = errno;
        ::close(fd);
        if (synced != 0)
            throw CatalogError(QStringLiteral("The catalog's log %1 cannot be written to the disk: %2")
                                   .arg(path, qt_error_string(error)));
    }
    return true;
}

QString SqliteDialect::tableExistsQuery() const
{
    return QStringLiteral("select 1 from main.sqlite_master where type = 'table' and name = :Name collate nocase");
}

std::unique_ptr<ImportLock> PostgresDialect::tryLockImport(QSqlDatabase& db, const ConnectionSettings& settings,
                                                           const QString& fileTable, int libraryUID) const
{
    Q_UNUSED(settings);
    QSqlQuery q(db);
    if (!q.prepare(QLatin1String(sql::tryLockLibraryImport)))
        throw CatalogError(engineMessage(q.lastError()));
    q.bindValue(QStringLiteral(":TableName"), fileTable);
    q.bindValue(QStringLiteral(":UID"), libraryUID);
    if (!q.exec() || !q.next())
        throw CatalogError(engineMessage(q.lastError()));
    if (!q.value(0).toBool())
        return nullptr;
    return std::make_unique<ServerImportLock>(db, fileTable, libraryUID);
}

Dialect::RowCounts PostgresDialect::rowCounts(QSqlDatabase& db, const QString& table) const
{
    // The server's counts of live and dead rows, kept as rows come and go (its planner's
    // reltuples counts the pages of dead rows too, and grew with them). Vacuum is the
    // owner's, the database owner's or a superuser's; another role's import leaves it to
    // the autovacuum.
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral(
            "select coalesce(s.n_live_tup, 0), coalesce(s.n_dead_tup, 0), "
            "coalesce(s.vacuum_count, 0) + coalesce(s.autovacuum_count, 0), "
            "pg_has_role(c.relowner, 'USAGE') or (c.relpersistence <> 't' and pg_has_role(d.datdba, 'USAGE')) "
            "or coalesce((select rolsuper from pg_roles where rolname = current_user), false) "
            "from pg_class c left join pg_stat_all_tables s on s.relid = c.oid, pg_database d "
            "where c.oid = to_regclass(lower(:Name)) and d.datname = current_database()")))
        throw CatalogError(engineMessage(q.lastError()));
    q.bindValue(QStringLiteral(":Name"), table);
    if (!q.exec())
        throw CatalogError(engineMessage(q.lastError()));
    if (!q.next())
        return {};
    return {q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toBool()};
}

void PostgresDialect::reclaim(QSqlDatabase& db, const QString& table) const
{
    // Index cleanup always: left to the server, it passes over the indexes when few pages
    // hold dead rows, and the names' trigram indexes grew by each re-import. No truncation:
    // cutting the file's empty end takes a lock that searches wait for. A table that
    // another vacuum holds is passed over, its warning kept from standard error.
    execOrThrow(db, QStringLiteral("set client_min_messages = error"));
    try {
        execOrThrow(db, QStringLiteral("vacuum (index_cleanup on, truncate off, skip_locked) %1").arg(table));
    } catch (const CatalogError&) {
        execOrThrow(db, QStringLiteral("set client_min_messages = warning"));
        throw;
    }
    execOrThrow(db, QStringLiteral("set client_min_messages = warning"));
}

void PostgresDialect::setDurableCommits(QSqlDatabase& db, bool on) const
{
    execOrThrow(db, on ? QStringLiteral("set synchronous_commit = on") : QStringLiteral("set synchronous_commit = off"));
}

QString PostgresDialect::tableExistsQuery() const
{
    return QStringLiteral("select 1 from information_schema.tables "
                          "where table_schema = current_schema() and table_name = lower(:Name)");
}

QString SqliteDialect::indexExistsQuery() const
{
    return QStringLiteral("select 1 from main.sqlite_master where type = 'index' and name = :Name collate nocase");
}

QString PostgresDialect::indexExistsQuery() const
{
    return QStringLiteral("select 1 from pg_indexes where schemaname = current_schema() and indexname = lower(:Name)");
}

namespace {

// The column as its table's creation declares it, "Name type ...": its item of the column
// list, whose expression may hold commas of its own. Empty when the table has none.
QString columnDeclaration(const QStringList& schema, QLatin1StringView table, QLatin1StringView column)
{
    const QString creation = creationOf(schema, table);
    const qsizetype open = creation.indexOf(QLatin1Char('('));
    const qsizetype close = creation.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open)
        return {};
    for (const QString& item : listItems(QStringView(creation).mid(open + 1, close - open - 1)).value_or(QStringList()))
        if (item.trimmed().startsWith(QString(column) + QLatin1Char(' '), Qt::CaseInsensitive))
            return item.trimmed();
    return {};
}

// The first value of a query's first row, or an empty text when it gives none.
QString firstValue(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw CatalogError(engineMessage(q.lastError()));
    return q.next() ? q.value(0).toString() : QString();
}

// What an earlier version upper-cased with the engine's upper(): the stored component
// name and the pattern name's trigram index.
QString componentNameExpression(QSqlDatabase& db)
{
    return firstValue(db, QStringLiteral("select pg_get_expr(d.adbin, d.adrelid) from pg_attrdef d join pg_attribute a "
                                         "on a.attrelid = d.adrelid and a.attnum = d.adnum "
                                         "where d.adrelid = to_regclass('components') and a.attname = 'uppercomponentname'"));
}

QString patternNameIndex(QSqlDatabase& db)
{
    return firstValue(db, QStringLiteral("select indexdef from pg_indexes where schemaname = current_schema() "
                                         "and indexname = 'patterns_nametrigrams'"));
}

// An earlier version's upper() in the locale's collation (which folds é), or translate(),
// which the version before this one wrote and which costs a name search six times as much.
bool foldsWithEngineUpper(const QString& definition)
{
    return !definition.isEmpty() && !definition.contains(QLatin1String("collate \"C\""), Qt::CaseInsensitive);
}

} // namespace

void PostgresDialect::inspectEngineSchema(QSqlDatabase& db)
{
    foldsEngineUpper_ = foldsWithEngineUpper(componentNameExpression(db)) || foldsWithEngineUpper(patternNameIndex(db));
}

bool PostgresDialect::upgradeSchema(QSqlDatabase& db, const QStringList& schema, const UpgradeNotice& notice) const
{
    const auto folds = [&] {
        return foldsWithEngineUpper(componentNameExpression(db)) || foldsWithEngineUpper(patternNameIndex(db));
    };
    const auto lacksUsesIndex = [&] {
        return firstValue(db, QStringLiteral("select to_regclass('components_patternuid') is null")) == QLatin1String("true");
    };
    const bool folding = folds();
    if (!folding && !lacksUsesIndex())
        return false;
    // Only the tables' owner may change them; anyone else searches the catalog as it is
    // (inspectEngineSchema) until the owner opens it.
    if (firstValue(db, QStringLiteral("select pg_has_role(c.relowner, 'USAGE') from pg_class c "
                                      "where c.oid = to_regclass('components')"))
        != QLatin1String("true"))
        return false;
    notice(folding ? QStringLiteral("Upper-casing the catalog's stored names a to z only, as the search does, and "
                                    "building their search indexes again; this takes a few seconds a million rows")
                   : QStringLiteral("Adding the index of the patterns' uses to the catalog, made by an earlier "
                                    "version; this takes a few seconds a million rows"));
    execOrThrow(db, QStringLiteral("begin"));
    try {
        // The second look under the lock: another program may have done it meanwhile.
        execOrThrow(db, QStringLiteral("lock table Patterns, Components in access exclusive mode"));
        if (lacksUsesIndex())
            execOrThrow(db, creationOf(schema, QStringLiteral("Components_PatternUID")));
        if (foldsWithEngineUpper(componentNameExpression(db))) {
            // The column's index goes with it.
            execOrThrow(db, QStringLiteral("alter table Components drop column UpperComponentName"));
            execOrThrow(db, QStringLiteral("alter table Components add column ")
                                + columnDeclaration(schema, QLatin1StringView("Components"),
                                                    QLatin1StringView("UpperComponentName")));
            execOrThrow(db, creationOf(schema, QStringLiteral("Components_NameTrigrams")));
        }
        if (foldsWithEngineUpper(patternNameIndex(db))) {
            execOrThrow(db, QStringLiteral("drop index Patterns_NameTrigrams"));
            execOrThrow(db, creationOf(schema, QStringLiteral("Patterns_NameTrigrams")));
        }
        execOrThrow(db, QStringLiteral("commit"));
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("rollback"));
        throw;
    }
    return true;
}

QStringList PostgresDialect::addStoredColumns(QSqlDatabase& db, const QStringList& schema) const
{
    QStringList added;
    for (const StoredName& name : storedNames) {
        const QString declaration = columnDeclaration(schema, name.table, name.column);
        if (declaration.isEmpty())
            continue;
        QSqlQuery q(db);
        if (!q.exec(columnQuery(name.table, name.column)))
            throw CatalogError(engineMessage(q.lastError()));
        if (q.next())
            continue;
        q.finish();
        execOrThrow(db, QStringLiteral("alter table %1 add column %2").arg(name.table, declaration));
        added << name.table + QLatin1Char('.') + name.column;
    }
    return added;
}

void SqliteDialect::waitBrieflyForTheWriteLock(QSqlDatabase& db)
{
    // Two programs importing at once each hold the write lock for one row at a time and
    // take it again microseconds after letting it go. SQLite's own busy wait sleeps up to
    // 100 ms between looks and can miss every such gap until it gives up; looking every
    // 100 microseconds finds one within a few rows. It gives up after about 5 seconds.
    sqlite3_busy_handler(
        sqliteConnection(db),
        [](void*, int looks) {
            constexpr int lookEvery = 100;  // microseconds
            if (looks >= 5'000'000 / lookEvery)
                return 0;
            std::this_thread::sleep_for(std::chrono::microseconds(lookEvery));
            return 1;
        },
        nullptr);
}

namespace {

// The one integer a query gives.
int sqliteNumber(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw CatalogError(engineMessage(q.lastError()));
    return q.next() ? q.value(0).toInt() : 0;
}

bool sqliteHasTable(QSqlDatabase& db, QLatin1StringView table)
{
    return sqliteNumber(db, QStringLiteral("select count(*) from main.sqlite_master where type = 'table' and name = '%1' "
                                           "collate nocase")
                                .arg(table))
           > 0;
}

int sqliteColumnsOf(QSqlDatabase& db, QLatin1StringView index)
{
    return sqliteNumber(db, QStringLiteral("select count(*) from main.pragma_index_info('%1')").arg(index));
}

// What an earlier version's catalog lacks, table by table: the name kept upper-cased beside
// the name, with the triggers that keep it, and the indexes the searches read.
struct StoredNameUpgrade {
    QLatin1StringView table;
    QLatin1StringView source;
    QLatin1StringView column;
    QLatin1StringView triggers[2];
    QLatin1StringView searchIndex;
    QLatin1StringView replacedIndex;  // the earlier index on LibraryUID, which searchIndex serves
};

const StoredNameUpgrade storedNameUpgrades[] = {
    {QLatin1StringView("Patterns"),
     QLatin1StringView("PatternName"),
     QLatin1StringView("UpperPatternName"),
     {QLatin1StringView("Patterns_UpperPatternName_Insert"), QLatin1StringView("Patterns_UpperPatternName_Update")},
     QLatin1StringView("Patterns_Search"),
     QLatin1StringView()},
    {QLatin1StringView("Components"),
     QLatin1StringView("ComponentName"),
     QLatin1StringView("UpperComponentName"),
     {QLatin1StringView("Components_UpperComponentName_Insert"),
      QLatin1StringView("Components_UpperComponentName_Update")},
     QLatin1StringView("Components_Search"),
     QLatin1StringView("Components_LibraryUID")},
};

// The indexes of the orders, the pattern search's and the patterns' uses: an earlier
// catalog holds one with fewer columns, or none.
constexpr QLatin1StringView widenedIndexes[] = {
    QLatin1StringView("Patterns_PatternName"),     QLatin1StringView("Patterns_Hash"),
    QLatin1StringView("Components_Hash"),          QLatin1StringView("Components_ComponentName"),
    QLatin1StringView("Patterns_Search"),          QLatin1StringView("Components_PatternUID")};

// How many columns an index's creation lists.
int declaredColumns(const QString& creation)
{
    const qsizetype open = creation.indexOf(QLatin1Char('('));
    return open < 0 ? 0 : int(creation.mid(open).count(QLatin1Char(','))) + 1;
}

} // namespace

bool SqliteDialect::upgradeSchema(QSqlDatabase& db, const QStringList& schema, const UpgradeNotice& notice) const
{
    const auto hasColumn = [&](const StoredNameUpgrade& u) {
        QSqlQuery q(db);
        if (!q.exec(columnQuery(u.table, u.column)))
            throw CatalogError(engineMessage(q.lastError()));
        return q.next();
    };
    const auto needsUpgrade = [&] {
        for (const StoredNameUpgrade& u : storedNameUpgrades)
            if (sqliteHasTable(db, u.table) && (!hasColumn(u) || sqliteColumnsOf(db, u.searchIndex) == 0))
                return true;
        for (QLatin1StringView index : widenedIndexes)
            if (sqliteColumnsOf(db, index) < declaredColumns(creationOf(schema, index)))
                return true;
        for (const TrigramIndex& index : nameTrigramIndexes)
            if (sqliteHasTable(db, index.table) && !sqliteHasTable(db, index.index))
                return true;
        return false;
    };
    if (!needsUpgrade())
        return false;
    notice(QStringLiteral("Adding the search indexes to the catalog, made by an earlier version; this takes a few "
                          "seconds a million rows"));
    // Taken before the second look, so that two programs opening the catalog at once do
    // not both add the column.
    execOrThrow(db, QStringLiteral("begin immediate"));
    try {
        for (const StoredNameUpgrade& u : storedNameUpgrades) {
            if (!sqliteHasTable(db, u.table))
                continue;
            if (!hasColumn(u)) {
                execOrThrow(db, QStringLiteral("alter table %1 add column %2 text").arg(u.table, u.column));
                execOrThrow(db, QStringLiteral("update %1 set %2 = upper(%3)").arg(u.table, u.column, u.source));
                for (QLatin1StringView trigger : u.triggers)
                    execOrThrow(db, creationOf(schema, trigger));
                // An earlier index of the same name held the name as an expression.
                execOrThrow(db, QStringLiteral("drop index if exists %1").arg(u.searchIndex));
            }
            if (sqliteColumnsOf(db, u.searchIndex) == 0) {
                execOrThrow(db, creationOf(schema, u.searchIndex));
                if (!u.replacedIndex.isEmpty())
                    execOrThrow(db, QStringLiteral("drop index if exists %1").arg(u.replacedIndex));
            }
        }
        for (QLatin1StringView index : widenedIndexes) {
            const QString creation = creationOf(schema, index);
            if (sqliteColumnsOf(db, index) < declaredColumns(creation)) {
                execOrThrow(db, QStringLiteral("drop index if exists %1").arg(index));
                execOrThrow(db, creation);
            }
        }
        // Every row's upper-cased name is what it should be by now, which is what the
        // triggers index.
        for (const TrigramIndex& index : nameTrigramIndexes) {
            if (!sqliteHasTable(db, index.table) || sqliteHasTable(db, index.index))
                continue;
            execOrThrow(db, creationOf(schema, index.index));
            for (const char* trigger : {"_Insert", "_Update", "_Delete"})
                execOrThrow(db, creationOf(schema, QString(index.index) + QLatin1String(trigger)));
            execOrThrow(db, QStringLiteral("insert into %1 (%1) values ('rebuild')").arg(index.index));
        }
        execOrThrow(db, QStringLiteral("commit"));
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("rollback"));
        throw;
    }
    return true;
}

void SqliteDialect::configure(QSqlDatabase& db, const ConnectionSettings& settings) const
{
    // Set before the library starts (the log's batching, next, starts it). The readers of a
    // search in parts fill their caches at once, and SQLite's tally of its memory, which
    // nothing here reads, takes one lock around every allocation, which they would wait for
    // in turn.
    static std::once_flag untallied;
    std::call_once(untallied, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    batchWalWrites();
    if (!opensReadOnly(settings)) {
        db.setDatabaseName(settings.database);
        return;
    }
    // A catalog this user may read but not write opens for searching. SQLite reads a WAL
    // catalog through a shared index beside it, which it cannot make in a folder that
    // cannot be written: with no log there, no program is writing the catalog and its
    // file alone holds every row, so it is read as a file that does not change.
    const QFileInfo file(settings.database);
    const bool folderWritable = QFileInfo(file.absolutePath()).isWritable();
    const bool logThere = QFileInfo::exists(settings.database + QStringLiteral("-wal"));
    QUrl url = QUrl::fromLocalFile(file.absoluteFilePath());
    url.setQuery(!folderWritable && !logThere ? QStringLiteral("immutable=1") : QStringLiteral("mode=ro"));
    db.setDatabaseName(url.toString(QUrl::FullyEncoded));
    // The read-only mode is the main file's alone: system.Columns is still made in memory.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
}

namespace {

// How many of the catalog's pages hold `kib` KiB.
int pagesOf(QSqlDatabase& db, int kib)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("pragma page_size")) || !q.next())
        throw CatalogError(engineMessage(q.lastError()));
    return std::max(1, int(qint64(kib) * 1024 / std::max(512, q.value(0).toInt())));
}

} // namespace

void SqliteDialect::prepareNewDatabase(QSqlDatabase& db) const
{
    // Before the first table, which fixes the file's page size for good; a catalog made
    // with another keeps its own.
    execOrThrow(db, QStringLiteral("pragma page_size = %1").arg(newCatalogPageBytes));
}

void SqliteDialect::configureReader(QSqlDatabase& db, const ConnectionSettings& settings) const
{
    configure(db, settings);
    QStringList options = db.connectOptions().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    options << QStringLiteral("QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options.join(QLatin1Char(';')));
}

void SqliteDialect::prepareReader(QSqlDatabase& db) const
{
    // Each connection would map the file on its own, and every mapping's pages count in
    // the program's memory again. A reader counts the same part of an index at every
    // keystroke: a cache that holds it (a part of a million rows' index is a few MB, and
    // only what is read is held) reads it from memory while the catalog does not change.
    execOrThrow(db, QStringLiteral("pragma mmap_size = 0"));
    execOrThrow(db, QStringLiteral("pragma cache_size = -8192"));
}

namespace {

// SQLite asks every thousand steps of its machine whether to go on: a few microseconds.
class SqliteStepBudget final : public StepBudget {
public:
    SqliteStepBudget(sqlite3* db, std::chrono::milliseconds budget)
        : db_(db), deadline_(std::chrono::steady_clock::now() + budget)
    {
        sqlite3_progress_handler(db_, 1000, &SqliteStepBudget::goOn, this);
    }
    ~SqliteStepBudget() override { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
    SqliteStepBudget(const SqliteStepBudget&) = delete;
    SqliteStepBudget& operator=(const SqliteStepBudget&) = delete;

    bool ranOut() const override { return ranOut_; }

private:
    // Stops one statement only: the catalog's look at its connection after the failure,
    // and anything else while the budget lives, runs to its end.
    static int goOn(void* self)
    {
        auto* budget = static_cast<SqliteStepBudget*>(self);
        if (budget->ranOut_ || std::chrono::steady_clock::now() < budget->deadline_)
            return 0;
        budget->ranOut_ = true;
        return 1;
    }

    sqlite3* db_;
    std::chrono::steady_clock::time_point deadline_;
    bool ranOut_ = false;
};

} // namespace

std::unique_ptr<StepBudget> SqliteDialect::limitSteps(QSqlDatabase& db, std::chrono::milliseconds budget,
                                                      bool inTransaction) const
{
    // A read stopped within a transaction leaves the transaction as it was.
    Q_UNUSED(inTransaction);
    return std::make_unique<SqliteStepBudget>(sqliteConnection(db), budget);
}

namespace {

// sqlite3_interrupt may be called from any thread while the connection is open.
class SqliteCancel final : public StatementCancel {
public:
    explicit SqliteCancel(sqlite3* db) : db_(db) {}
    void cancel() override { sqlite3_interrupt(db_); }

private:
    sqlite3* db_;
};

} // namespace

std::unique_ptr<StatementCancel> SqliteDialect::cancelOf(QSqlDatabase& db) const
{
    return std::make_unique<SqliteCancel>(sqliteConnection(db));
}

bool SqliteDialect::sortsResult(QSqlDatabase& db, const QString& engineText) const
{
    QSqlQuery plan(db);
    if (!plan.exec(QStringLiteral("explain query plan ") + engineText))
        throw CatalogError(engineMessage(plan.lastError()));
    // The plan's detail column: "USE TEMP B-TREE FOR ORDER BY", or "... FOR RIGHT PART OF
    // ORDER BY" where an index gives only the first of the order's columns.
    while (plan.next())
        if (plan.value(3).toString().contains(QLatin1String("ORDER BY")))
            return true;
    return false;
}

void SqliteDialect::prepareSession(QSqlDatabase& db) const
{
    waitBrieflyForTheWriteLock(db);
    // WAL with NORMAL sync: every statement takes effect when it runs, without a disk
    // flush per statement, which the import's one-statement-per-row rhythm needs; an
    // import ends with a sync of the log (Catalog::makeDurable). A catalog opened for
    // reading keeps the mode it has.
    if (!sqlite3_db_readonly(sqliteConnection(db), "main"))
        execOrThrow(db, QStringLiteral("pragma journal_mode = wal"));
    execOrThrow(db, QStringLiteral("pragma synchronous = normal"));
    // A checkpoint flushes both files to the disk. At the default of 1000 small pages an
    // import would wait for one every few hundred rows; 10 MB of WAL keeps them rare.
    // An import lets it grow further (setImportWrites); the log is cut back to this size
    // when it starts afresh after the checkpoint that follows.
    execOrThrow(db, QStringLiteral("pragma wal_autocheckpoint = %1").arg(pagesOf(db, checkpointKiB)));
    execOrThrow(db, QStringLiteral("pragma journal_size_limit = %1").arg(checkpointKiB * 1024));
    // Every keystroke in a search box scans the whole table: reading it through a memory
    // map rather than a system call per small page keeps that scan within a keystroke.
    execOrThrow(db, QStringLiteral("pragma mmap_size = 1073741824"));
    // A search under an order no index gives sorts in memory: with the small pages' cache
    // as its limit, a sort of a million rows went to a temporary file and took twice as
    // long.
    execOrThrow(db, QStringLiteral("pragma temp_store = memory"));
    execOrThrow(db, QStringLiteral("pragma cache_size = %1").arg(sessionCacheKiB));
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

void SqliteDialect::setImportWrites(QSqlDatabase& db, bool on) const
{
    // A checkpoint copies every page the log holds into the catalog file, one write each,
    // and the rows of an import touch the pages of its indexes all over: at 10 MB of log
    // most of them were copied again at every checkpoint, a third of the import's time.
    // Forty times the log copies each one a fortieth as often; settle() copies what is
    // left. 10^6 patterns (medians of 5): at 100 MB of log 30.1 s and 7.9 GB written, at
    // 400 MB 25.4 s and 5.9 GB; 1 GB (3 runs) 24.3 s and 5.4 GB, for a log that large on
    // the disk beside a 309 MB catalog, and each page a search reads looked up in more of
    // the log's index.
    execOrThrow(db, QStringLiteral("pragma wal_autocheckpoint = %1").arg(pagesOf(db, on ? importCheckpointKiB : checkpointKiB)));
    // The rows land all over the indexes: with SQLite's usual 2 MB of pages the import
    // read back from the log, at every group, pages it had written a few groups before.
    execOrThrow(db, QStringLiteral("pragma cache_size = %1").arg(on ? importCacheKiB : sessionCacheKiB));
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
    // The driver reads standard_conforming_strings as it connects and doubles every
    // backslash of the values it sends while it is off; set in the startup packet, the
    // setting is on before the driver asks, whatever the server, database or role says.
    QStringList options{QStringLiteral("connect_timeout=10"),
                        QStringLiteral("options='-c standard_conforming_strings=on'")};
    if (!settings.service.isEmpty())
        options << QStringLiteral("service=") + settings.service;
    db.setConnectOptions(options.join(QLatin1Char(';')));
}

void PostgresDialect::prepareSession(QSqlDatabase& db) const
{
    // A statement is committed and visible when it returns, its WAL flush follows within
    // moments: a flush per imported row would halve the import's speed. An import ends
    // with one commit that waits for its flush, and with it every commit before
    // (Catalog::makeDurable).
    execOrThrow(db, QStringLiteral("set synchronous_commit = off"));
    execOrThrow(db, QStringLiteral("set client_min_messages = warning"));
    // The searches write typed text into their statements as standard string literals,
    // in which a backslash is a character like any other. A server or role set to the old
    // escaping would read it as an escape and let the text change the statement.
    execOrThrow(db, QStringLiteral("set standard_conforming_strings = on"));
}

} // namespace velmora
