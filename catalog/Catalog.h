#pragma once

#include "catalog/AliasSettings.h"
#include "catalog/Dialect.h"
#include "catalog/Statement.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <map>
#include <memory>

namespace velmora {

// The one connection to the catalog and every persistent statement on it.
class Catalog {
public:
    // Opens the catalog the settings name. A configured SQLite file must exist, unless
    // the settings say it is made on first use; then it is created with the schema.
    explicit Catalog(const ConnectionSettings& settings);
    ~Catalog();
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    static std::unique_ptr<Catalog> openAlias(const QString& alias);

    // Opens the connection again if it was closed or its server went away and came back;
    // normally it is open and this does nothing. Every statement object is made afresh
    // then. Raises the engine's message when the catalog cannot be reached.
    void ensureOpen();

    // Creates the six tables (an empty PostgreSQL database, or a new SQLite file).
    void createSchema();

    // The catalog operations.
    int columnWidth(const QString& table, const QString& column);
    int nextUID(const QString& table);
    int lookupOrInsert(const QString& table, const QString& value, const QString& column);

    // Stores one row under the table's next UID: `statements` gets that UID and runs the
    // insert and whatever belongs with it, in one transaction, so that they take effect
    // together. Returns the UID.
    int storeUnderNextUID(const QString& table, const std::function<void(int uid)>& statements);

    // After many rows were written: lets the engine bring its files in order for the
    // searches that follow (see Dialect::settle).
    void settle();

    // A fixed statement of Statements.h, prepared on its first use and kept.
    Statement& statement(const char* fixedText);

    // A query made at run time (a search, its values written in; see Statement) and run
    // once as written, its rows left open in the returned statement. Its failure is noted
    // as a fixed statement's is. A query that fails outside a transaction because the
    // connection was lost (a server restarted) runs once more on a new connection, so
    // that the search that follows a restart finds its rows.
    std::unique_ptr<Statement> select(const QString& text);

    const Dialect& dialect() const { return *dialect_; }
    bool inTransaction() const { return inTransaction_; }
    Engine engine() const { return settings_.engine; }
    QSqlDatabase& database() { return db_; }

private:
    friend class CatalogTransaction;
    enum class Access { Writing, Reading };
    void beginTransaction(Access access);
    void commitTransaction();
    void rollbackTransaction() noexcept;

    Statement& generic(const QString& text);
    bool connectionStands();
    void reconnect();

    ConnectionSettings settings_;
    std::unique_ptr<Dialect> dialect_;
    QString connectionName_;
    QSqlDatabase db_;
    std::map<const char*, std::unique_ptr<Statement>> fixed_;
    std::map<QString, std::unique_ptr<Statement>> generic_;
    // Set when a statement failed: the next operation first makes sure the server is
    // still there, and connects again when it is not.
    bool statementFailed_ = false;
    bool inTransaction_ = false;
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
