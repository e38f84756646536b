#include "catalog/ChangeStamp.h"

#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "catalog/Statements.h"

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
        return stamp + QLatin1Char('|') + valuesOf(catalog.statement(sql::qImportRecordsChangeStamp), 2);
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace velmora
