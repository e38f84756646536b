#pragma once

#include "search/ui/ControlDesign.h"
#include "search/ui/PageControls.h"
#include "search/ui/ResultGrid.h"

#include <array>

namespace velmora {

// The design of the pattern search page: where each control stands and what it says.
// What the controls do is the page's (PatternSearchPage).
struct PatternSearchPageDesign {
    const char* name;
    ControlDesign padsGroup;
    ControlDesign padsNotRequired;
    ControlDesign requiredPads;
    ControlDesign typeGroup;
    page::LabelledBoxDesign minimumPitch;
    std::array<page::LabelDesign, 3> pitchWarning;
    ControlDesign nameGroup;
    ControlDesign nameSearch;
    ControlDesign nameClear;
    ControlDesign libraryGroup;
    page::LabelDesign hintLabel;
    ControlDesign hint;
    page::LabelDesign fileNameLabel;
    ControlDesign fileName;
    ResultGridDesign results;
    ControlDesign footprint;  // beside the grid, where its columns leave the page empty
    ControlDesign uses;       // under the footprint: the components that use the pattern
    // Narrower than designed, the grid keeps its width and the drawing gives up its own;
    // narrower still, the filter row breaks in two and what lies below moves down a row.
    std::array<NarrowPlace, 15> narrow;
};

// The design of the component search page.
struct ComponentSearchPageDesign {
    const char* name;
    ControlDesign typeGroup;
    page::LabelledBoxDesign minimumPitch;
    ControlDesign nameGroup;
    page::LabelledBoxDesign nameSearch1;
    ControlDesign nameClear;
    page::LabelledBoxDesign nameSearch2;
    ControlDesign libraryGroup;
    ControlDesign onlyThisLibrary;
    page::LabelDesign hintLabel;
    ControlDesign hint;
    page::LabelDesign fileNameLabel;
    ControlDesign fileName;
    ResultGridDesign results;
    page::LabelDesign manufacturerLabel;
    page::LabelDesign manufacturer;
    page::LabelDesign dataSheetLabel;
    page::LabelDesign dataSheet;
    ControlDesign footprint;  // the current component's pattern, right of the grid
};

const PatternSearchPageDesign& patternSearchPageDesign();
const ComponentSearchPageDesign& componentSearchPageDesign();

} // namespace velmora
