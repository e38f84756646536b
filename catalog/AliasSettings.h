#pragma once

#include <QString>

namespace velmora {

enum class Engine { SQLite, PostgreSQL };

// Where one alias leads: an SQLite file, or a PostgreSQL database in libpq's own terms.
struct ConnectionSettings {
    QString alias;
    Engine engine = Engine::SQLite;
    QString database;  // SQLite: the catalog file
    QString service;   // PostgreSQL: libpq service name, or host/port/dbname
    QString host;
    int port = 0;
    QString dbname;
    QString user = QStringLiteral("AdsSys");
    // The embedded catalog of a machine without an alias file: made on first use.
    bool createIfMissing = false;
};

inline constexpr char defaultAlias[] = "Velmora";

QString aliasFilePath();
QString defaultCatalogPath();

// Reads the alias file; without one, only the default alias is known and names the
// embedded SQLite catalog. Throws CatalogError for an unknown or malformed alias.
ConnectionSettings resolveAlias(const QString& alias);

} // namespace velmora
