#pragma once

#include "search/ui/ControlDesign.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <span>

class QAbstractSpinBox;
class QButtonGroup;
class QObject;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace velmora::page {

// Colours of the search pages' data-bound controls and grid titles.
inline const QColor moneyGreen{0xC0, 0xDC, 0xC0};
inline const QColor purple{0x80, 0x00, 0x80};
inline const QColor lime{0x00, 0xFF, 0x00};
inline const QColor silver{0xC0, 0xC0, 0xC0};

// A control of the design: made with its object name, placed by its parent.
template <class W>
W* make(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// A control of the design: made with its object name, placed at its designed rectangle.
template <class W>
W* make(QWidget* parent, const ControlDesign& control)
{
    W* w = make<W>(parent, control.name);
    design::place(w, control);
    return w;
}

// Which edge a caption label keeps when it grows to its text.
enum class Keep { LeftEdge, RightEdge };

// A label of the design (its caption the label's text) and the edge it keeps.
struct LabelDesign {
    ControlDesign control;
    Keep keep;
};

// A box of the design with its own caption label on its left, `gap` design pixels away,
// in the regular face or the page's.
struct LabelledBoxDesign {
    ControlDesign box;
    int gap;
    bool regularFace;
};

// A caption label at its designed place; it grows to its text when the desktop's font is
// wider than the design's, keeping its left edge, or its right edge when it names the box
// to its right, so that the two never touch.
QLabel* label(QWidget* parent, const char* name, const QString& caption, const QRect& place, design::Anchors anchors,
              Keep keep = Keep::LeftEdge);
QLabel* label(QWidget* parent, const LabelDesign& design);

// The caption a spin box carries on its left, `gap` design pixels away; its object name is
// the box's followed by "Label".
QLabel* ownLabel(QWidget* owner, const QString& caption, const QRect& ownerPlace, int gap, bool regularFace);

// The box of `design` made as a child of `parent`, with its own label.
template <class W>
W* labelledBox(QWidget* parent, const LabelledBoxDesign& design)
{
    W* box = make<W>(parent, design.box);
    ownLabel(box, design.box.captionText(), design.box.place, design.gap, design.regularFace);
    return box;
}

// `text` as a caption shows it: an "&" there would mark the next letter as the caption's
// Alt key and itself vanish, so a name from the catalog has each one doubled.
QString literalCaption(QString text);

// Lets `page` rearrange itself when it is narrower than designed: each control named in
// `narrow` moves to its narrow places there, a box with its own label.
void reflow(QWidget* page, std::span<const NarrowPlace> narrow);

// Money-green background and purple bold text, as every data-bound box of the pages has.
void paintDataBound(QWidget* w);

// A radio group of the design, one column of `items` under its caption: each item is
// named after the group with "_" and its index, and the items share the group's height
// evenly, as the design's radio group spreads them. Item `checked` starts selected. Tab
// stops only at the selected item.
QButtonGroup* radioGroup(QWidget* parent, const ControlDesign& design, const QStringList& items, int checked);

// A minimum pitch box of the design, in inches (see PitchBox): three decimals, a step of
// 0.001 (a page step is ten steps: 0.01), the value right-aligned, 0 at first; with its
// own label.
QDoubleSpinBox* pitchBox(QWidget* parent, const LabelledBoxDesign& design);

// Calls `changed` once for every change of the box's text, while `context` lives: also
// for a text that is no number (empty, "." or "-"), whose value is then 0, and for a
// value set from outside.
void onEveryTextChange(QAbstractSpinBox* box, QObject* context, std::function<void()> changed);

// A read-only data-bound edit box of the design.
QLineEdit* dataBoundBox(QWidget* parent, const ControlDesign& design);

} // namespace velmora::page
