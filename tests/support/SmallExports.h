#pragma once

#include <QString>

namespace velmora::test {

// An export of `count` one-pad patterns P0, P1, ...; false when it cannot be written.
bool writeSmallPatterns(const QString& path, int count);
// An export of `count` components C0, C1, ... on the pattern P0.
bool writeSmallComponents(const QString& path, int count);

} // namespace velmora::test
