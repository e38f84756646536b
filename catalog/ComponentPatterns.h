#pragma once

#include <QString>
#include <vector>

namespace velmora {

class Catalog;

// A component and the name of the pattern it named, read before that pattern's row goes.
struct ComponentPattern {
    int componentUID = 0;
    QString patternName;
};

// The components that name a pattern of the pattern library `libraryUID`.
std::vector<ComponentPattern> componentsNamingLibraryPatterns(Catalog& catalog, int libraryUID);

// Points each component at a pattern row of the name it named again, as the component
// import resolves a name: the row the lookup finds, or a new placeholder row; then copies
// that row's type and pitch onto the component (none from a placeholder). For use once
// the rows the components named are gone (a pattern library forgotten or imported again).
// Returns how many components it re-resolved.
int reresolveComponentPatterns(Catalog& catalog, const std::vector<ComponentPattern>& components);

} // namespace velmora
