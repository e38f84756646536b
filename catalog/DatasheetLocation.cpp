/*
 * Tells web datasheets from local ones and turns a local value into a cleaned path without
 * checking that the file exists.
 */
#include "catalog/DatasheetLocation.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace velmora {

bool isWebAddress(const QString& value)
{
    if (!value.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !value.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return false;
    const QUrl url(value, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

QString datasheetFile(const QString& value, const QString& libraryFile)
{
    if (value.isEmpty() || isWebAddress(value))
        return QString();
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    // With the library /lib/parts/x.csv, the value ../pdf/a.pdf gives /lib/pdf/a.pdf.
    return QDir::cleanPath(QFileInfo(libraryFile).absoluteDir().filePath(value));
}

} // namespace velmora
