/*
 * Holds the two import pages as constant tables, one for pattern libraries and one for component
 * libraries. ImportPage builds its controls from the names, captions, places and focus order;
 * ImportPageController uses the kind to choose the reader, and the dialog texts and row name for
 * what it shows the user.
 */
#include "app/ImportPageDesign.h"

namespace velmora {

namespace {

using namespace design;
// For the parts that span the page's width: groups, path boxes and progress line.
constexpr Anchors leftTopRight = Left | Top | Right;
constexpr Anchors topRight = Top | Right;
constexpr Anchors leftTop = Left | Top;

} // namespace

// Returns a static built on the first call, so the reference a page keeps stays valid while the
// program runs.
const ImportPageDesign& patternImportPageDesign()
{
    // The values follow the member order of ImportPageDesign. The read and directory entries have
    // the same type, so swapping them would still compile. The check box starts 12 units right of
    // the directory button: 350 + 413 = 763, then 775.
    static const ImportPageDesign page{
        "tabReadAsciiPatterns",
        ImportKind::Patterns,
        {{"grpPatternSourceFile", "&original .lib file", {13, 11, 1676, 62}, leftTopRight},
         {"edPatternLibraryFileName", "", {25, 24, 1480, 24}, leftTopRight},
         {"btnBrowsePatternLibraryFileName", "browse", {1574, 24, 75, 25}, topRight},
         "/opt/velmora/lib/general.lib",
         {"pattern source files", "pattern files", ".lib"}},
        {{"grpASCIIPatternFileName", "&name of exported .asc file", {13, 82, 1676, 62}, leftTopRight},
         // In line with the library row above it.
         {"edASCIIPatternFileName", "", {25, 24, 1480, 24}, leftTopRight},
         {"btnBrowseASCIIPatternFileName", "browse", {1574, 24, 75, 25}, topRight},
         "/opt/velmora/lib/general.asc",
         {"patterns exported from Velmora", "Velmora export", ".asc"}},
        {"btnReadASCIIPatterns", "read ASCII patterns", {49, 157, 279, 25}, leftTop},
        {"btnAllPatternsFromDirectory", "read all .asc files matching .lib files in that directory",
         {350, 158, 413, 25}, leftTop},
        {"cbChangedPatternExportsOnly", "only changed exports", {775, 160, 250, 22}, leftTop},
        {ImportPagePart::ReadButton, ImportPagePart::ExportGroup, ImportPagePart::LibraryGroup,
         ImportPagePart::DirectoryButton},
        // Six lines high at 96 dpi: room for a warning after the counts at the least width.
        {"lbPatternImportProgress", "", {49, 200, 1640, 100}, leftTopRight},
        "patterns",
    };
    return page;
}

const ImportPageDesign& componentImportPageDesign()
{
    // The directory button ends at 381 + 396 = 777, so the check box at 789 keeps the gap of 12; a
    // change of one place needs the other moved too. The focus starts in the library group, not at
    // the read button as on the pattern page.
    static const ImportPageDesign page{
        "tabReadAsciiComponents",
        ImportKind::Components,
        {{"grpComponentSourceFile", "&original .eli file", {13, 11, 1676, 62}, leftTopRight},
         {"edComponentLibraryFileName", "", {25, 24, 1480, 24}, leftTopRight},
         {"btnBrowseComponentLibraryFileName", "browse", {1574, 24, 75, 25}, topRight},
         "/opt/velmora/lib/analog.eli",
         {"component source files", "component files", ".eli"}},
        {{"grpASCIIComponentFileName", "&name of exported .asc file", {13, 82, 1676, 62}, leftTopRight},
         // In line with the library row above it.
         {"edASCIIComponentFileName", "", {25, 24, 1480, 24}, leftTopRight},
         {"btnBrowseASCIIComponentFileName", "browse", {1574, 24, 75, 25}, topRight},
         "/opt/velmora/lib/analog.asc",
         {"components exported from Velmora", "Velmora export", ".asc"}},
        {"btnReadASCIIComponents", "read ASCII Components", {49, 157, 279, 25}, leftTop},
        {"btnAllComponentsFromDirectory", "read all .asc files matching .eli files in that directory",
         {381, 158, 396, 25}, leftTop},
        {"cbChangedComponentExportsOnly", "only changed exports", {789, 160, 250, 22}, leftTop},
        {ImportPagePart::LibraryGroup, ImportPagePart::ExportGroup, ImportPagePart::ReadButton,
         ImportPagePart::DirectoryButton},
        {"lbComponentImportProgress", "", {49, 200, 1640, 100}, leftTopRight},
        "components",
    };
    return page;
}

} // namespace velmora
