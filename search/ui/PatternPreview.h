#pragma once

namespace velmora {

class Catalog;
class FootprintView;

// Shows the pattern of `patternUID` in `view`: its pads, or in words why there are none.
// One row read by its key, so that the preview follows the current row at once.
void showPatternPreview(FootprintView& view, Catalog& catalog, int patternUID);

} // namespace velmora
