#pragma once

#include <QString>
#include <QStringList>

namespace velmora::bench {

// Writes exports in the suite's layout, of any size, for benchmarks and load tests.
// The same arguments always give the same bytes.

// How pattern names follow one another in an export: "PAT000000" upwards, or spread as in
// a real library, where the order of the names in the file is not their sorted order (an
// index on the name then takes each row at a place of its own).
enum class NameOrder { InFileOrder, Spread };

// A third of the patterns are through-hole. Returns the number of bytes written.
qint64 writePatternExport(const QString& path, int patterns, unsigned seed = 1,
                          NameOrder order = NameOrder::InFileOrder);
QString patternName(int index, NameOrder order = NameOrder::InFileOrder);

struct ComponentExportShape {
    int components = 100000;
    int patterns = 5000;       // names patternName(0..patterns-1, names) at random
    NameOrder names = NameOrder::InFileOrder;
    int manufacturers = 300;
    int datasheets = 20000;
};
qint64 writeComponentExport(const QString& path, const ComponentExportShape& shape, unsigned seed = 1);

} // namespace velmora::bench
