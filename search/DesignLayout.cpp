/*
 * Scales a layout drawn at 120 dpi to the screen and keeps placed widgets anchored when their
 * parent is resized. Each parent gets one keeper object, which stores the design rectangles of its
 * children and filters the parent's resize events. Call setDesignSize() before place(): setting it
 * moves nothing by itself, and until it is set children get their scaled rectangle without
 * anchoring.
 */
#include "search/DesignLayout.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <vector>

namespace velmora::design {

namespace {

constexpr double designDpi = 120.0;

struct Placement {
    // Becomes null when the child is destroyed, so apply() can skip it.
    QPointer<QWidget> child;
    QRect designRect;
    Anchors anchors;
};

// Keeps the anchored children of one parent in place; lives as the parent's child.
class AnchorKeeper : public QObject {
public:
    explicit AnchorKeeper(QWidget* parent) : QObject(parent), parent_(parent)
    {
        setObjectName(QStringLiteral("velmoraAnchorKeeper"));
        parent->installEventFilter(this);
    }

    // Finds the parent's keeper by object name, or makes it on first use.
    static AnchorKeeper* of(QWidget* parent)
    {
        if (auto* keeper = parent->findChild<AnchorKeeper*>(QStringLiteral("velmoraAnchorKeeper"),
                                                            Qt::FindDirectChildrenOnly))
            return keeper;
        return new AnchorKeeper(parent);
    }

    void setDesignSize(const QSize& designSize) { designSize_ = designSize; }

    void add(QWidget* child, const QRect& designRect, Anchors anchors)
    {
        placements_.push_back({child, designRect, anchors});
        apply(placements_.back(), parent_->size());
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent_ && event->type() == QEvent::Resize)
            for (const Placement& p : placements_)
                apply(p, parent_->size());
        // Not consumed, so the parent still handles its own resize.
        return false;
    }

private:
    void apply(const Placement& p, const QSize& actual) const
    {
        if (!p.child)
            return;
        // Starts from the design rectangle each time, so rounding does not add up over many
        // resizes.
        QRect r = rect(p.designRect);
        if (designSize_.isValid()) {
            const QSize designed = size(designSize_);
            const int dx = actual.width() - designed.width();
            const int dy = actual.height() - designed.height();
            // With a designed width of 400 and an actual 450, dx is 50: Left with Right widens the
            // child by 50, Right alone shifts it by 50, and without Right it stays.
            if (p.anchors & Right) {
                if (p.anchors & Left)
                    r.setWidth(std::max(0, r.width() + dx));
                else
                    r.moveLeft(r.left() + dx);
            }
            if (p.anchors & Bottom) {
                if (p.anchors & Top)
                    r.setHeight(std::max(0, r.height() + dy));
                else
                    r.moveTop(r.top() + dy);
            }
        }
        p.child->setGeometry(r);
    }

    QWidget* parent_;
    QSize designSize_;
    std::vector<Placement> placements_;
};

} // namespace

// At 96 dpi this is 96 / 120 = 0.8, so 10 design pixels become 8.
double scale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() / designDpi : 96.0 / designDpi;
}

int px(int designPixels)
{
    return int(std::lround(designPixels * scale()));
}

QRect rect(const QRect& d)
{
    // At 0.8, a left of 3 and a width of 3 give edges 2 and 5, and a neighbour at 6 starts at 5.
    // Scaling the width alone would give 2 and leave a gap.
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
    AnchorKeeper::of(child->parentWidget())->add(child, designRect, anchors);
}

QFont font(int designPixelHeight, bool bold)
{
    QFont f(QStringLiteral("Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    // Qt accepts only pixel sizes above 0.
    f.setPixelSize(std::max(1, px(designPixelHeight)));
    f.setBold(bold);
    return f;
}

} // namespace velmora::design
