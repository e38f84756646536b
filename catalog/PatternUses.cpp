#include "catalog/PatternUses.h"

#include "catalog/Catalog.h"
#include "catalog/Statements.h"

namespace velmora {

PatternUses patternUses(Catalog& catalog, int patternUID)
{
    PatternUses uses;
    Statement& count = catalog.statement(sql::qPatternUseCount);
    count.close();
    count.bind(QStringLiteral("PatternUID"), patternUID);
    count.open();
    if (count.next())
        uses.count = count.value(0).toLongLong();
    count.close();
    if (uses.count == 0)
        return uses;

    Statement& listed = catalog.statement(sql::qPatternUses);
    listed.close();
    listed.bind(QStringLiteral("PatternUID"), patternUID);
    listed.open();
    while (listed.next())
        uses.listed.push_back({listed.value(0).toString(), listed.value(1).toString()});
    listed.close();
    return uses;
}

} // namespace velmora
