/*
 * Looks up a single name by UID for a component's pattern, manufacturer or data sheet, with one
 * helper running the catalog statement that each function picks.
 */
#include "search/ComponentDetails.h"

#include "catalog/Catalog.h"
#include "catalog/Statements.h"

namespace velmora {

namespace {

QString firstText(Statement& statement, int uid)
{
    // Closed before binding, in case an earlier use threw after opening it.
    statement.close();
    statement.bind(QStringLiteral("UID"), uid);
    statement.open();
    const QString text = statement.next() ? statement.value(0).toString() : QString();
    statement.close();
    return text;
}

} // namespace

QString patternNameOf(Catalog& catalog, int patternUID)
{
    return firstText(catalog.statement(sql::qPatternName), patternUID);
}

QString manufacturerNameOf(Catalog& catalog, int manufacturerUID)
{
    return firstText(catalog.statement(sql::qManufacturers), manufacturerUID);
}

QString dataSheetFileNameOf(Catalog& catalog, int dataSheetUID)
{
    return firstText(catalog.statement(sql::qDataSheets), dataSheetUID);
}

} // namespace velmora
