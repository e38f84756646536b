#include "catalog/StoredPads.h"

#include "catalog/Catalog.h"
#include "catalog/Statements.h"

namespace velmora {

std::optional<PadGeometry> storedPads(Catalog& catalog, int patternUID)
{
    if (!catalog.keepsPads())
        return std::nullopt;
    Statement& query = catalog.statement(sql::qPatternPads);
    query.close();
    query.bind(QStringLiteral("PatternUID"), patternUID);
    query.open();
    if (!query.next()) {
        query.close();
        return std::nullopt;
    }
    const QByteArray stored = query.value(0).toByteArray();
    query.close();
    return decodePadGeometry(stored);
}

} // namespace velmora
