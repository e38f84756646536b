#include "catalog/Catalog.h"

#include "catalog/CatalogError.h"
#include "catalog/ImportRecord.h"
#include "catalog/GroupedRows.h"
#include "catalog/SchemaText.h"
#include "catalog/Statements.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSqlError>
#include <algorithm>
#include <optional>
#include <vector>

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

// Ends with the file or host, so that a message ending with it gets its full stop.
QString catalogName(const ConnectionSettings& s)
{
    if (s.engine == Engine::SQLite)
        return QStringLiteral("catalog of alias \"%1\" at %2").arg(s.alias, s.database);
    return QStringLiteral("catalog of alias \"%1\", %2").arg(s.alias, describe(s));
}

// The schema of one engine as the program carries it: its statements in order, each with
// the table it makes or indexes (none for the statements every catalog shares, which are
// written so that they may run again).
struct SchemaStatement {
    QString text;
    QString table;
};

std::vector<SchemaStatement> schemaStatements(const Dialect& dialect)
{
    static const QRegularExpression table(QStringLiteral("^create\\s+table\\s+(\\w+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression index(QStringLiteral("^create\\s+(?:unique\\s+)?index\\s+\\w+\\s+on\\s+(\\w+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    // A trigger or rule belongs to the table its name begins with, as an index belongs to
    // its own: made with it, never again. The rule that deletes a pattern's pads fires on
    // the patterns but is made with the pads, which a catalog may gain later.
    static const QRegularExpression trigger(QStringLiteral("^create\\s+(?:trigger|rule)\\s+([A-Za-z0-9]+)_"),
                                            QRegularExpression::CaseInsensitiveOption);
    // A full-text index over a table's column, as an index is.
    static const QRegularExpression contentIndex(
        QStringLiteral("^create\\s+virtual\\s+table\\s+\\w+\\s+using\\s+\\w+\\s*\\([^)]*\\bcontent\\s*=\\s*'(\\w+)'"),
        QRegularExpression::CaseInsensitiveOption);
    std::vector<SchemaStatement> statements;
    for (const QString& statement : splitSchema(dialect.schemaResource())) {
        QRegularExpressionMatch m = table.match(statement);
        if (!m.hasMatch())
            m = index.match(statement);
        if (!m.hasMatch())
            m = contentIndex.match(statement);
        if (!m.hasMatch())
            m = trigger.match(statement);
        statements.push_back({statement, m.hasMatch() ? m.captured(1) : QString()});
    }
    return statements;
}

QStringList schemaTables(const std::vector<SchemaStatement>& statements)
{
    QStringList tables;
    for (const SchemaStatement& s : statements)
        if (!s.table.isEmpty() && !tables.contains(s.table))
            tables << s.table;
    return tables;
}

// Tables a later version added to the six: a catalog that lacks only these is completed
// as it opens.
bool isLaterTable(const QString& table)
{
    return table == QLatin1String(tables::ImportRecords) || table == QLatin1String(tables::PatternPads);
}

} // namespace

template <class Work>
void Catalog::naming(Work&& work)
{
    try {
        std::forward<Work>(work)();
    } catch (const CatalogError& e) {
        throw CatalogError(namingCatalog(e.message(), name()));
    }
}

namespace {

UpgradeNotice& upgradeNotice()
{
    static UpgradeNotice notice = [](const QString&) {};
    return notice;
}

} // namespace

void Catalog::setUpgradeNotice(UpgradeNotice notice)
{
    upgradeNotice() = notice ? std::move(notice) : [](const QString&) {};
}

Catalog::Catalog(const ConnectionSettings& settings)
    : settings_(settings), dialect_(Dialect::forEngine(settings.engine)), connectionName_(uniqueConnectionName())
{
    context_.catalogName = catalogName(settings_);
    bool fresh = false;
    if (settings_.engine == Engine::SQLite) {
        const QFileInfo file(settings_.database);
        if (!file.exists()) {
            if (!settings_.createIfMissing)
                throw CatalogError(QStringLiteral("The catalog database %1 of alias \"%2\" does not exist")
                                       .arg(settings_.database, settings_.alias));
            if (!QDir().mkpath(file.absolutePath()))
                throw CatalogError(QStringLiteral("The folder %1 for the catalog of alias \"%2\" cannot be created")
                                       .arg(file.absolutePath(), settings_.alias));
            fresh = true;
        } else if (file.isDir()) {
            throw CatalogError(QStringLiteral("The catalog database %1 of alias \"%2\" is a folder")
                                   .arg(settings_.database, settings_.alias));
        }
    }
    readOnly_ = dialect_->opensReadOnly(settings_);

    db_ = QSqlDatabase::addDatabase(dialect_->driverName(), connectionName_);
    if (!db_.isValid())
        throw CatalogError(QStringLiteral("The catalog engine driver %1 is not installed").arg(dialect_->driverName()));
    dialect_->configure(db_, settings_);
    if (!db_.open()) {
        const QString message = engineMessage(db_.lastError());
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
        throw CatalogError(QStringLiteral("The %1 cannot be opened: %2").arg(name(), message));
    }
    try {
        naming([&] {
            if (fresh)
                dialect_->prepareNewDatabase(db_);
        });
        QStringList missing = prepareConnection();
        // Tables that later versions added are made as the catalog opens; one this user may
        // only read opens without them, whoever would otherwise make it.
        if (!missing.isEmpty() && std::ranges::all_of(missing, isLaterTable))
            missing = addLaterTables();
        if (missing.isEmpty() && !readOnly_) {
            // A catalog made by an earlier version gains what this one adds to it, and its
            // statements are translated for what it then holds.
            naming([&] {
                QStringList texts;
                for (const SchemaStatement& statement : schemaStatements(*dialect_))
                    texts << statement.text;
                if (dialect_->upgradeSchema(db_, texts, upgradeNotice()))
                    dialect_->inspectSchema(db_);
            });
        }
        if (!missing.isEmpty()) {
            // The program's own catalog is made by the program, and completed where its
            // making was cut short; any other is the business of `init`.
            if (settings_.createIfMissing && !readOnly_) {
                madeTables_ = createSchema();
                tablesMadeByAnother_ = !madeTables_;
            } else if (missing.size() < schemaTables(schemaStatements(*dialect_)).size()) {
                throw CatalogError(QStringLiteral("The %1 lacks the tables %2; velmora-catalog init completes it")
                                       .arg(name(), missing.join(QStringLiteral(", "))));
            } else {
                holdsNoTables_ = true;
            }
        }
    } catch (...) {
        fixed_.clear();
        generic_.clear();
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

QStringList Catalog::prepareConnection()
{
    naming([&] {
        dialect_->prepareSession(db_);
        dialect_->inspectSchema(db_);
    });
    // A catalog without its tables has no widths to read yet; createSchema reads them.
    QStringList missing = missingTables();
    if (missing.isEmpty())
        naming([&] { context_.widths.load(db_); });
    return missing;
}

std::unique_ptr<Catalog> Catalog::openAlias(const QString& alias)
{
    auto catalog = std::make_unique<Catalog>(resolveAlias(alias));
    // Every command would otherwise fail on its first table in the engine's words.
    if (catalog->holdsNoTables_)
        throw CatalogError(QStringLiteral("The %1 has no tables yet; velmora-catalog init makes them")
                               .arg(catalog->name()));
    return catalog;
}

std::unique_ptr<Catalog> Catalog::openAnother() const
{
    ConnectionSettings settings = settings_;
    settings.createIfMissing = false;
    return std::make_unique<Catalog>(settings);
}

bool Catalog::connectionStands()
{
    if (!db_.isOpen())
        return false;
    if (!context_.failed)
        return true;
    context_.failed = false;
    QSqlQuery probe(db_);
    return probe.exec(QStringLiteral("select 1"));
}

void Catalog::ensureOpen()
{
    if (!connectionStands())
        reconnect();
    if (pendingWrites_.empty() || writingPending_ || inTransaction_)
        return;
    const QScopedValueRollback writing(writingPending_, true);
    while (!pendingWrites_.empty()) {
        try {
            pendingWrites_.front()(*this);
        } catch (const CatalogError&) {
            // Out of reach still: tried again at the next look at the connection.
            return;
        }
        pendingWrites_.erase(pendingWrites_.begin());
    }
}

void Catalog::writeWhenConnected(std::function<void(Catalog&)> write)
{
    pendingWrites_.push_back(std::move(write));
}

void Catalog::reconnect()
{
    fixed_.clear();
    generic_.clear();
    db_.close();
    inTransaction_ = false;
    if (!db_.open())
        throw CatalogError(QStringLiteral("The %1 cannot be opened: %2").arg(name(), engineMessage(db_.lastError())));
    prepareConnection();
}

void Catalog::beginTransaction(Access access)
{
    ensureOpen();
    if (dialect_->preparesTransactions()) {
        statement(access == Access::Reading ? sql::beginForReading : sql::beginForWriting).run();
    } else if (!db_.transaction()) {
        context_.failed = true;
        throw CatalogError(namingCatalog(engineMessage(db_.lastError()), name()));
    }
    inTransaction_ = true;
    if (access == Access::Reading) {
        if (const char* setting = dialect_->readingTransaction()) {
            try {
                Statement(db_, *dialect_, QString::fromLatin1(setting), &context_, Statement::Form::AsWritten).run();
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
            context_.failed = true;
            throw CatalogError(namingCatalog(engineMessage(db_.lastError()), name()));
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
            context_.failed = true;
        return;
    }
    // The statement sets the failure flag itself when the engine refuses it; the flag
    // makes the next operation look whether the connection still stands.
    try {
        statement(sql::rollbackTransaction).run();
    } catch (const Error&) {
        context_.failed = true;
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
    if (readOnly_)
        return;
    try {
        ensureOpen();
        naming([&] { dialect_->settle(db_); });
    } catch (const CatalogError& e) {
        qWarning("%s", qPrintable(QStringLiteral("The rows are stored, but the catalog could not tidy its files "
                                                 "after the import; it does so later: %1")
                                      .arg(e.message())));
    }
}

void Catalog::rowsReplaced(const QString& table, qint64 rows)
{
    if (!readOnly_ && rows > 0 && dialect_->keepsDeletedRows())
        replaced_[checkedIdentifier(table)].sinceReclaim += rows;
}

void Catalog::reclaimReplacedRows()
{
    // An eighth: ten unchanged re-imports of 500 libraries of 200 rows took a database of
    // 52 MB to 277 MB of dead rows, autovacuum on; reclaimed at an eighth, to 64 MB.
    constexpr qint64 replacedShare = 8;
    // The engine reclaims outside a transaction only; the caller's commit comes first.
    if (inTransaction_)
        return;
    for (auto& [table, replaced] : replaced_) {
        if (replaced.sinceReclaim == 0 || replaced.notOurs)
            continue;
        try {
            ensureOpen();
            naming([&] {
                const Dialect::RowCounts counts = dialect_->rowCounts(db_, table);
                if (!counts.mayReclaim) {
                    // The server's autovacuum does it.
                    replaced.notOurs = true;
                    return;
                }
                // Other programs' deleted rows count as the server counts them; those a
                // vacuum had to leave (an open transaction still saw them) count no more.
                replaced.leftByReclaim = std::min(replaced.leftByReclaim, counts.deleted);
                const qint64 deleted = std::max(replaced.sinceReclaim, counts.deleted - replaced.leftByReclaim);
                if (deleted * replacedShare < counts.live)
                    return;
                dialect_->reclaim(db_, table);
                const Dialect::RowCounts after = dialect_->rowCounts(db_, table);
                // Passed over while another program reclaimed it: the next import tries again.
                if (after.reclaims == counts.reclaims)
                    return;
                replaced.sinceReclaim = 0;
                replaced.leftByReclaim = after.deleted;
            });
        } catch (const CatalogError& e) {
            replaced.sinceReclaim = 0;
            qWarning("%s", qPrintable(QStringLiteral("The rows are stored, but the catalog could not make the space of "
                                                     "the rows they replaced usable again; its server does so later: %1")
                                          .arg(e.message())));
        }
    }
}

QStringList Catalog::missingTables()
{
    ensureOpen();
    QStringList missing;
    naming([&] {
        QSqlQuery q(db_);
        if (!q.prepare(dialect_->tableExistsQuery()))
            throw CatalogError(engineMessage(q.lastError()));
        for (const QString& table : schemaTables(schemaStatements(*dialect_))) {
            q.bindValue(QStringLiteral(":Name"), table);
            if (!q.exec())
                throw CatalogError(engineMessage(q.lastError()));
            if (!q.next())
                missing << table;
            q.finish();
        }
    });
    return missing;
}

bool Catalog::createSchema()
{
    requireWritable();
    if (missingTables().isEmpty())
        throw CatalogError(QStringLiteral("The %1 has all its tables already").arg(name()));
    bool made = true;
    naming([&] {
        // Tables and indexes are made in one transaction on both engines: a kill or a
        // full disk on the way leaves the catalog as it was, for the next try.
        CatalogTransaction transaction(*this);
        // A second program making them waits for the first (SQLite's write lock, taken as
        // the transaction began; on PostgreSQL a lock of the server) and then finds them.
        if (const char* lock = dialect_->rowLock()) {
            QSqlQuery q(db_);
            if (!q.prepare(QLatin1String(lock)))
                throw CatalogError(engineMessage(q.lastError()));
            q.bindValue(QStringLiteral(":TableName"), QStringLiteral("schema"));
            if (!q.exec())
                throw CatalogError(engineMessage(q.lastError()));
        }
        const QStringList missing = missingTables();
        if (missing.isEmpty()) {
            made = false;
            return;
        }
        // A full-text index outlives the table it indexes: one left from the table's
        // earlier making would hold rows that are gone.
        static const QRegularExpression virtualTable(QStringLiteral("^create\\s+virtual\\s+table\\s+(\\w+)"),
                                                     QRegularExpression::CaseInsensitiveOption);
        for (const SchemaStatement& statement : schemaStatements(*dialect_)) {
            if (!statement.table.isEmpty() && !missing.contains(statement.table))
                continue;
            if (const QRegularExpressionMatch m = virtualTable.match(statement.text); m.hasMatch())
                execOrThrow(db_, QStringLiteral("drop table if exists %1").arg(m.captured(1)));
            execOrThrow(db_, statement.text);
        }
        transaction.commit();
        holdsNoTables_ = false;
        dialect_->describeColumns(db_);
        dialect_->inspectSchema(db_);
        context_.widths.load(db_);
    });
    importRecordsMissing_.clear();
    keepsPads_ = true;
    return made;
}

QStringList Catalog::completeSchema()
{
    requireWritable();
    if (!missingTables().isEmpty())
        throw CatalogError(QStringLiteral("The %1 lacks tables; velmora-catalog init makes them first").arg(name()));
    static const QRegularExpression index(QStringLiteral("^create\\s+(?:unique\\s+)?index\\s+(\\w+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList added;
    naming([&] {
        CatalogTransaction transaction(*this);
        QStringList texts;
        for (const SchemaStatement& statement : schemaStatements(*dialect_))
            texts << statement.text;
        added = dialect_->addStoredColumns(db_, texts);
        QSqlQuery exists(db_);
        if (!exists.prepare(dialect_->indexExistsQuery()))
            throw CatalogError(engineMessage(exists.lastError()));
        QStringList missing;
        for (const QString& text : texts) {
            const QRegularExpressionMatch m = index.match(text);
            if (!m.hasMatch())
                continue;
            exists.bindValue(QStringLiteral(":Name"), m.captured(1));
            if (!exists.exec())
                throw CatalogError(engineMessage(exists.lastError()));
            if (!exists.next())
                missing << text;
            exists.finish();
        }
        // What an index may read (an extension's operator class) is made first, as the
        // schema makes it: its statements make nothing that is there already.
        if (!missing.isEmpty())
            for (const QString& text : texts)
                if (text.startsWith(QLatin1String("create extension"), Qt::CaseInsensitive))
                    execOrThrow(db_, text);
        for (const QString& text : missing) {
            execOrThrow(db_, text);
            added << index.match(text).captured(1);
        }
        transaction.commit();
        dialect_->inspectSchema(db_);
    });
    return added;
}

QStringList Catalog::addLaterTables()
{
    // A catalog made before the import record or the pads existed gains them as it is
    // opened, with nothing else changed. One that this user may only read opens without
    // them: searches need no record and show no pads, and an import says why it cannot run.
    if (readOnly_) {
        if (missingTables().contains(QLatin1String(tables::ImportRecords)))
            importRecordsMissing_ = QStringLiteral("the catalog can only be read by this user");
    } else {
        try {
            createSchema();
        } catch (const CatalogError& e) {
            // Another program opening the same catalog may have added them a moment ago.
            if (missingTables().contains(QLatin1String(tables::ImportRecords)))
                importRecordsMissing_ = e.message();
        }
    }
    keepsPads_ = !missingTables().contains(QLatin1String(tables::PatternPads));
    return {};
}

void Catalog::requireWritable() const
{
    if (readOnly_)
        throw CatalogError(QStringLiteral("The %1 can only be read by this user (its file or its folder "
                                          "cannot be written): it opens for searching, and nothing can be imported")
                               .arg(name()));
}

std::unique_ptr<ImportLock> Catalog::lockLibraryImport(const QString& fileTable, int libraryUID, const QString& libraryPath)
{
    requireWritable();
    ensureOpen();
    std::unique_ptr<ImportLock> lock;
    naming([&] { lock = dialect_->tryLockImport(db_, settings_, checkedIdentifier(fileTable), libraryUID); });
    if (!lock && heldByADeadImportOfAnotherHost(fileTable, libraryUID)) {
        // The system of a machine that went away may keep its locks for long; its import's
        // record has shown no sign of life for so long that it counts as incomplete.
        qWarning("%s", qPrintable(QStringLiteral("The import of the library %1 by another machine has shown no sign "
                                                 "of life for minutes; its lock is taken over")
                                      .arg(excerpt(libraryPath))));
        return std::make_unique<ImportLock>();
    }
    if (!lock)
        throw CatalogError(QStringLiteral("Another program is importing the library %1 into the %2; "
                                          "try again once it has finished")
                               .arg(excerpt(libraryPath), name()));
    return lock;
}

bool Catalog::heldByADeadImportOfAnotherHost(const QString& fileTable, int libraryUID)
{
    if (!importRecordsMissing_.isEmpty())
        return false;
    const QLatin1String kind(fileTable == QLatin1String(tables::PatternFileNames) ? patternKind : componentKind);
    for (const ImportRecord& record : readImportRecords(*this))
        if (record.kind == kind && record.libraryUID == libraryUID)
            return record.outcome == ImportOutcome::Incomplete && !record.host.isEmpty() && record.host != hostName();
    return false;
}

void Catalog::makeDurable(const QString& fileTable, int libraryUID)
{
    if (readOnly_)
        return;
    bool synced = false;
    naming([&] { synced = dialect_->syncLog(settings_); });
    if (synced)
        return;
    ensureOpen();
    naming([&] { dialect_->setDurableCommits(db_, true); });
    const auto fast = qScopeGuard([this] {
        try {
            if (db_.isOpen())
                dialect_->setDurableCommits(db_, false);
        } catch (const CatalogError&) {
            // A connection that refuses this has failed; the next operation finds out.
            context_.failed = true;
        }
    });
    CatalogTransaction transaction(*this);
    generic(QString::fromLatin1(sql::touchRow).arg(checkedIdentifier(fileTable)))
        .bind(QStringLiteral("UID"), libraryUID)
        .run();
    transaction.commit();
}

void Catalog::requireImportRecords() const
{
    if (!importRecordsMissing_.isEmpty())
        throw CatalogError(QStringLiteral("This catalog has no import record table, and it cannot be added: %1")
                               .arg(importRecordsMissing_));
}

Statement& Catalog::statement(const char* fixedText)
{
    ensureOpen();
    auto it = fixed_.find(fixedText);
    if (it == fixed_.end())
        it = fixed_.emplace(fixedText, std::make_unique<Statement>(db_, *dialect_, QString::fromLatin1(fixedText), &context_)).first;
    return *it->second;
}

std::unique_ptr<Statement> Catalog::select(const QString& text)
{
    for (bool again = false;; again = true) {
        ensureOpen();
        auto query = std::make_unique<Statement>(db_, *dialect_, text, &context_, Statement::Form::AsWritten);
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

qint64 Catalog::count(const QString& text, const LibraryParts& parts)
{
    if (const std::optional<PartBounds> bounds = partBounds(parts))
        if (const std::optional<qint64> counted =
                partReaders_->count(dialect_->translate(parts.librariesFirst(text) + parts.range()), bounds->first,
                                    bounds->last))
            return *counted;
    const auto counter = select(text);
    const qint64 counted = counter->next() ? counter->value(0).toLongLong() : 0;
    counter->close();
    return counted;
}

std::optional<std::vector<qint64>> Catalog::valuesInParts(const QString& text, const LibraryParts& parts,
                                                         const std::vector<QVariant>& bound)
{
    const std::optional<PartBounds> bounds = partBounds(parts);
    if (!bounds)
        return std::nullopt;
    return partReaders_->values(dialect_->translate(text), bounds->first, bounds->last, bound);
}

std::optional<std::vector<qint64>> Catalog::valuesOver(const QString& text, const LibraryParts& parts,
                                                       std::vector<std::vector<QVariant>> bindings)
{
    if (!partBounds(parts))
        return std::nullopt;
    return partReaders_->valuesOf(dialect_->translate(text), std::move(bindings));
}

bool Catalog::readsInParts(const LibraryParts& parts)
{
    return partBounds(parts).has_value();
}

std::unique_ptr<StepBudget> Catalog::limitSteps(std::chrono::milliseconds budget)
{
    for (bool again = false;; again = true) {
        ensureOpen();
        try {
            return dialect_->limitSteps(db_, budget, inTransaction_);
        } catch (const CatalogError& e) {
            // Where the budget is a setting of the session, a server that restarted since
            // the last statement refuses it first: it is set on a new connection, as a
            // select would run on one.
            context_.failed = true;
            if (again || inTransaction_ || connectionStands())
                throw CatalogError(namingCatalog(e.message(), name()));
            reconnect();
        }
    }
}

bool Catalog::sortsResult(const QString& text)
{
    if (!dialect_->readsInParts())
        return false;
    ensureOpen();
    bool sorts = false;
    naming([&] { sorts = dialect_->sortsResult(db_, dialect_->translate(text)); });
    return sorts;
}

std::optional<Catalog::PartBounds> Catalog::partBounds(const LibraryParts& parts)
{
    // Below this many rows a search takes about a millisecond, less than starting its readers.
    constexpr qint64 splitFromRows = 20000;
    if (parts.isEmpty() || !dialect_->readsInParts() || inTransaction_ || group_)
        return std::nullopt;
    for (const QString& name : parts.libraryColumn.split(QLatin1Char('.')))
        checkedIdentifier(name);
    // Each bound its own subquery: the engine reads a lone min() or max() off the end of
    // the key instead of scanning the table.
    const auto bounds = select(QStringLiteral("select (select max(UID) from %1) - (select min(UID) from %1), "
                                              "(select min(UID) from %2), (select max(UID) from %2)")
                                   .arg(checkedIdentifier(parts.rowTable), checkedIdentifier(parts.libraryTable)));
    if (!bounds->next() || bounds->value(0).isNull() || bounds->value(0).toLongLong() < splitFromRows)
        return std::nullopt;
    const PartBounds found{bounds->value(1).toLongLong(), bounds->value(2).toLongLong()};
    bounds->close();
    if (!partReaders_)
        partReaders_ = std::make_unique<PartReaders>(*dialect_, settings_);
    return found;
}

void Catalog::runUnprepared(const char* fixedText)
{
    ensureOpen();
    naming([&] {
        try {
            execOrThrow(db_, dialect_->translate(QString::fromLatin1(fixedText)));
        } catch (const CatalogError&) {
            context_.failed = true;
            throw;
        }
    });
}

Statement& Catalog::generic(const QString& text)
{
    ensureOpen();
    auto it = generic_.find(text);
    if (it == generic_.end())
        it = generic_.emplace(text, std::make_unique<Statement>(db_, *dialect_, text, &context_)).first;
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
        catalog.holdRows(table);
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

void Catalog::runWithinGroup(const char* fixedText)
{
    // The group's own statements are not among the rows it would write again.
    const auto written = std::exchange(context_.written, nullptr);
    const auto recording = qScopeGuard([&] { context_.written = written; });
    if (dialect_->preparesTransactions()) {
        statement(fixedText).run();
        return;
    }
    // Not through ensureOpen(): after a refused statement PostgreSQL answers nothing but a
    // rollback within the transaction, not even its probe, and a new connection would
    // have lost the group.
    Statement(db_, *dialect_, QString::fromLatin1(fixedText), &context_, Statement::Form::AsWritten).run();
}

void Catalog::setImportWrites(bool on)
{
    // Not through ensureOpen(): a connection opened again starts with the usual setting,
    // and the import's first statement finds out whether it stands.
    if (db_.isOpen())
        naming([&] { dialect_->setImportWrites(db_, on); });
}

void Catalog::joinGroup(GroupedRows& group)
{
    setImportWrites(true);
    group_ = &group;
}

void Catalog::leaveGroup() noexcept
{
    group_ = nullptr;
    context_.written = nullptr;
    context_.deferred = nullptr;
    try {
        setImportWrites(false);
    } catch (const Error&) {
        // A connection that refuses this has failed (the import says so); one opened
        // again starts with the usual setting.
        context_.failed = true;
    }
}

void Catalog::recordWrites(std::vector<WrittenStatement>* written, DeferredRows* deferred)
{
    context_.written = written;
    context_.deferred = deferred;
}

int Catalog::storeUnderNextUID(const QString& table, const std::function<void(int uid)>& statements)
{
    requireWritable();
    if (group_)
        return group_->write(table, statements, true);
    RowWrite row(*this, table);
    const int uid = nextUID(table);
    statements(uid);
    row.commit();
    return uid;
}

void Catalog::holdRows(const QString& table)
{
    if (const char* lock = dialect_->rowLock())
        statement(lock).bind(QStringLiteral("TableName"), table).run();
}

QString Catalog::lookupQuery(const QString& table, const QString& column, const QString& parameter)
{
    checkedIdentifier(table);
    checkedIdentifier(column);
    checkedIdentifier(parameter);
    // A placeholder stands in for a pattern only while no library holds its name.
    if (table == QLatin1String(tables::Patterns))
        return QStringLiteral("select UID from Patterns where %1 = :%2 "
                              "order by case when LibraryUID is null then 1 else 0 end, UID limit 1")
            .arg(column, parameter);
    return QStringLiteral("select min(UID) from %1 where %2 = :%3").arg(table, column, parameter);
}

int Catalog::lookupOrInsert(const QString& table, const QString& value, const QString& column)
{
    // Most of a component import's lookups are answered from memory: the query's text is
    // made only for the others (it was a tenth of that import's time).
    if (group_) {
        if (const int known = group_->remembered(table, value))
            return known;
    }
    checkedIdentifier(table);
    checkedIdentifier(column);
    const QString lookupText = lookupQuery(table, column, QStringLiteral("Value"));
    const auto lookup = [&] {
        Statement& q = generic(lookupText);
        q.close();
        q.bind(QStringLiteral("Value"), value);
        q.open();
        const int found = q.next() ? q.value(0).toInt() : 0;
        q.close();
        return found;
    };
    // Under the lock of the group's open transaction no other program adds a row to the
    // table, and the lookup tells for sure at once.
    const bool locked = group_ && group_->holdsLock(table);
    if (const int found = lookup()) {
        if (group_)
            group_->lookedUp(table, column, value, found, false);
        return found;
    }
    requireWritable();

    const auto insert = [&](int uid) {
        Statement& q = generic(QStringLiteral("insert into %1 (%2, UID) values (:Value, :UID)").arg(table, column));
        q.bind(QStringLiteral("Value"), value).bind(QStringLiteral("UID"), uid);
        q.run();
    };
    // Another program may have added the value since the lookup; under the row's lock
    // the lookup tells for sure.
    if (group_) {
        group_->enter(table);
        if (!locked) {
            if (const int found = lookup()) {
                group_->lookedUp(table, column, value, found, false);
                return found;
            }
        }
        const int uid = group_->write(table, insert, false);
        group_->lookedUp(table, column, value, uid, true);
        return uid;
    }
    RowWrite row(*this, table);
    if (const int found = lookup()) {
        row.commit();
        return found;
    }
    const int uid = nextUID(table);
    insert(uid);
    row.commit();
    return uid;
}

} // namespace velmora
