#pragma once

#include <QString>
#include <vector>

namespace velmora {

class Catalog;

// One component that names a pattern, and the library file that holds it.
struct PatternUse {
    QString component;
    QString library;
};

// Where a pattern is used: how many components name it and the first of them.
struct PatternUses {
    qint64 count = 0;
    std::vector<PatternUse> listed;  // at most patternUsesListed, in import order
};

// The list stops here: a screenful many times over; a pattern used by more is told by its
// count, and the row change stays as quick for a pattern of every resistor. The limit is
// written in sql::qPatternUses.
inline constexpr int patternUsesListed = 200;

// The components that name the pattern of `patternUID`: two reads by the index of the
// patterns' uses.
PatternUses patternUses(Catalog& catalog, int patternUID);

} // namespace velmora
