#pragma once

#include "catalog/PadGeometry.h"
#include "search/FootprintDrawing.h"

#include <QWidget>

namespace velmora {

// The current pattern's pads drawn to scale and fitted to the widget, or words where there
// are none to draw. It is given what to show; it reads no catalog.
class FootprintView : public QWidget {
    Q_OBJECT
public:
    enum class Shown { Nothing, Words, Pads };

    explicit FootprintView(QWidget* parent = nullptr);

    void showPads(const QString& patternName, PadGeometry geometry);
    void showWords(const QString& words);
    void showNothing();

    Shown shown() const { return shown_; }
    const PadGeometry& geometry() const { return geometry_; }
    const QString& words() const { return words_; }
    // Where the last painting put the pads; empty before the first.
    const FootprintLayout& lastLayout() const { return layout_; }

    QSize sizeHint() const override { return {320, 240}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shown shown_ = Shown::Nothing;
    QString patternName_;
    PadGeometry geometry_;
    QString words_;
    FootprintLayout layout_;
};

} // namespace velmora
