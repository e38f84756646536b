/*
 * Reads the stored drawing of one pattern and turns each outcome into a single call on the view:
 * pads, a sentence, or a blank view. A CatalogError from the read ends here as words, so callers
 * need not catch it.
 */
#include "search/ui/PatternPreview.h"

#include "catalog/CatalogError.h"
#include "catalog/StoredPads.h"
#include "search/ui/FootprintView.h"

namespace velmora {

void showPatternPreview(FootprintView& view, Catalog& catalog, int patternUID)
{
    PatternDrawing drawing;
    try {
        drawing = patternDrawing(catalog, patternUID);
    } catch (const CatalogError& e) {
        // Shown where the pads would be: a box at every row change would stop the scrolling.
        view.showWords(e.message());
        return;
    }
    switch (drawing.kind) {
    // Neither case has anything to explain, so the view is blanked and the previous pattern does
    // not linger.
    case PatternDrawing::Kind::NoPattern:
    case PatternDrawing::Kind::Placeholder:
        view.showNothing();
        break;
    case PatternDrawing::Kind::NotKept:
        view.showWords(QStringLiteral("The pads of %1 are not in the catalog: it was imported before they were "
                                      "kept. Import its library again to see them.")
                           .arg(drawing.name));
        break;
    case PatternDrawing::Kind::Pads:
        view.showPads(drawing.name, std::move(drawing.geometry));
        break;
    }
}

} // namespace velmora
