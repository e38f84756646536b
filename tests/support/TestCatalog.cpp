/*
 * Gives a test an empty catalog of its own, either a SQLite file in a temporary folder or a new
 * database on the shared PostgreSQL server. Once built, settings_ describes that catalog, so
 * connectAgain() and writeAliasFile() lead back to the same one. The SQL helpers all end in
 * rowsAsGiven(), which uses the catalog's own connection and throws when a statement fails; rows()
 * and queryPlan() translate their text to the engine's dialect first, while refuseInsert() writes
 * each dialect itself.
 */
#include "tests/support/TestCatalog.h"

#include "tests/support/PostgresServer.h"

#include <QDir>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <stdexcept>

namespace velmora::test {

TestCatalog::TestCatalog(Engine engine) : engine_(engine)
{
    settings_.alias = QStringLiteral("Velmora");
    settings_.engine = engine;
    if (engine == Engine::SQLite) {
        settings_.database = dir_.filePath(QStringLiteral("catalog.sqlite"));
        settings_.createIfMissing = true;
        catalog_ = std::make_unique<Catalog>(settings_);
        // The file exists now, and connectAgain() passes these settings on, so later connections
        // do not ask for a missing file to be created.
        settings_.createIfMissing = false;
    } else {
        // The next assignment replaces all the settings, so the alias is carried across it.
        const QString alias = settings_.alias;
        settings_ = PostgresServer::shared().newDatabase();
        settings_.alias = alias;
        pgDatabase_ = settings_.dbname;
        catalog_ = std::make_unique<Catalog>(settings_);
        catalog_->createSchema();
    }
}

TestCatalog::~TestCatalog()
{
    // The catalog is released before its database is dropped. For SQLite pgDatabase_ stays empty
    // and nothing is dropped.
    catalog_.reset();
    if (!pgDatabase_.isEmpty()) {
        try {
            PostgresServer::shared().dropDatabase(pgDatabase_);
        } catch (const std::exception&) {
            // A server stopped by a fault test takes its databases with its folder.
        }
    }
}

std::unique_ptr<Catalog> TestCatalog::connectAgain() const
{
    return std::make_unique<Catalog>(settings_);
}

void TestCatalog::writeAliasFile(const QString& configHome, const QString& alias) const
{
    QDir().mkpath(configHome + QStringLiteral("/velmora"));
    QSettings ini(configHome + QStringLiteral("/velmora/catalog-aliases.ini"), QSettings::IniFormat);
    ini.beginGroup(alias);
    if (engine_ == Engine::SQLite) {
        ini.setValue(QStringLiteral("engine"), QStringLiteral("sqlite"));
        ini.setValue(QStringLiteral("database"), settings_.database);
    } else {
        ini.setValue(QStringLiteral("engine"), QStringLiteral("postgresql"));
        ini.setValue(QStringLiteral("host"), settings_.host);
        ini.setValue(QStringLiteral("port"), settings_.port);
        ini.setValue(QStringLiteral("dbname"), settings_.dbname);
    }
    ini.endGroup();
    ini.sync();
}

QString TestCatalog::rows(const QString& sql)
{
    return rowsAsGiven(catalog_->dialect().translate(sql));
}

QString TestCatalog::queryPlan(const QString& sql)
{
    return rowsAsGiven(QStringLiteral("explain query plan ") + catalog_->dialect().translate(sql));
}

// Makes inserts fail for rows whose column equals the value. Table Parts and value R1 give the
// trigger refuse_parts_r1; since that name is not quoted, the value may hold only characters
// allowed in an identifier.
void TestCatalog::refuseInsert(const QString& table, const QString& column, const QString& value)
{
    const QString trigger = QStringLiteral("refuse_%1_%2").arg(table, value).toLower();
    if (engine_ == Engine::SQLite) {
        rowsAsGiven(QStringLiteral("create trigger %1 before insert on %2 when new.%3 = '%4' "
                                   "begin select raise(abort, 'refused by the test'); end")
                        .arg(trigger, table, column, value));
        return;
    }
    // A PostgreSQL trigger cannot hold its own body, so the function must exist first; both may
    // carry the same name.
    rowsAsGiven(QStringLiteral("create function %1() returns trigger language plpgsql as "
                               "$$ begin raise exception 'refused by the test'; end $$")
                    .arg(trigger));
    rowsAsGiven(QStringLiteral("create trigger %1 before insert on %2 for each row when (new.%3 = '%4') "
                               "execute function %1()")
                    .arg(trigger, table, column, value));
}

// Returns rows as lines with tabs between the fields, and an empty string when there are none.
// Twelve significant digits hide rounding noise: 0.1 + 0.2 reads as 0.3.
QString TestCatalog::rowsAsGiven(const QString& sql)
{
    QSqlQuery query(catalog_->database());
    if (!query.exec(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + query.lastError().text()).toStdString());
    QStringList lines;
    while (query.next()) {
        QStringList fields;
        for (int i = 0; i < query.record().count(); ++i) {
            const QVariant v = query.value(i);
            if (v.isNull())
                fields << QStringLiteral("NULL");
            else if (v.typeId() == QMetaType::Double)
                fields << QString::number(v.toDouble(), 'g', 12);
            else
                fields << v.toString();
        }
        lines << fields.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

int TestCatalog::count(const QString& table)
{
    // The single row with its single field comes back as the bare number.
    return rows(QStringLiteral("select count(*) from ") + table).toInt();
}

} // namespace velmora::test
