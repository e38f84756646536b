#pragma once

#include "search/ui/DesignLayout.h"

#include <QRect>
#include <QString>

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

// Where a control of a page stands while the page is too narrow for its designed row: its
// object name, its top left corner and, if it changes, its size at the designed window
// size (see design::reflowBelow).
struct NarrowPlace {
    const char* name;
    QPoint topLeft;
    QSize size = QSize();
};

namespace design {

// Places `child` at the control's designed rectangle with its anchors (see place()).
inline void place(QWidget* child, const ControlDesign& control)
{
    place(child, control.place, control.anchors);
}

} // namespace design

} // namespace velmora
