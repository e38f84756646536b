#pragma once

#include "catalog/AliasSettings.h"
#include "catalog/Dialect.h"
#include "catalog/PartReaders.h"
#include "catalog/Statement.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class GroupedRows;

// The one connection to the catalog and every persistent statement on it.
class Catalog {
public:
    // Opens the catalog the settings name. A configured SQLite file must exist, unless
    // the settings say it is made on first use; then it is created with the schema, and
    // its missing tables are made when it lacks some. A catalog that holds some of the
    // tables but not all is refused, naming the missing ones; one without any opens, for
    // createSchema to fill.
    explicit Catalog(const ConnectionSettings& settings);
    ~Catalog();
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    static std::unique_ptr<Catalog> openAlias(const QString& alias);
    // Told, from here on, when opening a catalog of an earlier version starts a step that
    // may take a while (building its new indexes), with a line for the user: the window
    // and the tool show it, so that a long opening shows a sign of life.
    static void setUpgradeNotice(UpgradeNotice notice);
    // A second, independent connection to the same catalog: for work that reads while
    // this connection's statements may run in between (window events let through).
    std::unique_ptr<Catalog> openAnother() const;

    // Opens the connection again if it was closed or its server went away and came back;
    // normally it is open and this does nothing. Every statement object is made afresh
    // then. Raises the engine's message when the catalog cannot be reached.
    void ensureOpen();
    // A write that failed with the connection and must still be made (the end of an
    // import's record, which would otherwise say "running" for as long as this program
    // runs): tried again, in order, whenever the connection is next made sure of outside a
    // transaction, until it is made.
    void writeWhenConnected(std::function<void(Catalog&)> write);

    // Creates the tables of the schema that the catalog lacks (the six and the import
    // record), all in one transaction: an interruption leaves the catalog as it was.
    // Refused when it lacks none. Another program making them at the same time is waited
    // for; false when it made every table this one would have.
    bool createSchema();
    // Whether opening found another program making the tables and waited until it had.
    bool tablesMadeByAnother() const { return tablesMadeByAnother_; }
    // Adds to a catalog that holds all its tables what an earlier version did not make:
    // the extensions, stored columns and indexes of the schema it lacks, in one
    // transaction. Returns what it added, nothing when it lacked nothing.
    QStringList completeSchema();
    // The schema's tables that the catalog does not hold.
    QStringList missingTables();
    // Whether the catalog has the table of patterns' pads: one made by an earlier version,
    // which this user may only read, has not.
    bool keepsPads() const { return keepsPads_; }
    // Whether opening made the tables the catalog lacked (a catalog made on first use).
    bool madeTables() const { return madeTables_; }

    // Which catalog this is, as messages name it: its alias and where it lives.
    const QString& name() const { return context_.catalogName; }
    // The engine's message of a statement run on this connection, naming this catalog.
    QString failure(const QSqlError& error) const { return namingCatalog(engineMessage(error), name()); }
    // Opened for searching only: the user may read the catalog but not write it.
    bool readOnly() const { return readOnly_; }
    // Raises a clear message when the catalog cannot be written.
    void requireWritable() const;

    // Takes the lock of one library's import (its file table and UID) for as long as the
    // result lives; raises a message naming the library when another program holds it,
    // unless that is an import of another machine whose record counts as incomplete
    // (silent for minutes), whose lock is taken over.
    [[nodiscard]] std::unique_ptr<ImportLock> lockLibraryImport(const QString& fileTable, int libraryUID,
                                                                const QString& libraryPath);
    // Makes every commit so far survive a crash of the server, or of the program and the
    // system: on SQLite a sync of its log; on PostgreSQL one commit that waits for the
    // disk, made by rewriting the library's row as it stands, which takes every commit
    // before it along. An import ends with it.
    void makeDurable(const QString& fileTable, int libraryUID);

    // Raises when this catalog has no import record table: it was made before the table
    // existed and the table could not be added on opening (a file or database this user
    // may only read). Searches need no record; imports do.
    void requireImportRecords() const;

    // The catalog operations.
    int columnWidth(const QString& table, const QString& column);
    // The same as read when the connection opened, without asking the engine again.
    int declaredWidth(const QString& table, const QString& column) const
    {
        return context_.widths.width(table, column);
    }
    int nextUID(const QString& table);
    int lookupOrInsert(const QString& table, const QString& value, const QString& column);
    // The query by which lookupOrInsert finds the UID of the row whose `column` holds the
    // value bound to `parameter`. Of several rows, the one with the smallest UID, on every
    // engine (a pattern import gives components the same row again, see PatternReferences);
    // of patterns, a library's before a placeholder.
    static QString lookupQuery(const QString& table, const QString& column, const QString& parameter);

