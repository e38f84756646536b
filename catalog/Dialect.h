#pragma once

#include "catalog/AliasSettings.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace velmora {

// Held while this program imports one library into the catalog; let go when it is
// destroyed, and by the system when the process ends, however it ends. It must not
// outlive the catalog that took it.
class ImportLock {
public:
    virtual ~ImportLock() = default;
};

// While it lives, a statement on its connection that runs past a time budget is stopped
// where the engine can stop one: it fails, once, and ranOut() tells that this was why.
class StepBudget {
public:
    virtual ~StepBudget() = default;
    virtual bool ranOut() const = 0;
};

// Stops the statement that runs on one connection, called from any thread: a count that a
// newer search made stale. A statement that has not started yet runs on. It must not
// outlive the connection it was made for.
class StatementCancel {
public:
    virtual ~StatementCancel() = default;
    virtual void cancel() = 0;
};

// Told the line a user reads while a long step of a schema upgrade runs.
using UpgradeNotice = std::function<void(const QString& step)>;

// What differs between the two catalog engines; the statements themselves do not.
class Dialect {
public:
    virtual ~Dialect() = default;
    virtual QString driverName() const = 0;
    // The text the engine is given for a statement as the program writes it: the same
    // statement, reading the stored upper-case pattern and component names where the
    // catalog has them.
    QString translate(const QString& sql) const;
    virtual void configure(QSqlDatabase& db, const ConnectionSettings& settings) const = 0;
    // Whether the catalog the settings name can be read but not written by this user; it
    // then opens for searching only.
    virtual bool opensReadOnly(const ConnectionSettings& settings) const { Q_UNUSED(settings); return false; }
    // Runs on a database file that was just made, before anything is written to it.
    virtual void prepareNewDatabase(QSqlDatabase& db) const { Q_UNUSED(db); }
    // Runs once the connection is open.
    virtual void prepareSession(QSqlDatabase& db) const = 0;
    // Whether a search over many rows is read in parts by readers of their own
    // (PartReaders): an engine that reads a statement on one core, whose readers take their
    // snapshot at their first read.
    virtual bool readsInParts() const { return false; }
    // Whether an ascending order puts rows without a value first (SQLite) rather than last
    // (PostgreSQL).
    virtual bool sortsNullsFirst() const = 0;
    // Such a reader's connection, which only reads, and its session once it is open.
    virtual void configureReader(QSqlDatabase& db, const ConnectionSettings& settings) const { configure(db, settings); }
    virtual void prepareReader(QSqlDatabase& db) const { Q_UNUSED(db); }
    // A budget for the statements run on the connection while it lives; none where the
    // engine cannot stop a statement from the program's own thread, or cannot stop one
    // inside the open transaction (`inTransaction`) without ending it.
    virtual std::unique_ptr<StepBudget> limitSteps(QSqlDatabase& db, std::chrono::milliseconds budget,
                                                   bool inTransaction) const
    {
        Q_UNUSED(db);
        Q_UNUSED(budget);
        Q_UNUSED(inTransaction);
        return nullptr;
    }
    // The cancel of the statements of `db`, made in the thread that uses the connection.
    virtual std::unique_ptr<StatementCancel> cancelOf(QSqlDatabase& db) const = 0;
    // Whether the engine sorts the rows of a statement (as it reads it) itself: with no
    // index that gives their order, it reads every row the filter takes before the first.
    virtual bool sortsResult(QSqlDatabase& db, const QString& engineText) const
    {
        Q_UNUSED(db);
        Q_UNUSED(engineText);
        return false;
    }
    // The statement that lists `select`'s rows under `orderList` (the program's forms of
    // both), written as the engine reads its first rows fastest: the same rows in the same
    // order. A caller adds its own limit and offset.
    virtual QString orderedStatement(const QString& select, const QString& orderList) const
    {
        return select + QStringLiteral(" order by ") + orderList;
    }
    virtual void describeColumns(QSqlDatabase& db) const { Q_UNUSED(db); }
    virtual QString schemaResource() const = 0;
    // Brings a catalog made by an earlier version up to what `schema` (the statements of
    // schemaResource()) makes, where that needs no stored value changed: runs when an
    // existing catalog is opened, before inspectSchema(). `notice` hears of each long step
    // before it starts. Returns whether it may have changed the schema (then the catalog is
    // inspected again).
    virtual bool upgradeSchema(QSqlDatabase& db, const QStringList& schema, const UpgradeNotice& notice) const
    {
        Q_UNUSED(db);
        Q_UNUSED(schema);
        Q_UNUSED(notice);
        return false;
    }
    // Looks which stored values the catalog's tables hold; runs once the session is
    // prepared and again once the schema was created. A catalog made before a stored
    // name existed is searched with the statements as written for that name.
    void inspectSchema(QSqlDatabase& db);

