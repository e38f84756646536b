#include "app/ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace velmora {

QImage programIconImage(int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 48-unit grid, so that every size shows the same picture.
    p.scale(pixels / 48.0, pixels / 48.0);

    // The board.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1e, 0x6b, 0x35));
    p.drawRoundedRect(QRectF(1, 1, 46, 46), 7, 7);

    // A package between two rows of pads.
    p.setBrush(QColor(0x20, 0x20, 0x24));
    p.drawRect(QRectF(15, 8, 14, 30));
    p.setBrush(QColor(0xe8, 0xb8, 0x3a));
    const int rows = pixels < 32 ? 3 : 4;
    const double pitch = 28.0 / rows;
    for (int i = 0; i < rows; ++i) {
        const double y = 9 + i * pitch + (pitch - 5) / 2;
        p.drawRect(QRectF(7, y, 7, 5));
        p.drawRect(QRectF(30, y, 7, 5));
    }

    // The magnifying glass of the search.
    p.setBrush(QColor(255, 255, 255, 90));
    p.setPen(QPen(QColor(0xf5, 0xf5, 0xf5), 4.5));
    p.drawEllipse(QPointF(29, 28), 9, 9);
    p.setPen(QPen(QColor(0xf5, 0xf5, 0xf5), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(36, 35), QPointF(43, 42));
    p.end();
    return image;
}

QIcon programIcon()
{
    QIcon icon;
    for (const int pixels : programIconSizes)
        icon.addPixmap(QPixmap::fromImage(programIconImage(pixels)));
    return icon;
}

} // namespace velmora