    // Stores one row under the table's next UID: `statements` gets that UID and runs the
    // insert of that one row and whatever belongs with it, in one transaction, so that they
    // take effect together; while a RowGroup lives, in the group's. Returns the UID.
    int storeUnderNextUID(const QString& table, const std::function<void(int uid)>& statements);
    // Within the open transaction, until its end: waits for, and then holds back, every
    // other program's rows of `table` (see Dialect::rowLock). A delete that components or
    // groups of rows must see before or after them, never between a group's last look
    // at a row and its commit, takes this first.
    void holdRows(const QString& table);

    // After many rows were written: lets the engine bring its files in order for the
    // searches that follow (see Dialect::settle). The rows are committed already, so a
    // failure here fails nothing: it is told on standard error and the engine does the
    // work later.
    void settle();
    // Counts rows an import deleted and wrote again, or updated, in `table`, for
    // reclaimReplacedRows().
    void rowsReplaced(const QString& table, qint64 rows);
    // Where the engine keeps the space of deleted rows until told (Dialect::reclaim), makes
    // it usable again in each table whose rows replaced since the last time reach an
    // eighth of its rows. Outside a transaction; as settle(), a failure is told on
    // standard error.
    void reclaimReplacedRows();

    // A fixed statement of Statements.h, prepared on its first use and kept.
    Statement& statement(const char* fixedText);
    // Runs a fixed statement without parameters that an engine may not prepare (PostgreSQL
    // prepares no create statement).
    void runUnprepared(const char* fixedText);

    // A query made at run time (a search, its values written in; see Statement) and run
    // once as written, its rows left open in the returned statement. Its failure is noted
    // as a fixed statement's is. A query that fails outside a transaction because the
    // connection was lost (a server restarted) runs once more on a new connection, so
    // that the search that follows a restart finds its rows.
    std::unique_ptr<Statement> select(const QString& text);
    // The figure of a count statement (one row of one integer), run as select() runs it. On
    // a large catalog of an engine that counts on one core, and outside a transaction
    // (whose rows other connections do not see), a statement that `parts` describes is
    // counted over ranges of its libraries at once, as of one moment.
    qint64 count(const QString& text, const LibraryParts& parts = {});
    // The same readers for a statement that holds `parts.range()` after its conditions and
    // whose columns are integers: every part's rows, each row's values one after another,
    // the parts in no set order. Nothing
    // when the catalog is small, a transaction is open, or the parts could not be read as of
    // one moment; the caller reads on its own then. `bound` takes the places before the range.
    std::optional<std::vector<qint64>> valuesInParts(const QString& text, const LibraryParts& parts,
                                                     const std::vector<QVariant>& bound = {});
    // The same readers for parts of another kind, where `parts` reads in parts: each part
    // binds its values to the statement's places; the parts' rows in the parts' order.
    std::optional<std::vector<qint64>> valuesOver(const QString& text, const LibraryParts& parts,
                                                  std::vector<std::vector<QVariant>> bindings);
    // Whether the engine sorts the statement's rows itself rather than reading them from an
    // index in their order (see Dialect::sortsResult).
    bool sortsResult(const QString& text);
    // Whether valuesInParts() reads `parts` now: the engine reads in parts, the catalog is
    // large and no transaction is open.
    bool readsInParts(const LibraryParts& parts);
    // While the result lives, a statement of this connection that runs longer than `budget`
    // fails with the engine's message; the result tells whether that was why. None where the
    // engine cannot stop one.
    std::unique_ptr<StepBudget> limitSteps(std::chrono::milliseconds budget);
    // Stops, from any thread, the statement this connection runs (see StatementCancel);
    // made in the thread that uses the connection, and valid while it stays open.
    std::unique_ptr<StatementCancel> statementCancel() { return dialect_->cancelOf(db_); }

