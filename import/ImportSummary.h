#pragma once

namespace velmora {

// What one library import did: the library's UID and how many rows it stored.
struct ImportSummary {
    int libraryUID = 0;
    int rowsStored = 0;
};

} // namespace velmora
