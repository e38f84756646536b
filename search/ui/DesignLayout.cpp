/*
 * Scales design pixels to the screen and keeps placed widgets at their anchored distances as their
 * parents change size. A parent gets one helper object, created on first use, which records its
 * children's rectangles and, as an event filter, sets their geometry again at each resize event.
 * How far a parent has grown is looked up from itself through its ancestors, so a nested page can
 * follow the window's designed size. A child must be placed before narrow places are added to it.
 * Separate functions fit top-level windows into a screen's available area.
 */
#include "search/ui/DesignLayout.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace velmora::design {

namespace {

constexpr double designDpi = 120.0;

// Where a child stands while its parent is at least `narrowerBy` screen pixels narrower
// than at the designed window size.
struct NarrowPlacement {
    // Already in screen pixels, whereas designRect stays in design pixels until it is applied.
    int narrowerBy;
    QRect designRect;
    Anchors anchors;
};

struct Placement {
    // Becomes null when the child is destroyed; the entry stays in the list and apply() skips it.
    QPointer<QWidget> child;
    QRect designRect;
    Anchors anchors;
    std::vector<NarrowPlacement> narrow;
};

// Keeps the anchored children of one parent in place; lives as the parent's child.
class AnchorKeeper : public QObject {
public:
    explicit AnchorKeeper(QWidget* parent) : QObject(parent), parent_(parent)
    {
        setObjectName(QLatin1String(keeperName));
        parent->installEventFilter(this);
    }

    static AnchorKeeper* find(const QWidget* parent)
    {
        // Direct children only, or the keeper of a nested page could be taken for this parent's
        // own.
        return parent->findChild<AnchorKeeper*>(QLatin1String(keeperName), Qt::FindDirectChildrenOnly);
    }

    static AnchorKeeper* of(QWidget* parent)
    {
        if (AnchorKeeper* keeper = find(parent))
            return keeper;
        return new AnchorKeeper(parent);
    }

    void setDesignSize(const QSize& designSize)
    {
        designed_ = size(designSize);
        applyAll();
    }
    // The parent's own size at the designed window size, in screen pixels, if it was given.
    QSize designed() const { return designed_; }

    // The pointer leads into placements_, so a later add() may invalidate it; null if the child
    // was never placed here.
    const Placement* placementOf(const QWidget* child) const
    {
        for (const Placement& p : placements_)
            if (p.child == child)
                return &p;
        return nullptr;
    }

    void add(QWidget* child, const QRect& designRect, Anchors anchors)
    {
        placements_.push_back({child, designRect, anchors, {}});
        apply(placements_.back(), growth(parent_));
    }

    void addNarrow(const QWidget* child, const NarrowPlacement& narrow)
    {
        for (Placement& p : placements_)
            if (p.child == child)
                p.narrow.push_back(narrow);
        applyAll();
    }

    // Where `p` stands now: the narrow placement of the most narrowing its parent has
    // reached, else the designed one.
    NarrowPlacement current(const Placement& p) const
    {
        // Level 0 stands for the designed place, so a narrow one must be above 0 to replace it.
        // With levels 100 and 200, a parent 150 narrower takes the first and one 250 narrower the
        // second, in whatever order they were added.
        NarrowPlacement now{0, p.designRect, p.anchors};
        if (p.narrow.empty())
            return now;
        const std::optional<QSize> grown = growth(parent_);
        // Growth is negative when the parent has shrunk; an unknown growth counts as not narrower.
        const int narrower = grown ? -grown->width() : 0;
        for (const NarrowPlacement& n : p.narrow)
            if (narrower >= n.narrowerBy && n.narrowerBy > now.narrowerBy)
                now = n;
        return now;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent_ && event->type() == QEvent::Resize)
            applyAll();
        // The event is only observed: returning false lets the parent still handle its own resize.
        return false;
    }

    // How far `widget` is from its size at the designed window size: its own design size,
    // else the rectangle it was placed at, else the growth of its nearest such ancestor.
    static std::optional<QSize> growth(const QWidget* widget)
    {
        for (const QWidget* w = widget; w; w = w->parentWidget()) {
            if (const AnchorKeeper* own = find(w); own && own->designed().isValid())
                return w->size() - own->designed();
            // Measured from the place that holds now, so a switch to a narrow place of another
            // size does not itself count as growth. current() may call growth() again, but only
            // for the parent, one level up, so the recursion ends.
            if (const QWidget* parent = w->parentWidget())
                if (const AnchorKeeper* keeper = find(parent))
                    if (const Placement* p = keeper->placementOf(w))
                        return w->size() - rect(keeper->current(*p).designRect).size();
        }
        // With no reference size up to the top, apply() leaves the children at their scaled
        // rectangles, unstretched.
        return std::nullopt;
    }

private:
    static constexpr char keeperName[] = "velmoraAnchorKeeper";

    void applyAll() const
    {
        const std::optional<QSize> grown = growth(parent_);
        for (const Placement& p : placements_)
            apply(p, grown);
    }

    void apply(const Placement& p, const std::optional<QSize>& grown) const
    {
        if (!p.child)
            return;
        const NarrowPlacement now = current(p);
        const Anchors anchors = now.anchors;
        QRect r = rect(now.designRect);
        if (grown) {
            const int dx = grown->width();
            const int dy = grown->height();
            // Both sides anchored stretch the child, the right alone moves it. For a child at left
            // 100, 50 wide, and a parent 30 wider: Left and Right give a width of 80, Right alone
            // a left of 130. Widths stop at 0 when the parent shrinks further.
            if (anchors & Right) {
                if (anchors & Left)
                    r.setWidth(std::max(0, r.width() + dx));
                else
                    r.moveLeft(r.left() + dx);
            }
            if (anchors & Bottom) {
                if (anchors & Top)
                    r.setHeight(std::max(0, r.height() + dy));
                else
                    r.moveTop(r.top() + dy);
            }
        }
        p.child->setGeometry(r);
    }

