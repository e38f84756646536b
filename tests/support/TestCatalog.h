#pragma once

#include "catalog/AliasSettings.h"
#include "catalog/Catalog.h"
#include "tests/support/QtPrinters.h"

#include <QTemporaryDir>
#include <memory>
#include <string>

namespace velmora::test {

// A fresh catalog with the six tables on one engine, removed again with this object.
// PostgreSQL catalogs live on PostgresServer::shared().
class TestCatalog {
public:
    explicit TestCatalog(Engine engine);
    ~TestCatalog();

    Catalog& catalog() { return *catalog_; }
    const ConnectionSettings& settings() const { return settings_; }
    // Opens a second, independent connection to the same catalog.
    std::unique_ptr<Catalog> connectAgain() const;
    // Writes an alias file naming this catalog under `alias` into `configHome`
    // (the folder that XDG_CONFIG_HOME will name).
    void writeAliasFile(const QString& configHome, const QString& alias) const;

    // Runs a query and returns its rows as text, one line per row, fields tab-separated,
    // NULL as "NULL"; for checking what an operation left in the catalog.
    QString rows(const QString& sql);
    // The same for a text the engine runs exactly as given, not as the catalog's dialect
    // would rewrite it.
    QString rowsAsGiven(const QString& sql);
    // How SQLite runs a statement as the catalog's dialect rewrites it: the lines of its
    // query plan.
    QString queryPlan(const QString& sql);
    int count(const QString& table);
    // Makes the engine refuse, with the message "refused by the test", every insert into
    // `table` of a row whose `column` is `value` (a trigger).
    void refuseInsert(const QString& table, const QString& column, const QString& value);

private:
    Engine engine_;
    QTemporaryDir dir_;
    QString pgDatabase_;
    ConnectionSettings settings_;
    std::unique_ptr<Catalog> catalog_;
};

// For INSTANTIATE_TEST_SUITE_P(..., ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName)
template <class ParamInfo>
std::string engineName(const ParamInfo& info)
{
    return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

} // namespace velmora::test