    // Whether the transaction statements of Statements.h are run as kept statements;
    // otherwise the driver's own transaction calls serve.
    virtual bool preparesTransactions() const { return false; }
    // A statement run first in a transaction that reads the catalog from one snapshot;
    // none where the transaction's start already reads from one (SQLite's).
    virtual const char* readingTransaction() const { return nullptr; }
    // Runs once an import has written its rows.
    virtual void settle(QSqlDatabase& db) const { Q_UNUSED(db); }
    // Whether a table's deleted rows keep their space until reclaim() makes it usable again
    // (PostgreSQL's dead rows, which its autovacuum may take long to clear); SQLite reuses
    // the pages of deleted rows by itself.
    virtual bool keepsDeletedRows() const { return false; }
    // What the engine counts of `table`'s rows, as it keeps count (moments behind), the
    // times its space was reclaimed, and whether this connection may reclaim it.
    struct RowCounts {
        qint64 live = 0;
        qint64 deleted = 0;
        qint64 reclaims = 0;
        bool mayReclaim = false;
    };
    virtual RowCounts rowCounts(QSqlDatabase& db, const QString& table) const
    {
        Q_UNUSED(db);
        Q_UNUSED(table);
        return {};
    }
    // Makes the space of `table`'s deleted rows usable for new ones, outside a transaction;
    // never waits for a lock, nor holds one that searches or imports wait for: a table
    // that another program reclaims now is passed over.
    virtual void reclaim(QSqlDatabase& db, const QString& table) const
    {
        Q_UNUSED(db);
        Q_UNUSED(table);
    }
    // Switches the session to an import's many writes (on) and back (off), outside a
    // transaction.
    virtual void setImportWrites(QSqlDatabase& db, bool on) const { Q_UNUSED(db); Q_UNUSED(on); }
    // A statement that, run first in a row's transaction, makes every other program's row
    // for the same table (:TableName) wait until this one is committed; none where the
    // transaction's start already does (SQLite's write lock).
    virtual const char* rowLock() const { return nullptr; }
    // Whether a group of rows keeps a savepoint at its start to go back to after a failure
    // (and its locks with it); otherwise it rolls back and begins again. SQLite keeps a copy
    // of every page a savepoint's statements change, a tenth of an import's time.
    virtual bool groupsKeepASavepoint() const { return false; }
    // Whether a group's rows of one insert are sent to the engine several in one statement:
    // on a server each statement costs a round trip and the start of its plan, a third of
    // a row's cost.
    virtual bool sendsRowsTogether() const { return false; }
    // Whether the rows taken to be sent together may wait past a lookup that adds a row
    // (a component's new datasheet). A server may go away while they are sent, and then
    // which of them it was writing is not known: the message names the last row read. An
    // engine in the process loses no connection, and a row it refuses is found again one
    // by one.
    virtual bool sendsRowsPastLookups() const { return false; }
    // The lock of one library's import, keyed on its file table and UID, or none when
    // another program holds it. Released by the system when the process or its session ends.
    virtual std::unique_ptr<ImportLock> tryLockImport(QSqlDatabase& db, const ConnectionSettings& settings,
                                                      const QString& fileTable, int libraryUID) const = 0;
    // Writes every commit so far to the disk where the program can do so directly, without
    // a write of its own (which a full disk could refuse); false where a commit that waits
    // for the disk must do it (see Catalog::makeDurable).
    virtual bool syncLog(const ConnectionSettings& settings) const { Q_UNUSED(settings); return false; }
    // Switches the session between commits that reach the disk before they return (on)
    // and the import's fast commits (off); outside a transaction.
    virtual void setDurableCommits(QSqlDatabase& db, bool on) const { Q_UNUSED(db); Q_UNUSED(on); }
    // A query with one parameter :Name whose one row tells that the table exists.
    virtual QString tableExistsQuery() const = 0;
    // The same for an index.
    virtual QString indexExistsQuery() const = 0;
    // Adds the stored columns of `schema` that the catalog's tables lack, where opening
    // does not (see upgradeSchema); returns them as Table.Column.
    virtual QStringList addStoredColumns(QSqlDatabase& db, const QStringList& schema) const
    {
        Q_UNUSED(db);
        Q_UNUSED(schema);
        return {};
    }

    static std::unique_ptr<Dialect> forEngine(Engine engine);

protected:
    // Looks what else of the catalog the engine's rewriting depends on; the last step of
    // inspectSchema().
    virtual void inspectEngineSchema(QSqlDatabase& db) { Q_UNUSED(db); }
    // The engine's own rewriting of a statement, after the program's.
    virtual QString translateForEngine(const QString& sql) const { return sql; }
    // A query with one row when `table` has a column `column`, none otherwise; the row's
    // one value is 1 when the engine computes the column itself, 0 when the program keeps it.
    virtual QString columnQuery(QLatin1StringView table, QLatin1StringView column) const = 0;

private:
    enum class Stored { Absent, Generated, Kept };
    // How the catalog holds each of the stored upper-case names (StoredName in Dialect.cpp).
    std::vector<Stored> storedNames_;
};

// Runs one statement text on a connection, raising the engine's message on failure.
void execOrThrow(QSqlDatabase& db, const QString& sql);

} // namespace velmora