    QWidget* parent_;
    QSize designed_;
    std::vector<Placement> placements_;
};

} // namespace

double scale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen 96 dots per inch are assumed, a scale of 0.8.
    return screen ? screen->logicalDotsPerInch() / designDpi : 96.0 / designDpi;
}

int px(int designPixels)
{
    return int(std::lround(designPixels * scale()));
}

QRect rect(const QRect& d)
{
    // At scale 0.8, left 3 and width 3 give edges 2 and 5, and a neighbour starting at 6 also
    // begins at 5. The right and bottom of a QRect are inclusive, hence the 1 taken off.
    const int left = px(d.left());
    const int top = px(d.top());
    // Edges are scaled, not sizes, so that neighbours that touch in the design still touch.
    return QRect(QPoint(left, top), QPoint(px(d.left() + d.width()) - 1, px(d.top() + d.height()) - 1));
}

QSize size(const QSize& d)
{
    return QSize(px(d.width()), px(d.height()));
}

void setDesignSize(QWidget* parent, const QSize& designSize)
{
    AnchorKeeper::of(parent)->setDesignSize(designSize);
}

void place(QWidget* child, const QRect& designRect, Anchors anchors)
{
    // The child must already have its parent, since the keeper is attached there.
    AnchorKeeper::of(child->parentWidget())->add(child, designRect, anchors);
}

void placeNarrow(QWidget* child, int narrowerBy, const QPoint& topLeft, const QSize& size,
                 std::optional<Anchors> anchors)
{
    AnchorKeeper* keeper = AnchorKeeper::of(child->parentWidget());
    // Does nothing for a child not placed before. The level is at least 1 because current()
    // ignores a level of 0.
    if (const Placement* own = keeper->placementOf(child))
        keeper->addNarrow(child, {std::max(1, px(narrowerBy)), QRect(topLeft, size.isValid() ? size : own->designRect.size()),
                                  anchors.value_or(own->anchors)});
}

void placeNarrowWith(QWidget* child, const QWidget* leader)
{
    AnchorKeeper* keeper = AnchorKeeper::of(child->parentWidget());
    const Placement* own = keeper->placementOf(child);
    const Placement* led = keeper->placementOf(leader);
    if (!own || !led)
        return;
    // Copied because addNarrow() appends to such lists while the loop runs. The child moves by the
    // leader's shift: from top 100 to 140 for the leader takes a child at 95 to 135. Levels given
    // to the leader later are not followed.
    const std::vector<NarrowPlacement> levels = led->narrow;
    const QRect ownRect = own->designRect;
    const Anchors ownAnchors = own->anchors;
    for (const NarrowPlacement& n : levels)
        keeper->addNarrow(child, {n.narrowerBy, ownRect.translated(n.designRect.topLeft() - led->designRect.topLeft()),
                                  ownAnchors});
}

QRect fitWindow(const QRect& frame, const QRect& available)
{
    if (available.isEmpty() || available.contains(frame))
        return frame;
    // Bounded first, so that the limits of the clamps below cannot cross. On an area 1920 wide
    // from 0, a frame 800 wide at left 1500 moves to 1120.
    const QSize size = frame.size().boundedTo(available.size());
    const int left = std::clamp(frame.left(), available.left(), available.right() + 1 - size.width());
    const int top = std::clamp(frame.top(), available.top(), available.bottom() + 1 - size.height());
    return QRect(QPoint(left, top), size);
}

namespace {

// The frame's widths as the window system has them once the window is shown; none before.
QMargins frameOf(const QWidget* window)
{
    const QRect frameNow = window->frameGeometry();
    const QRect clientNow = window->geometry();
    return QMargins(clientNow.left() - frameNow.left(), clientNow.top() - frameNow.top(),
                    frameNow.right() - clientNow.right(), frameNow.bottom() - clientNow.bottom());
}

// Moves and sizes `window` so that its frame is `wanted` fitted into the screen at `at`.
void fitInto(QWidget* window, const QRect& wanted, const QPoint& at, const QMargins& frame)
{
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Without any screen the area is empty, and fitWindow() then returns the wanted rectangle
    // unchanged.
    const QRect fitted = fitWindow(wanted, screen ? screen->availableGeometry() : QRect());
    window->move(fitted.topLeft());
    // move() places the outer frame but resize() sets the client area, so the frame's margins come
    // off the size.
    window->resize(fitted.size().shrunkBy(frame));
}

} // namespace

void placeWindow(QWidget* window, const QPoint& designedPosition, const QSize& designedClientSize)
{
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QPoint position(px(designedPosition.x()), px(designedPosition.y()));
    const QMargins frame = frameOf(window);
    fitInto(window, QRect(position, size(designedClientSize).grownBy(frame)), position, frame);
}

void keepOnScreen(QWidget* window)
{
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QRect frameNow = window->frameGeometry();
    // The screen under the frame's centre decides; if the centre lies on none, fitInto() falls
    // back to the primary screen.
    if (QScreen* screen = QGuiApplication::screenAt(frameNow.center());
        screen && screen->availableGeometry().contains(frameNow))
        return;
    fitInto(window, frameNow, frameNow.center(), frameOf(window));
}

QFont font(int designPixelHeight, bool bold)
{
    QFont f(QStringLiteral("Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    // Qt accepts only pixel sizes above 0, which a small height could otherwise round down to.
    f.setPixelSize(std::max(1, px(designPixelHeight)));
    f.setBold(bold);
    return f;
}

} // namespace velmora::design
