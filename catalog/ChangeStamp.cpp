#include "catalog/ChangeStamp.h"

#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "catalog/Statements.h"

#include <QCryptographicHash>
#include <QStringList>

namespace velmora {

namespace {

QString valuesOf(Statement& q, int columns)
{
    q.close();
    q.open();
    QStringList values;
    if (q.next())
        for (int i = 0; i < columns; ++i)
            values << q.value(i).toString();
    q.close();
    return values.join(QLatin1Char('/'));
}

// The records' rows, as a digest: one row per library.
QString digestOfRows(Statement& q, int columns)
{
    q.close();
    q.open();
    QCryptographicHash digest(QCryptographicHash::Blake2s_128);
    int rows = 0;
    while (q.next()) {
        ++rows;
        for (int i = 0; i < columns; ++i) {
            digest.addData(q.value(i).toString().toUtf8());
            digest.addData(QByteArrayView("\x1f", 1));
        }
    }
    q.close();
    return QString::number(rows) + QLatin1Char('/') + QString::fromLatin1(digest.result().toHex());
}

} // namespace

std::optional<QString> catalogChangeStamp(Catalog& catalog)
{
    try {
        QString stamp = valuesOf(catalog.statement(sql::qPartsChangeStamp), 6);
        try {
            catalog.requireImportRecords();
        } catch (const CatalogError&) {
            // A catalog this user may only read, made before the records existed: no
            // import of this version changes it.
            return stamp;
        }
        return stamp + QLatin1Char('|') + digestOfRows(catalog.statement(sql::qImportRecordsChangeStamp), 1);
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace velmora
