#pragma once

#include <QString>

namespace velmora {

// Rewrites every position(a in b), nested ones included, to instr(b, a). String literals,
// quoted identifiers and everything else pass through unchanged.
QString rewritePositionToInstr(const QString& sql);

// Replaces every call `function(column)`, the column bare or qualified (`c.column`), by
// `stored`, with the same qualifier: a column that holds the call's value. String
// literals, quoted identifiers and calls on anything else pass through unchanged.
QString replaceColumnCall(const QString& sql, QLatin1StringView function, QLatin1StringView column,
                          QLatin1StringView stored);

} // namespace velmora
