/*
 * Builds the labels and read-only boxes shared by the search pages and places them in design
 * coordinates. Text is measured on the real widget and divided by the design scale, so that a
 * caption wider than its designed place still fits.
 */
#include "ui/PageControls.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace velmora::page {

QLabel* label(QWidget* parent, const char* name, const QString& caption, const QRect& place, design::Anchors anchors,
              Keep keep)
{
    auto* l = make<QLabel>(parent, name);
    l->setText(caption);
    QRect r = place;
    if (!caption.isEmpty()) {
        // A hint of 61 pixels at scale 1.5 needs 40.67, rounded up to 41 design pixels; a wider
        // designed place wins.
        const int width = std::max(r.width(), int(std::ceil(l->sizeHint().width() / design::scale())));
        if (keep == Keep::RightEdge) {
            // QRect::right() is left + width - 1, hence the + 1.
            r.setLeft(r.right() + 1 - width);
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        } else {
            r.setWidth(width);
        }
    }
    design::place(l, r, anchors);
    return l;
}

QLabel* label(QWidget* parent, const LabelDesign& design)
{
    const ControlDesign& c = design.control;
    return label(parent, c.name, c.captionText(), c.place, c.anchors, design.keep);
}

QLabel* ownLabel(QWidget* owner, const QString& caption, const QRect& ownerPlace, int gap, bool regularFace)
{
    // A sibling of its owner, so ownerPlace applies to both; the owner must have a parent and
    // already be named.
    auto* l = new QLabel(owner->parentWidget());
    l->setObjectName(owner->objectName() + QStringLiteral("Label"));
    l->setText(caption);
    l->setBuddy(owner);
    if (regularFace) {
        QFont f = l->font();
        f.setBold(false);
        l->setFont(f);
    }
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Measured in design pixels so that it scales like every other place.
    const int width = int(std::ceil(l->sizeHint().width() / design::scale()));
    design::place(l, QRect(ownerPlace.left() - gap - width, ownerPlace.top(), width, ownerPlace.height()),
                  design::Left | design::Top);
    return l;
}

void paintDataBound(QWidget* w)
{
    QPalette p = w->palette();
    // Without a colour group this covers the disabled state too.
    p.setColor(QPalette::Base, moneyGreen);
    p.setColor(QPalette::Text, purple);
    w->setPalette(p);
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

QLineEdit* dataBoundBox(QWidget* parent, const ControlDesign& design)
{
    auto* box = make<QLineEdit>(parent, design);
    box->setReadOnly(true);
    paintDataBound(box);
    return box;
}

} // namespace velmora::page
