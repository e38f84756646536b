/*
 * Carries components across the removal of the pattern rows they point at. The first function must
 * run while those rows still exist, since it reads each pattern's name through them; its result is
 * held in memory and handed to the second, which finds or adds a row for each name and repoints
 * the components in one transaction.
 */
#include "catalog/ComponentPatterns.h"

#include "catalog/Catalog.h"
#include "catalog/Statements.h"

#include <QHash>

namespace velmora {

std::vector<ComponentPattern> componentsNamingLibraryPatterns(Catalog& catalog, int libraryUID)
{
    std::vector<ComponentPattern> components;
    Statement& q = catalog.statement(sql::qComponentsNamingLibraryPatterns);
    q.close();
    q.bind(QStringLiteral("LibraryUID"), libraryUID);
    q.open();
    while (q.next())
        components.push_back(ComponentPattern{q.value(0).toInt(), q.value(1).toString()});
    q.close();
    return components;
}

int reresolveComponentPatterns(Catalog& catalog, const std::vector<ComponentPattern>& components)
{
    if (components.empty())
        return 0;
    // Each name is looked up (or its placeholder added) once, under the engine's row lock
    // as the component import does; the components are then pointed at their rows together.
    QHash<QString, int> rowOfName;
    for (const ComponentPattern& c : components)
        if (!rowOfName.contains(c.patternName))
            rowOfName.insert(c.patternName, catalog.lookupOrInsert(QLatin1String(tables::Patterns), c.patternName,
                                                                   QStringLiteral("PatternName")));
    CatalogTransaction transaction(catalog);
    for (const ComponentPattern& c : components) {
        catalog.statement(sql::qSetComponentPattern)
            .bind(QStringLiteral("PatternUID"), rowOfName.value(c.patternName))
            .bind(QStringLiteral("UID"), c.componentUID)
            .run();
        // Must follow the update above, since it copies from the row the component now points at.
        catalog.statement(sql::qPatternInfoToComponent).bind(QStringLiteral("UID"), c.componentUID).run();
    }
    transaction.commit();
    // Counts components, not names: three components naming two patterns take two lookups and give
    // 3.
    return int(components.size());
}

} // namespace velmora
