/*
 * Holds the layout and captions of the two search pages as constant tables. Each accessor fills
 * its struct on the first call and returns the same object from then on, so references to it stay
 * good while the program runs. The values are matched to the struct's fields by position alone, so
 * a field added or moved in the header needs the same change here. A rectangle reads left, top,
 * width, height: the name group at 1069 with width 487 ends at 1556.
 */
#include "search/ui/SearchPageDesign.h"

namespace velmora {

namespace {

using namespace design;
using page::Keep;
// The edges a control holds to. Left and Right together, or Top and Bottom, let it stretch with
// its surroundings; one edge of a pair only fixes where it stands.
constexpr Anchors leftTop = Left | Top;
constexpr Anchors leftTopRight = Left | Top | Right;
constexpr Anchors everySide = Left | Top | Right | Bottom;
constexpr Anchors leftBottom = Left | Bottom;

} // namespace

const PatternSearchPageDesign& patternSearchPageDesign()
{
    // Controls inside a group are placed relative to it, so moving the group in the narrow table
    // takes them along. The table has 3 entries for any narrower page and 12 for 140 narrower, and
    // its size in the header must grow with it. At 140 the rows below the filter move down by 70:
    // the library group from 115 to 185, the grid from 232 to 302. Grid and drawing lose the same
    // 70 in height, 684 to 614 and 466 to 396, so their bottoms stay at 916 and 698 and the list
    // of uses at 706 need not move.
    static const PatternSearchPageDesign page{
        "tabSearchPatterns",
        {"grpPatternPadsRequired", "required number of pads/pins", {252, 24, 286, 65}, leftTop},
        {"ckbxPadsNotRequired", "&don't care", {20, 32, 97, 17}, leftTop},
        {"spinRequiredPads", "", {146, 22, 88, 26}, leftTop},
        {"rgPatternType", "pattern &type", {564, 9, 185, 101}, leftTop},
        {{"spinMinimumPitch", "&minimum pitch (inches)", {951, 25, 82, 26}, leftTop}, 8, true},
        {{{{"lbTHPitchWarning", "Warning:  many through-hole patterns", {783, 55, 257, 16}, leftTop}, Keep::LeftEdge},
          {{"lbTHPitchWarning2", "appear in Velmora's libraries with small", {770, 73, 280, 16}, leftTop},
           Keep::LeftEdge},
          {{"lbTHPitchWarning3", "or even zero pitch.", {770, 92, 128, 16}, leftTop}, Keep::LeftEdge}}},
        {"grpPatternNameSearch", "&name search", {1069, 27, 487, 60}, leftTop},
        {"edPatternNameSearch", "", {16, 23, 250, 24}, leftTop},
        {"btnPatternNameSearchClear", "clear", {325, 23, 75, 25}, leftTop},
        {"grpPatternLibrary", "(name here)", {6, 115, 1652, 62}, leftTopRight},
        {{"lbPatternLibraryHint", "&hint", {71, 30, 25, 16}, leftTop}, Keep::RightEdge},
        {"dbedPatternLibraryHint", "", {106, 26, 483, 24}, leftTop},
        {{"lbPatternLibraryFileName", "&file name", {648, 30, 64, 16}, leftTop}, Keep::RightEdge},
        {"dbedPatternLibraryFileName", "", {712, 26, 924, 24}, leftTopRight},
        {{"dbtxNPatterns", "", {26, 197, 85, 17}, leftTop},
         {"navPatterns", "", {193, 193, 222, 25}, leftTop},
         {"dbgridPatterns", "", {6, 232, 700, 684}, everySide},
         false,
         // Every column in sight beside the drawing: the short ones as wide as their titles.
         {{0, 70}, {1, 184}, {2, 98}, {3, 64}, {4, 64}, {5, 100}}},
        // The room right of the grid: the drawing grows with the page, the list of uses
        // keeps its height under it.
        {"viewPatternFootprint", "", {714, 232, 975, 466}, Top | Right | Bottom},
        {"viewPatternUses", "", {714, 706, 975, 210}, Right | Bottom},
        {{
            // Any narrower: every column of the grid stays in sight.
            {"dbgridPatterns", 1, {6, 232}, {}, Left | Top | Bottom},
            {"viewPatternFootprint", 1, {714, 232}, {}, everySide},
            {"viewPatternUses", 1, {714, 706}, {}, Left | Right | Bottom},
            // The page holds the filter row (to 1556) with about 145 to spare; 140 narrower
            // it breaks: pads, type and pitch move left, the name group goes under them.
            {"grpPatternPadsRequired", 140, {6, 24}},
            {"rgPatternType", 140, {318, 9}},
            {"spinMinimumPitch", 140, {705, 25}},
            {"lbTHPitchWarning", 140, {537, 55}},
            {"lbTHPitchWarning2", 140, {524, 73}},
            {"lbTHPitchWarning3", 140, {524, 92}},
            {"grpPatternNameSearch", 140, {6, 115}},
            {"grpPatternLibrary", 140, {6, 185}},
            {"dbtxNPatterns", 140, {26, 267}},
            {"navPatterns", 140, {193, 263}},
            {"dbgridPatterns", 140, {6, 302}, {700, 614}, Left | Top | Bottom},
            {"viewPatternFootprint", 140, {714, 302}, {975, 396}, everySide},
        }},
    };
    return page;
}

const ComponentSearchPageDesign& componentSearchPageDesign()
{
    // This page has no narrow table: the grid holds to every side and takes up a change in width,
    // while the drawing keeps its 340 at the right edge. Both start at 296 and are 563 high, so
    // they end at 859, above the manufacturer and datasheet lines, which hold to the bottom from
    // 870 on. The grid ends at 1341 and the drawing starts at 1349; changing one width means
    // moving the other to keep the gap of 8.
    static const ComponentSearchPageDesign page{
        "tabSearchComponents",
        {"rgComponentPatternType", "pattern &type", {14, 11, 185, 105}, leftTop},
        {{"spinComponentMinimumPitch", "&minimum pitch (inches)", {390, 50, 82, 26}, leftTop}, 8, true},
        {"grpComponentNameSearch", "&search name", {498, 7, 500, 121}, leftTop},
        {{"lbedComponentNameSearch1", "&1st substring", {117, 30, 250, 24}, leftTop}, 8, false},
        {"btnComponentNameSearchClear", "clear", {396, 45, 75, 25}, leftTop},
        {{"lbedComponentNameSearch2", "&2nd substring", {117, 65, 250, 24}, leftTop}, 8, false},
        {"grpComponentLibrary", "(name here)", {4, 138, 1690, 103}, leftTopRight},
        {"ckbxOnlyThisComponentLibrary", "show only this library", {43, 29, 179, 17}, leftTop},
        {{"lbComponentHint", "&hint", {91, 57, 25, 16}, leftTop}, Keep::RightEdge},
        {"dbedComponentHint", "", {124, 53, 385, 24}, leftTop},
        {{"lbComponentFileName", "&file name", {547, 57, 64, 16}, leftTop}, Keep::RightEdge},
        {"dbedComponentFileName", "", {622, 53, 1046, 24}, leftTopRight},
        {{"dbtxNComponents", "", {37, 261, 92, 17}, leftTop},
         {"navComponents", "", {158, 258, 222, 25}, leftTop},
         {"dbgridComponents", "", {1, 296, 1340, 563}, everySide},
         true,
         {{2, 232}}},
        {{"lbManufacturer", "manufacturer", {92, 870, 90, 16}, leftBottom}, Keep::RightEdge},
        {{"dbtxManufacturer", "", {188, 871, 359, 17}, leftBottom}, Keep::LeftEdge},
        {{"lbComponentDataSheet", "datasheet", {107, 892, 70, 16}, leftBottom}, Keep::RightEdge},
        {{"dbtxDataSheet", "", {188, 892, 1497, 17}, Left | Right | Bottom}, Keep::LeftEdge},
        {"viewComponentFootprint", "", {1349, 296, 340, 563}, Top | Right | Bottom},
    };
    return page;
}

} // namespace velmora
