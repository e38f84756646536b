#pragma once

#include <QString>

namespace velmora {

// Rewrites every position(a in b), nested ones included, to instr(b, a). String literals,
// quoted identifiers and everything else pass through unchanged.
QString rewritePositionToInstr(const QString& sql);

} // namespace velmora
