#pragma once

#include <QFlags>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

namespace velmora::design {

// Positions and sizes of the window's design are pixels at 120 per inch; on the screen
// they scale by its logical density. Every geometry of the window passes through scale():
// the pages' design tables through place() and rect(), sizes and fonts through px(),
// size() and font(). A placed control's rectangle is worked out again from its design
// rectangle whenever its parent is resized, so a change of the scale shows in every
// placed control at the next resize; column widths, row heights and fonts are set once,
// when a page is built.
double scale();
int px(int designPixels);
QRect rect(const QRect& designRect);
QSize size(const QSize& designSize);

enum Anchor : unsigned { Left = 1, Top = 2, Right = 4, Bottom = 8 };
Q_DECLARE_FLAGS(Anchors, Anchor)

// Tells from which size of `parent` (in design pixels) the anchored distances of its
// children are measured: its client size when the window has its designed size. Only the
// window needs it. A control placed with place() is measured from its designed rectangle;
// any other parent (a page of a page control) grows and shrinks with its nearest ancestor
// that has a design size, so that at the designed window size every control sits exactly
// where it was designed, whatever room the page control's tabs and frame take.
void setDesignSize(QWidget* parent, const QSize& designSize);

// Places `child` at its designed rectangle within its parent and keeps the distance of
// each anchored edge to the same edge of the parent whenever the parent is resized. An
// edge anchored on neither side of an axis keeps its place relative to the left/top.
void place(QWidget* child, const QRect& designRect, Anchors anchors);

// Reflow: while the parent of `child` is at least `narrowerBy` design pixels narrower than
// at the designed window size, the child stands at `topLeft`, of `size` if that is valid
// (else of the size it was placed at: a caption grown to its text keeps its width), with
// `anchors` if given (else its own). Of several such places the one of the most narrowing
// reached holds. So a row of controls too wide for a small window breaks into two and what
// lies below moves down, instead of being cut off.
void placeNarrow(QWidget* child, int narrowerBy, const QPoint& topLeft, const QSize& size = QSize(),
                 std::optional<Anchors> anchors = std::nullopt);
// `child` keeps its place next to `leader`, a sibling given its narrow places before: a
// box's own caption label, for instance.
void placeNarrowWith(QWidget* child, const QWidget* leader);

// Where a window of the design opens: `frame` is its outer rectangle at the designed place
// and size, in screen pixels. Kept where it lies within `available`; otherwise moved into
// it, and made smaller where it is larger than it, so that its title bar and its edges can
// be reached. The scale stays as it is: what the smaller window holds lays itself out by
// its anchors, as after any resize.
QRect fitWindow(const QRect& frame, const QRect& available);

// Places `window` at its designed outer position and client size (design pixels), fitted
// (fitWindow) into the available area of the screen the designed position lies on. Before
// the window is first shown its frame is not known; call again once it is shown, and the
// frame is taken into account. A maximised or full-screen window is left as it is.
void placeWindow(QWidget* window, const QPoint& designedPosition, const QSize& designedClientSize);

// Fits `window` as it stands (a remembered place, say, from a larger screen) into the
// available area of the screen it lies on, as placeWindow() does; a window that lies
// within it stays as it is.
void keepOnScreen(QWidget* window);

// The design's font: the desktop's sans-serif face at a pixel height (design pixels).
QFont font(int designPixelHeight, bool bold);

} // namespace velmora::design

Q_DECLARE_OPERATORS_FOR_FLAGS(velmora::design::Anchors)
