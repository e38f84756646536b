/*
 * Sorts a datasheet value by its text alone into none, a web address or a local file path, without
 * checking that the target exists.
 */
#include "catalog/DatasheetLocation.h"

#include <QDir>
#include <QFileInfo>

namespace velmora {

bool namesNoDatasheet(const QString& value)
{
    const QString trimmed = value.trimmed();
    return trimmed.isEmpty() || trimmed == QLatin1String("~");
}

QUrl webAddress(const QString& value)
{
    QUrl url;
    if (value.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || value.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        url = QUrl(value, QUrl::StrictMode);
    else if (value.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        url = QUrl(QStringLiteral("http://") + value, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QUrl();
    return url;
}

bool isWebAddress(const QString& value)
{
    return webAddress(value).isValid();
}

QString datasheetFile(const QString& value, const QString& libraryFile)
{
    return datasheetFileIn(value, QFileInfo(libraryFile).absolutePath());
}

QString datasheetFileIn(const QString& value, const QString& folder)
{
    if (namesNoDatasheet(value) || isWebAddress(value))
        return QString();
    const QUrl url(value);
    if (value.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) && !url.path().isEmpty()) {
        // A file: URL is a file, never a name relative to the library's folder.
        const bool thisHost = url.host().isEmpty() || url.host() == QLatin1String("localhost");
        const QString file = url.isValid() && url.isLocalFile() ? url.toLocalFile() : QString();
        if (QDir::isAbsolutePath(file))
            return thisHost ? QDir::cleanPath(file) : QString();
        // "file:name" holds no absolute path: a file of that name, as any other value.
    }
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    // With the folder "/lib/parts", "../docs/a.pdf" becomes "/lib/docs/a.pdf".
    return QDir::cleanPath(QDir(folder).absoluteFilePath(value));
}

} // namespace velmora
