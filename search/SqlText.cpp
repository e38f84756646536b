#include "search/SqlText.h"

#include "catalog/CatalogError.h"

namespace velmora {

QString upperAtoZ(const QString& text)
{
    QString upper = text;
    for (QChar& c : upper)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return upper;
}

QString sqlStringLiteral(const QString& text)
{
    // The engines end a statement's text at a NUL or reject it, so the statement would
    // break; and no catalog text holds one (the imports refuse it).
    if (text.contains(QChar(0)))
        throw Error(QStringLiteral("A search text cannot hold a NUL character; no catalog text holds one"));
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

} // namespace velmora
