/*
 * Breaks chosen statements of a catalog and mends them again, with plain SQL or, for SQLite's
 * count, through the driver's native connection. refuseCounting() and allowCounting() form a pair,
 * as do the two renames in searchStatementFaults(), which hands out both pairs as closures. Each
 * break has to be mended before the next one, or both statements of a search would fail at once. A
 * helper that cannot do its work throws.
 */
#include "tests/support/StatementFaults.h"

#include "catalog/Catalog.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <sqlite3.h>
#include <stdexcept>

namespace velmora::test {

namespace {

void exec(Catalog& catalog, const QString& sql)
{
    QSqlQuery query(catalog.database());
    if (!query.exec(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + query.lastError().text()).toStdString());
}

sqlite3* sqliteConnection(Catalog& catalog)
{
    const QVariant handle = catalog.database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw std::runtime_error("the catalog has no SQLite connection");
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace

void refuseCounting(Catalog& catalog)
{
    if (catalog.engine() == Engine::SQLite) {
        sqlite3* connection = sqliteConnection(catalog);
        // With 0 arguments this replaces count(*) alone, and count(column) keeps its own function.
        // The step ignores the rows; the final call raises the error.
        const int made = sqlite3_create_function_v2(
            connection, "count", 0, SQLITE_UTF8, nullptr, nullptr, [](sqlite3_context*, int, sqlite3_value**) {},
            [](sqlite3_context* context) { sqlite3_result_error(context, "counting refused", -1); }, nullptr);
        if (made != SQLITE_OK)
            throw std::runtime_error(std::string("cannot replace count: ") + sqlite3_errmsg(connection));
        return;
    }
    // The final function runs for an empty result too.
    exec(catalog, QStringLiteral("create function refused_count(n bigint) returns bigint language plpgsql "
                                 "as $$ begin raise exception 'counting refused'; end $$"));
    exec(catalog, QStringLiteral("create aggregate count(*) (sfunc = int8inc, stype = bigint, initcond = '0', "
                                 "finalfunc = refused_count)"));
    // PostgreSQL searches pg_catalog first unless the path names it, so it is put after the
    // catalog's schema, as in "public, pg_catalog". The false makes the setting last for the
    // session, not just the transaction.
    exec(catalog, QStringLiteral("select set_config('search_path', current_schema() || ', pg_catalog', false)"));
}

void allowCounting(Catalog& catalog)
{
    if (catalog.engine() == Engine::SQLite) {
        // SQLite brings no built-in function back once the connection has its own: this
        // one counts as the built-in does.
        sqlite3* connection = sqliteConnection(catalog);
        const int made = sqlite3_create_function_v2(
            connection, "count", 0, SQLITE_UTF8, nullptr, nullptr,
            [](sqlite3_context* context, int, sqlite3_value**) {
                // SQLite hands out zeroed memory at the first row of a group, so three rows count
                // 1, 2, 3.
                ++*static_cast<sqlite3_int64*>(sqlite3_aggregate_context(context, sizeof(sqlite3_int64)));
            },
            [](sqlite3_context* context) {
                // Asking for 0 bytes allocates nothing: when no row was stepped, the pointer is
                // null and the count is 0.
                const auto* rows = static_cast<sqlite3_int64*>(sqlite3_aggregate_context(context, 0));
                sqlite3_result_int64(context, rows ? *rows : 0);
            },
            nullptr);
        if (made != SQLITE_OK)
            throw std::runtime_error(std::string("cannot restore count: ") + sqlite3_errmsg(connection));
        return;
    }
    QSqlQuery schema(catalog.database());
    if (!schema.exec(QStringLiteral("select current_schema()")) || !schema.next())
        throw std::runtime_error("no current schema");
    const QString own = schema.value(0).toString();
    // The aggregate goes first, since PostgreSQL refuses to drop a function that an aggregate
    // still uses.
    exec(catalog, QStringLiteral("drop aggregate \"%1\".count(*)").arg(own));
    exec(catalog, QStringLiteral("drop function \"%1\".refused_count(bigint)").arg(own));
    exec(catalog, QStringLiteral("select set_config('search_path', '\"%1\"', false)").arg(own));
}

void renameColumn(Catalog& catalog, const QString& table, const QString& from, const QString& to)
{
    // The names go in unquoted, so PostgreSQL folds them to lower case: VelmoraHint becomes
    // velmorahint.
    exec(catalog, QStringLiteral("alter table %1 rename column %2 to %3").arg(table, from, to));
}

} // namespace velmora::test

namespace velmora::test {

std::vector<SearchStatementFault> searchStatementFaults(Catalog& catalog, const QString& libraryTable)
{
    const QString column = QStringLiteral("VelmoraHint");
    const QString renamed = QStringLiteral("Hint");
    // The closures hold the catalog by reference, so it must outlive the returned vector; the
    // names are copied.
    return {
        {"GridStatement", true, [&catalog, libraryTable, column, renamed] {
             renameColumn(catalog, libraryTable, column, renamed);
         },
         [&catalog, libraryTable, column, renamed] { renameColumn(catalog, libraryTable, renamed, column); },
         QStringLiteral("elmorahint")},
        {"CountStatement", false, [&catalog] { refuseCounting(catalog); }, [&catalog] { allowCounting(catalog); },
         QStringLiteral("counting refused")},
    };
}

} // namespace velmora::test
