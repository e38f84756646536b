#pragma once

#include "app/DirectoryImport.h"
#include "search/ui/ControlDesign.h"

#include <array>

namespace velmora {

// What a browse button's open-file dialog says and offers.
struct BrowseDesign {
    const char* title;
    const char* description;
    const char* extension;  // with its leading point
};

// A group box holding a path box and its browse button.
struct PathGroupDesign {
    ControlDesign group;
    ControlDesign box;
    ControlDesign browse;
    const char* examplePath;
    BrowseDesign dialog;
};

enum class ImportPagePart { LibraryGroup, ExportGroup, ReadButton, DirectoryButton };

// The design of one import page: which library, which export, the two buttons below them,
// and the order in which the keyboard focus visits the four parts.
struct ImportPageDesign {
    const char* name;
    ImportKind kind;
    PathGroupDesign library;
    PathGroupDesign exportFile;
    ControlDesign read;
    ControlDesign directory;
    // Beside the directory button: the walk passes over exports unchanged since their
    // last complete import. Unchecked at start, so that the button reads every export.
    ControlDesign changedOnly;
    std::array<ImportPagePart, 4> focusOrder;
    // The line below the buttons that tells what an import is doing.
    ControlDesign progress;
    // What the catalog calls the rows of this page's imports.
    const char* rowsName;
};

const ImportPageDesign& patternImportPageDesign();
const ImportPageDesign& componentImportPageDesign();

} // namespace velmora
