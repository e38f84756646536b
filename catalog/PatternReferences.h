#pragma once

#include <exception>

namespace velmora {

class Catalog;

// The components that name patterns of a library being imported again or forgotten. A
// pattern import deletes the library's rows and stores its new ones under new UIDs, which
// may be the old UIDs of other patterns: left alone, a component would name no row or the
// wrong one and keep the type and pitch of its old pattern.
class PatternReferences {
public:
    // Makes the connection's list of references, empty.
    explicit PatternReferences(Catalog& catalog);

    // Right before the library's rows are deleted, in the same transaction: remembers
    // every component that names one of them, with that pattern's name. Returns how many.
    int remember(int libraryUID);

    // Once the library's new rows are stored: each remembered component names the row of
    // its pattern's name that the component import would find, a placeholder made for the
    // name when no row holds it, with that row's type and pitch; then forgets them. The
    // placeholders whose name a library holds now give way to its rows. Each component
    // given a new row counts as a row replaced (Catalog::rowsReplaced).
    void renew();

    // The same after the import failed with `failure`, which is raised again; when the
    // references cannot be renewed either, a CatalogError saying both is raised instead.
    [[noreturn]] void renewAfter(std::exception_ptr failure);

private:
    Catalog& catalog_;
    int remembered_ = 0;
};

} // namespace velmora
