#include "tools/AbsolutePath.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace velmora::cli {

QString absolutePath(const QString& path)
{
    if (path.isEmpty())
        return path;
    const QString cleaned = QFileInfo(path).absoluteFilePath();
    const QString joined = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    QStringList parts = joined.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.contains(QStringLiteral("..")))
        return cleaned;
    // The system takes ".." from where a link leads, the lexical rule from the link itself.
    const QFileInfo asTheSystemReadsIt(joined);
    if (!asTheSystemReadsIt.exists() || asTheSystemReadsIt.canonicalFilePath() == QFileInfo(cleaned).canonicalFilePath())
        return cleaned;
    parts.removeAll(QStringLiteral("."));
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

} // namespace velmora::cli
