#pragma once

#include <QString>

namespace velmora::cli {

// Library and export paths are the catalog's keys and are looked for again from any
// folder, so the tool stores and compares them absolute. Links are not resolved (the
// user's name for a file stays); "." and doubled separators go, and ".." goes with the
// folder before it unless a link on the way makes the system read it otherwise.
QString absolutePath(const QString& path);

} // namespace velmora::cli
