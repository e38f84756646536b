#include "search/ComponentDetails.h"

#include "catalog/Catalog.h"
#include "catalog/Statements.h"

namespace velmora {

namespace {

QString openFirstText(Statement& statement, int uid)
{
    statement.close();
    statement.bind(QStringLiteral("UID"), uid);
    statement.open();
    return statement.next() ? statement.value(0).toString() : QString();
}

} // namespace

QString patternNameOf(Catalog& catalog, int patternUID)
{
    Statement& q = catalog.statement(sql::qPatternName);
    const QString name = openFirstText(q, patternUID);
    q.close();
    return name;
}

QString openManufacturer(Catalog& catalog, int manufacturerUID)
{
    return openFirstText(catalog.statement(sql::qManufacturers), manufacturerUID);
}

QString openDataSheet(Catalog& catalog, int dataSheetUID)
{
    return openFirstText(catalog.statement(sql::qDataSheets), dataSheetUID);
}

QString currentDataSheet(Catalog& catalog)
{
    Statement& q = catalog.statement(sql::qDataSheets);
    return q.query().isActive() && q.query().isValid() ? q.value(QStringLiteral("DataSheetFileName")).toString()
                                                       : QString();
}

} // namespace velmora
