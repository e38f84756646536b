#pragma once

#include "search/ui/DesignLayout.h"

#include <QRect>
#include <QString>
#include <optional>

namespace velmora {

// One control of the window's design: object name, caption (empty for none), place
// within its parent in design pixels, anchors. The pages are built from tables of these,
// so that every position of the design stands in one place, apart from what the controls do.
struct ControlDesign {
    const char* name;
    const char* caption;
    QRect place;
    design::Anchors anchors;

    QString captionText() const { return QString::fromUtf8(caption); }
};

// Where a control of a page stands while the page is at least `narrowerBy` design pixels
// narrower than designed: its object name, its top left corner and, where they change, its
// size and anchors, at the designed window size (see design::placeNarrow).
struct NarrowPlace {
    const char* name;
    int narrowerBy;
    QPoint topLeft;
    QSize size = QSize();
    std::optional<design::Anchors> anchors = std::nullopt;
};

namespace design {

// Places `child` at the control's designed rectangle with its anchors (see place()).
inline void place(QWidget* child, const ControlDesign& control)
{
    place(child, control.place, control.anchors);
}

} // namespace design

} // namespace velmora
