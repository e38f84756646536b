#include "catalog/Placeholders.h"

#include "catalog/Catalog.h"
#include "catalog/Statements.h"

namespace velmora {

namespace {

// Whether the one-row query finds its row. Most catalogs have no placeholder to act on:
// the question reads an index, where the statement that acts reads every component.
bool finds(Catalog& catalog, const char* query)
{
    Statement& q = catalog.statement(query);
    q.close();
    q.open();
    const bool found = q.next();
    q.close();
    return found;
}

} // namespace

void givePlaceholdersWay(Catalog& catalog)
{
    if (!finds(catalog, sql::qAnyPlaceholderHeldByALibrary))
        return;
    catalog.statement(sql::qNameLibraryPatternsForPlaceholders).run();
    catalog.statement(sql::qRemovePlaceholdersHeldByALibrary).run();
}

void removeUnnamedPlaceholders(Catalog& catalog)
{
    if (!finds(catalog, sql::qAnyPlaceholder))
        return;
    catalog.statement(sql::qRemoveUnnamedPlaceholders).run();
}

} // namespace velmora
