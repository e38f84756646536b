#include "catalog/Catalog.h"

#include "catalog/CatalogError.h"
#include "catalog/Statements.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <optional>

namespace velmora {

namespace {

QString uniqueConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("velmora-catalog-%1").arg(counter.fetchAndAddRelaxed(1));
}

// Table and column names come from the program's own constants; anything else would
// change what the statement does, so it is refused rather than written into the text.
const QString& checkedIdentifier(const QString& name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(name).hasMatch())
        throw CatalogError(QStringLiteral("\"%1\" is not a catalog table or column name").arg(name));
    return name;
}

QString describe(const ConnectionSettings& s)
{
    if (s.engine == Engine::SQLite)
        return s.database;
    if (!s.service.isEmpty())
        return QStringLiteral("service %1").arg(s.service);
    return QStringLiteral("database \"%1\" on %2").arg(s.dbname, s.host.isEmpty() ? QStringLiteral("the local server") : s.host);
}

} // namespace

Catalog::Catalog(const ConnectionSettings& settings)
    : settings_(settings), dialect_(Dialect::forEngine(settings.engine)), connectionName_(uniqueConnectionName())
{
    bool fresh = false;
    if (settings_.engine == Engine::SQLite) {
        const QFileInfo file(settings_.database);
        if (!file.exists()) {
            if (!settings_.createIfMissing)
                throw CatalogError(QStringLiteral("The catalog database %1 of alias \"%2\" does not exist")
                                       .arg(settings_.database, settings_.alias));
            if (!QDir().mkpath(file.absolutePath()))
                throw CatalogError(QStringLiteral("The folder %1 for the catalog cannot be created").arg(file.absolutePath()));
            fresh = true;
        } else if (file.isDir()) {
            throw CatalogError(QStringLiteral("The catalog database %1 is a folder").arg(settings_.database));
        }
    }

    db_ = QSqlDatabase::addDatabase(dialect_->driverName(), connectionName_);
    if (!db_.isValid())
        throw CatalogError(QStringLiteral("The catalog engine driver %1 is not installed").arg(dialect_->driverName()));
    dialect_->configure(db_, settings_);
    if (!db_.open()) {
        const QString message = engineMessage(db_.lastError());
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
        throw CatalogError(QStringLiteral("The catalog %1 cannot be opened: %2").arg(describe(settings_), message));
    }
    try {
        if (fresh)
            dialect_->prepareNewDatabase(db_);
        dialect_->prepareSession(db_);
        dialect_->inspectSchema(db_);
        if (fresh)
            createSchema();
    } catch (...) {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
        throw;
    }
}

