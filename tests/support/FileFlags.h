#pragma once

#include <QString>

namespace velmora::test {

// The immutable flag: unlike the file's mode, it stops root too, and it stops writes
// through descriptors that are already open, as SQLite's are. False where it cannot be
// set (it needs root and a file system that has it).
bool setImmutable(const QString& path, bool on);

} // namespace velmora::test
