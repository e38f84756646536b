#include "ui/DocumentOpener.h"

#include "catalog/CatalogError.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <sys/stat.h>

namespace velmora {

namespace {

bool isWebAddress(const QString& value)
{
    if (!value.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !value.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return false;
    const QUrl url(value, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

// The operating system's own words for why the file cannot be reached, or empty.
QString unreachableReason(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return {};
    return qt_error_string(errno);
}

} // namespace

void openDocument(const QString& pathOrAddress)
{
    if (pathOrAddress.isEmpty())
        return;

    QUrl url;
    if (isWebAddress(pathOrAddress)) {
        url = QUrl(pathOrAddress, QUrl::StrictMode);
    } else {
        // A local-file URL, never the bare text, so that no path reaches the desktop's
        // launcher as an option or a command.
        const QString path = QFileInfo(pathOrAddress).absoluteFilePath();
        const QString reason = unreachableReason(path);
        if (!reason.isEmpty())
            throw FileError(QStringLiteral("The datasheet %1 cannot be opened: %2").arg(pathOrAddress, reason));
        url = QUrl::fromLocalFile(path);
    }
    if (!QDesktopServices::openUrl(url))
        throw Error(QStringLiteral("The desktop has no application that opens %1").arg(pathOrAddress));
}

} // namespace velmora