Catalog::~Catalog()
{
    fixed_.clear();
    generic_.clear();
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

std::unique_ptr<Catalog> Catalog::openAlias(const QString& alias)
{
    return std::make_unique<Catalog>(resolveAlias(alias));
}

bool Catalog::connectionStands()
{
    if (!db_.isOpen())
        return false;
    if (!statementFailed_)
        return true;
    statementFailed_ = false;
    QSqlQuery probe(db_);
    return probe.exec(QStringLiteral("select 1"));
}

void Catalog::ensureOpen()
{
    if (!connectionStands())
        reconnect();
}

void Catalog::reconnect()
{
    fixed_.clear();
    generic_.clear();
    db_.close();
    inTransaction_ = false;
    if (!db_.open())
        throw CatalogError(QStringLiteral("The catalog %1 cannot be opened: %2")
                               .arg(describe(settings_), engineMessage(db_.lastError())));
    dialect_->prepareSession(db_);
    dialect_->inspectSchema(db_);
}

void Catalog::beginTransaction(Access access)
{
    ensureOpen();
    if (dialect_->preparesTransactions()) {
        statement(access == Access::Reading ? sql::beginForReading : sql::beginForWriting).run();
    } else if (!db_.transaction()) {
        statementFailed_ = true;
        throw CatalogError(engineMessage(db_.lastError()));
    }
    inTransaction_ = true;
    if (access == Access::Reading) {
        if (const char* setting = dialect_->readingTransaction()) {
            try {
                Statement(db_, *dialect_, QString::fromLatin1(setting), &statementFailed_, Statement::Form::AsWritten).run();
            } catch (const Error&) {
                rollbackTransaction();
                throw;
            }
        }
    }
}

void Catalog::commitTransaction()
{
    inTransaction_ = false;
    try {
        if (dialect_->preparesTransactions()) {
            statement(sql::commitTransaction).run();
        } else if (!db_.commit()) {
            statementFailed_ = true;
            throw CatalogError(engineMessage(db_.lastError()));
        }
    } catch (const CatalogError&) {
        rollbackTransaction();
        throw;
    }
}

void Catalog::rollbackTransaction() noexcept
{
    inTransaction_ = false;
    if (!dialect_->preparesTransactions()) {
        if (!db_.rollback())
            statementFailed_ = true;
        return;
    }
    // The statement sets the failure flag itself when the engine refuses it; the flag
    // makes the next operation look whether the connection still stands.
    try {
        statement(sql::rollbackTransaction).run();
    } catch (const Error&) {
        statementFailed_ = true;
    }
}

CatalogTransaction::CatalogTransaction(Catalog& catalog, Access access) : catalog_(catalog)
{
    catalog_.beginTransaction(access);
}

CatalogTransaction::~CatalogTransaction()
{
    if (open_)
        catalog_.rollbackTransaction();
}

void CatalogTransaction::commit()
{
    open_ = false;
    catalog_.commitTransaction();
}

void Catalog::settle()
{
    ensureOpen();
    dialect_->settle(db_);
}

void Catalog::createSchema()
{
    QFile file(dialect_->schemaResource());
    if (!file.open(QIODevice::ReadOnly))
        throw CatalogError(QStringLiteral("The catalog schema %1 is missing from the program").arg(file.fileName()));
    QString text = QString::fromUtf8(file.readAll());
    text.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    for (const QString& piece : text.split(QLatin1Char(';'))) {
        const QString statement = piece.trimmed();
        if (!statement.isEmpty())
            execOrThrow(db_, statement);
    }
    dialect_->describeColumns(db_);
    dialect_->inspectSchema(db_);
}

Statement& Catalog::statement(const char* fixedText)
{
    ensureOpen();
    auto it = fixed_.find(fixedText);
    if (it == fixed_.end())
        it = fixed_.emplace(fixedText, std::make_unique<Statement>(db_, *dialect_, QString::fromLatin1(fixedText), &statementFailed_)).first;
    return *it->second;
}

std::unique_ptr<Statement> Catalog::select(const QString& text)
{
    for (bool again = false;; again = true) {
        ensureOpen();
        auto query = std::make_unique<Statement>(db_, *dialect_, text, &statementFailed_, Statement::Form::AsWritten);
        try {
            query->open();
            return query;
        } catch (const CatalogError&) {
            // Inside a transaction the rows read so far belong with it; a query refused
            // on a connection that stands would be refused again.
            query.reset();
            if (again || inTransaction_ || connectionStands())
                throw;
            reconnect();
        }
    }
}

Statement& Catalog::generic(const QString& text)
{
    ensureOpen();
    auto it = generic_.find(text);
    if (it == generic_.end())
        it = generic_.emplace(text, std::make_unique<Statement>(db_, *dialect_, text, &statementFailed_)).first;
    return *it->second;
}

int Catalog::columnWidth(const QString& table, const QString& column)
{
    Statement& q = statement(sql::qFieldWidth);
    q.close();
    q.bind(QStringLiteral("TableName"), table).bind(QStringLiteral("FieldName"), column);
    q.open();
    const int width = q.next() ? q.value(0).toInt() : 0;
    // Closed at once rather than left open: an open result on a PostgreSQL connection is
    // lost as soon as the next statement runs.
    q.close();
    return width;
}

int Catalog::nextUID(const QString& table)
{
    Statement& q = generic(QLatin1String(sql::lastUidPrefix) + checkedIdentifier(table));
    q.close();
    q.open();
    const int last = q.next() ? q.value(0).toInt() : 0;
    q.close();
    return last + 1;
}

namespace {

// The statements that store one row of `table`: one transaction holding the engine's lock
// on the table's UIDs, so that no other program takes the same next UID between its read
// and the insert; on SQLite one transaction per row also costs one round of file locks and
// log writes rather than one per statement. Within a transaction already open the row's
// statements belong to that one. commit() ends the row either way.
class RowWrite {
public:
    explicit RowWrite(Catalog& catalog, const QString& table)
    {
        if (catalog.inTransaction())
            return;
        transaction_.emplace(catalog);
        if (const char* lock = catalog.dialect().rowLock()) {
            Statement& q = catalog.statement(lock);
            q.bind(QStringLiteral("TableName"), table);
            q.open();
            q.close();
        }
    }
    void commit()
    {
        if (transaction_)
            transaction_->commit();
    }

private:
    std::optional<CatalogTransaction> transaction_;
};

} // namespace

int Catalog::storeUnderNextUID(const QString& table, const std::function<void(int uid)>& statements)
{
    RowWrite row(*this, table);
    const int uid = nextUID(table);
    statements(uid);
    row.commit();
    return uid;
}

int Catalog::lookupOrInsert(const QString& table, const QString& value, const QString& column)
{
    checkedIdentifier(table);
    checkedIdentifier(column);
    const QString lookupText = QStringLiteral("select UID from %1 where %2 = :Value").arg(table, column);
    const auto lookup = [&] {
        Statement& q = generic(lookupText);
        q.close();
        q.bind(QStringLiteral("Value"), value);
        q.open();
        const int found = q.next() ? q.value(0).toInt() : 0;
        q.close();
        return found;
    };
    if (const int found = lookup())
        return found;

    // Another program may have added the value since the lookup; under the row's lock
    // the lookup tells for sure.
    RowWrite row(*this, table);
    if (const int found = lookup()) {
        row.commit();
        return found;
    }
    const int uid = nextUID(table);
    Statement& insert = generic(QStringLiteral("insert into %1 (%2, UID) values (:Value, :UID)").arg(table, column));
    insert.bind(QStringLiteral("Value"), value).bind(QStringLiteral("UID"), uid);
    insert.run();
    row.commit();
    return uid;
}

} // namespace velmora
