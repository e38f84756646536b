/*
 * Builds the labels, boxes and radio groups of the search pages from design records in unscaled
 * design pixels, and places them through design::place. Object names tie the parts together: a
 * box's own label is named after the box, which lets reflow find it and move it along.
 * onEveryTextChange merges a spin box's several text signals into one call for each new text.
 */
#include "search/ui/PageControls.h"

#include "search/ui/PitchBox.h"

#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::page {

QLabel* label(QWidget* parent, const char* name, const QString& caption, const QRect& place, design::Anchors anchors,
              Keep keep)
{
    auto* l = make<QLabel>(parent, name);
    l->setText(caption);
    QRect r = place;
    if (!caption.isEmpty()) {
        // sizeHint() is in screen pixels and the place in design pixels, hence the division: at
        // scale 1.5 a hint of 100 becomes 66.7, rounded up to 67 so that the text is not cut.
        const int width = std::max(r.width(), int(std::ceil(l->sizeHint().width() / design::scale())));
        if (keep == Keep::RightEdge) {
            // QRect::right() is left + width - 1, hence the + 1. A place with left 10 and width 50
            // has right 59; grown to 60 it starts at 0 and still ends at 59.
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
    // A sibling of the box, not its child, since it lies outside the box's rectangle. The box
    // needs its parent and object name before this call.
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
    // With the box at 100, a gap of 4 and a width of 37, the label starts at 59 and covers up to
    // 95, leaving 4 pixels free.
    design::place(l, QRect(ownerPlace.left() - gap - width, ownerPlace.top(), width, ownerPlace.height()),
                  design::Left | design::Top);
    return l;
}

void reflow(QWidget* page, std::span<const NarrowPlace> narrow)
{
    // A control may be listed several times with different narrow places. It is kept here once, so
    // its label is tied to it once, after all those places are set.
    std::vector<QWidget*> moved;
    for (const NarrowPlace& n : narrow) {
        // Only direct children count, so a control inside a group box cannot be named in `narrow`.
        auto* control = page->findChild<QWidget*>(QLatin1String(n.name), Qt::FindDirectChildrenOnly);
        if (!control)
            throw std::logic_error(std::string("the page has no control ") + n.name);
        design::placeNarrow(control, n.narrowerBy, n.topLeft, n.size, n.anchors);
        if (std::find(moved.begin(), moved.end(), control) == moved.end())
            moved.push_back(control);
    }
    // A control without a label of its own is simply passed over.
    for (QWidget* control : moved)
        if (auto* own = page->findChild<QLabel*>(control->objectName() + QStringLiteral("Label"), Qt::FindDirectChildrenOnly))
            design::placeNarrowWith(own, control);
}

QString literalCaption(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

void paintDataBound(QWidget* w)
{
    QPalette p = w->palette();
    // Without a colour group given, setColor changes all groups, so the colours also hold while
    // the box is disabled or its window inactive.
    p.setColor(QPalette::Base, moneyGreen);
    p.setColor(QPalette::Text, purple);
    w->setPalette(p);
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

QButtonGroup* radioGroup(QWidget* parent, const ControlDesign& design, const QStringList& items, int checked)
{
    auto* box = make<QGroupBox>(parent, design);
    box->setTitle(design.captionText());
    auto* group = new QButtonGroup(box);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(design::px(8), 0, design::px(8), 0);
    column->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        auto* item = new QRadioButton(items[i], box);
        item->setObjectName(box->objectName() + QStringLiteral("_%1").arg(i));
        // The index serves as button id, so checkedId() gives a position in `items`, and `checked`
        // has to be a valid index into them.
        group->addButton(item, i);
        column->addWidget(item);
    }
    // Tab stops at the selected item, as a radio group's keyboard user expects; the arrow
    // keys move the selection within the group.
    const auto tabToSelected = [group] {
        for (QAbstractButton* item : group->buttons())
            item->setFocusPolicy(item->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    QObject::connect(group, &QButtonGroup::buttonToggled, group, tabToSelected);
    group->button(checked)->setChecked(true);
    tabToSelected();
    return group;
}

QDoubleSpinBox* pitchBox(QWidget* parent, const LabelledBoxDesign& design)
{
    auto* box = labelledBox<PitchBox>(parent, design);
    box->setSingleStep(0.001);
    box->setValue(0.0);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

void onEveryTextChange(QAbstractSpinBox* box, QObject* context, std::function<void()> changed)
{
    // The box's own signal tells only of texts that are a value, and its editor stays
    // silent when the value is set from outside: both report to one handler that passes
    // each text once.
    auto seen = std::make_shared<QString>(box->text());
    // Each connection stores its own copy of this lambda, so the last text is shared through a
    // pointer. Whichever signal comes first passes the text on, and the second finds it already
    // seen.
    const auto onText = [box, seen, changed = std::move(changed)] {
        if (box->text() == *seen)
            return;
        *seen = box->text();
        // The text is recorded before this call, so a signal raised while the handler runs does
        // not report the same text again.
        changed();
    };
    QObject::connect(box->findChild<QLineEdit*>(), &QLineEdit::textChanged, context, onText);
    if (auto* whole = qobject_cast<QSpinBox*>(box))
        QObject::connect(whole, &QSpinBox::textChanged, context, onText);
    else if (auto* decimal = qobject_cast<QDoubleSpinBox*>(box))
        QObject::connect(decimal, &QDoubleSpinBox::textChanged, context, onText);
}

QLineEdit* dataBoundBox(QWidget* parent, const ControlDesign& design)
{
    auto* box = make<QLineEdit>(parent, design);
    box->setReadOnly(true);
    paintDataBound(box);
    return box;
}

} // namespace velmora::page
