#pragma once

#include <QString>
#include <QStringList>

namespace velmora::bench {

// Writes exports in the suite's layout, of any size, for benchmarks and load tests.
// The same arguments always give the same bytes.

// Pattern names are "PAT000000" upwards; a third of the patterns are through-hole.
// Returns the number of bytes written.
qint64 writePatternExport(const QString& path, int patterns, unsigned seed = 1);
QString patternName(int index);

struct ComponentExportShape {
    int components = 100000;
    int patterns = 5000;       // names patternName(0..patterns-1) in turn
    int manufacturers = 300;
    int datasheets = 20000;
};
qint64 writeComponentExport(const QString& path, const ComponentExportShape& shape, unsigned seed = 1);

} // namespace velmora::bench
