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

// The list stops here: a screenful many times over; a pattern used by more is told by its
// count, and the row change stays as quick for a pattern of every resistor. The limit is
// written in sql::qPatternUses.
inline constexpr int patternUsesListed = 200;
// The count stops here (written in sql::qPatternUseCount, plus one): counting the 100,000
// uses of one pattern took 33 ms a row change on PostgreSQL, 10,000 take a tenth.
inline constexpr qint64 patternUsesCounted = 10000;

// Where a pattern is used: how many components name it and the first of them.
struct PatternUses {
    qint64 count = 0;  // patternUsesCounted + 1 for more than patternUsesCounted
    std::vector<PatternUse> listed;  // at most patternUsesListed, in import order

    bool moreThanCounted() const { return count > patternUsesCounted; }
};

// The components that name the pattern of `patternUID`: two reads by the index of the
// patterns' uses.
PatternUses patternUses(Catalog& catalog, int patternUID);

} // namespace velmora