    // For a group of rows (RowGroup). While `group` is joined, the rows written and looked
    // up go through it, and the session is set for an import's many writes.
    void joinGroup(GroupedRows& group);
    // Ends the joining. A connection that refuses the usual settings again is marked failed.
    void leaveGroup() noexcept;
    // Where set, every statement that runs is added to `written` once the engine took it;
    // `deferred` takes the runs it chooses, to send them later.
    void recordWrites(std::vector<WrittenStatement>* written, DeferredRows* deferred);
    std::vector<WrittenStatement>* recordedWrites() const { return context_.written; }
    // A statement made at run time whose values are bound (a multi-row insert), prepared on
    // its first use and kept.
    Statement& generic(const QString& text);
    // A fixed statement without values, sent as it stands (a savepoint, which PostgreSQL
    // takes together with another in one text).
    void runWithinGroup(const char* fixedText);
    // Whether the connection still stands after a failure.
    bool connectionStands();

    const Dialect& dialect() const { return *dialect_; }
    bool inTransaction() const { return inTransaction_; }
    Engine engine() const { return settings_.engine; }
    const ConnectionSettings& settings() const { return settings_; }
    QSqlDatabase& database() { return db_; }

private:
    friend class CatalogTransaction;
    // While a group joins the rows: the session set for an import's many writes.
    void setImportWrites(bool on);
    // The library UIDs a read in parts covers, the readers made; nothing when it is not
    // worth one or this connection's open transaction holds rows the readers would not see.
    struct PartBounds {
        qint64 first;
        qint64 last;
    };
    std::optional<PartBounds> partBounds(const LibraryParts& parts);
    enum class Access { Writing, Reading };
    void beginTransaction(Access access);
    void commitTransaction();
    void rollbackTransaction() noexcept;

    void reconnect();
    // Readies a new connection; returns the schema's tables the catalog lacks (one look per
    // opening: on PostgreSQL each table is a round trip).
    QStringList prepareConnection();
    // Whether the library's import record is of another machine's import that counts as
    // incomplete.
    bool heldByADeadImportOfAnotherHost(const QString& fileTable, int libraryUID);
    // Adds the tables of later versions to a catalog that lacks only those; returns the
    // tables still missing (none: a catalog this user may only read is opened without them).
    QStringList addLaterTables();
    // Runs `work`, naming this catalog in the message of a CatalogError it raises.
    template <class Work>
    void naming(Work&& work);

    ConnectionSettings settings_;
    std::unique_ptr<Dialect> dialect_;
    QString connectionName_;
    QSqlDatabase db_;
    std::map<const char*, std::unique_ptr<Statement>> fixed_;
    std::map<QString, std::unique_ptr<Statement>> generic_;
    // Its failure flag is set when a statement failed: the next operation first makes
    // sure the server is still there, and connects again when it is not.
    StatementContext context_;
    bool readOnly_ = false;
    bool madeTables_ = false;
    // Opened without any of its tables, which only `init` makes.
    bool holdsNoTables_ = false;
    bool tablesMadeByAnother_ = false;
    bool keepsPads_ = true;
    bool inTransaction_ = false;
    // Why the import record table is missing and could not be added; empty when it is there.
    QString importRecordsMissing_;
    std::vector<std::function<void(Catalog&)>> pendingWrites_;
    bool writingPending_ = false;
    // Per table: the rows this connection replaced since it last reclaimed their space,
    // the deleted rows the engine counted just after, and whether it may reclaim at all.
    struct ReplacedRows {
        qint64 sinceReclaim = 0;
        qint64 leftByReclaim = 0;
        bool notOurs = false;
    };
    std::map<QString, ReplacedRows> replaced_;
    // The group the rows written now join, while one lives.
    GroupedRows* group_ = nullptr;
    // The readers of searches in parts, made on the first search read in parts.
    std::unique_ptr<PartReaders> partReaders_;
};

// Statements that take effect together or not at all, so that a failure between them
// (a server that goes away, a full disk) leaves no row half-written. Rolled back when it
// ends before commit(); a server that went away has dropped it already.
//
// A Reading transaction instead sees the catalog as it was at its first statement, whatever
// other programs commit meanwhile, so that what several statements read agrees.
class CatalogTransaction {
public:
    using Access = Catalog::Access;
    static constexpr Access Writing = Access::Writing;
    static constexpr Access Reading = Access::Reading;

    explicit CatalogTransaction(Catalog& catalog, Access access = Access::Writing);
    ~CatalogTransaction();
    CatalogTransaction(const CatalogTransaction&) = delete;
    CatalogTransaction& operator=(const CatalogTransaction&) = delete;

    void commit();

private:
    Catalog& catalog_;
    bool open_ = true;
};

} // namespace velmora
