/*
 * Turns a catalog alias into the settings for a connection. The paths of the alias file and of the
 * default catalog are built from the XDG environment variables at each call, so a change to the
 * environment shows in the next one. Resolving an alias first asks whether the alias file is
 * there, then checks its lines, and only then lets QSettings read it. Without a file, the default
 * alias alone still resolves, to an SQLite catalog of the user's own. Problems found on the way
 * are thrown as CatalogError with the file's path in the message.
 */
#include "catalog/AliasSettings.h"

#include "catalog/CatalogError.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSettings>
#include <filesystem>
#include <system_error>

namespace velmora {

namespace {

QString xdgDir(const char* variable, const char* fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    // A relative value counts as unset, as the XDG rules ask: "conf" gives the folder below the
    // home directory, "/srv/conf" is taken as it is.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackBelowHome);
}

// Whether the alias file is there. Only a file that is plainly absent is absent: one that
// is there but cannot be reached (a folder on its way that may not be searched, a link to a
// share that is not mounted) is an error, or the program would make and fill a catalog of
// its own that the user never asked for.
bool aliasFileThere(const QString& file)
{
    std::error_code error;
    // The link itself is looked at, not its target, so a dangling link counts as there and fails
    // at the open below instead of passing for an absent file. The type is tested before the error
    // because a missing file can set both.
    const auto status = std::filesystem::symlink_status(QFile::encodeName(file).toStdString(), error);
    if (status.type() == std::filesystem::file_type::not_found)
        return false;
    if (error)
        throw CatalogError(QStringLiteral("The alias file %1 cannot be read: %2")
                               .arg(file, QString::fromLocal8Bit(error.message())));
    QFile readable(file);
    if (!readable.open(QIODevice::ReadOnly))
        throw CatalogError(QStringLiteral("The alias file %1 cannot be read: %2").arg(file, readable.errorString()));
    return true;
}

// QSettings passes over a line it cannot read, or says only that the file is malformed:
// the first line that is no section, setting, comment or blank is named here.
void checkAliasFileSyntax(const QString& file)
{
    QFile text(file);
    if (!text.open(QIODevice::ReadOnly | QIODevice::Text))
        throw CatalogError(QStringLiteral("The alias file %1 cannot be read: %2").arg(file, text.errorString()));
    int number = 0;
    while (!text.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(text.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        // The bracket must close after at least one character: "[a]" has it at index 2 and passes,
        // "[]" has it at 1 and is refused.
        const bool section = line.startsWith(QLatin1Char('[')) && line.indexOf(QLatin1Char(']')) > 1;
        // A name must stand before the sign: "port=" passes with an empty value, "=5432" is
        // refused.
        const bool setting = !line.startsWith(QLatin1Char('[')) && line.indexOf(QLatin1Char('=')) > 0;
        if (!section && !setting)
            throw CatalogError(QStringLiteral("The alias file %1 cannot be read: line %2 is no [alias], name=value "
                                              "or ; comment: %3")
                                   .arg(file)
                                   .arg(number)
                                   .arg(line));
    }
}

} // namespace

QString aliasFilePath()
{
    return xdgDir("XDG_CONFIG_HOME", ".config") + QStringLiteral("/velmora/catalog-aliases.ini");
}

QString defaultCatalogPath()
{
    return xdgDir("XDG_DATA_HOME", ".local/share") + QStringLiteral("/velmora/Velmora.sqlite");
}

ConnectionSettings resolveAlias(const QString& alias)
{
    ConnectionSettings settings;
    settings.alias = alias;

    const QString file = aliasFilePath();
    if (!aliasFileThere(file)) {
        // Once an alias file exists this fallback is gone, and the default alias too must be
        // defined in it.
        if (alias != QLatin1String(defaultAlias))
            throw CatalogError(QStringLiteral("The catalog alias \"%1\" is not defined (there is no alias file %2)")
                                   .arg(alias, file));
        settings.engine = Engine::SQLite;
        settings.database = defaultCatalogPath();
        settings.createIfMissing = true;
        return settings;
    }

    // This runs before QSettings so that a malformed line is reported with its number and text.
    checkAliasFileSyntax(file);
    QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw CatalogError(QStringLiteral("The alias file %1 cannot be read").arg(file));
    // The comparison is case-sensitive: "bench" does not find [Bench].
    if (!ini.childGroups().contains(alias))
        throw CatalogError(QStringLiteral("The catalog alias \"%1\" is not defined in %2").arg(alias, file));

    ini.beginGroup(alias);
    // A section without an engine is SQLite, and case and outer blanks do not matter: "PostgreSQL"
    // selects the second branch.
    const QString engine = ini.value(QStringLiteral("engine"), QStringLiteral("sqlite")).toString().trimmed().toLower();
    if (engine == QLatin1String("sqlite")) {
        settings.engine = Engine::SQLite;
        settings.database = ini.value(QStringLiteral("database")).toString();
        if (settings.database.isEmpty())
            throw CatalogError(QStringLiteral("The catalog alias \"%1\" in %2 names no database").arg(alias, file));
    } else if (engine == QLatin1String("postgresql")) {
        settings.engine = Engine::PostgreSQL;
        settings.service = ini.value(QStringLiteral("service")).toString();
        settings.host = ini.value(QStringLiteral("host")).toString();
        settings.dbname = ini.value(QStringLiteral("dbname")).toString();
        // Read as text to tell a missing or empty port, which leaves the settings' default, from a
        // wrong one: "0", "70000" and "abc" are all refused.
        const QString port = ini.value(QStringLiteral("port")).toString();
        if (!port.isEmpty()) {
            bool ok = false;
            settings.port = port.toInt(&ok);
            if (!ok || settings.port <= 0 || settings.port > 65535)
                throw CatalogError(QStringLiteral("The catalog alias \"%1\" in %2 has an invalid port \"%3\"")
                                       .arg(alias, file, port));
        }
        // An empty user leaves the one that ConnectionSettings starts with.
        const QString user = ini.value(QStringLiteral("user")).toString();
        if (!user.isEmpty())
            settings.user = user;
    } else {
        throw CatalogError(QStringLiteral("The catalog alias \"%1\" in %2 names the unknown engine \"%3\"")
                               .arg(alias, file, engine));
    }
    return settings;
}

} // namespace velmora
