/*
 * Holds one of three states, pads, words or nothing, and paints it. Each show call replaces the
 * state, the words and the tooltip together and asks for a repaint. The drawing happens later in
 * paintEvent, which also keeps the layout of what it drew.
 */
#include "search/ui/FootprintView.h"

#include "search/ui/DesignLayout.h"

#include <QPainter>

namespace velmora {

FootprintView::FootprintView(QWidget* parent) : QWidget(parent)
{
    // Qt erases nothing before paintEvent with this attribute, so what is drawn there has to cover
    // the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("footprint"));
}

void FootprintView::showPads(const QString& patternName, PadGeometry geometry)
{
    shown_ = Shown::Pads;
    patternName_ = patternName;
    geometry_ = std::move(geometry);
    words_.clear();
    // The state stays Shown::Pads, but non-empty words make paintEvent draw this sentence instead.
    if (geometry_.pads.empty())
        words_ = QStringLiteral("%1 has no pads").arg(patternName_);
    setToolTip(words_.isEmpty() ? QStringLiteral("%1: %2 pads, %3")
                                      .arg(patternName_)
                                      .arg(geometry_.pads.size())
                                      .arg(footprintSizeText(geometry_))
                                : words_);
    update();
}

void FootprintView::showWords(const QString& words)
{
    shown_ = Shown::Words;
    geometry_ = {};
    words_ = words;
    setToolTip(words);
    update();
}

void FootprintView::showNothing()
{
    shown_ = Shown::Nothing;
    geometry_ = {};
    words_.clear();
    setToolTip({});
    update();
}

void FootprintView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    FootprintColours colours;
    const QFont font = design::font(13, false);
    if (!words_.isEmpty() || shown_ != Shown::Pads) {
        // Cleared so that lastLayout() does not report pads that are no longer on screen.
        layout_ = {};
        drawFootprintWords(painter, rect(), words_, font, colours);
        return;
    }
    layout_ = drawFootprint(painter, rect(), geometry_, font, colours);
}

} // namespace velmora
