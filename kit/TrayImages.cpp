#include "kit/TrayImages.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

// The picture is described once, on a 32 x 32 grid, and drawn at whatever size is asked: the
// tray's frames at 32, the program's icon at each size the desktop wants.
constexpr int DesignSize = 32;
constexpr int TrayImageSize = 32;

QImage DrawBoxWithArrow(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(qreal(size) / DesignSize, qreal(size) / DesignSize);

    const QColor outline(92, 56, 22);
    const QColor front(196, 140, 78);
    const QColor frontShade(170, 116, 58);
    const QColor side(150, 100, 48);
    const QColor inside(96, 62, 30);
    const QColor flap(214, 164, 102);
    const QColor tape(232, 206, 150);

    // The box in a slight three-quarter view: front face, right side, open top.
    const QPolygonF frontFace({{4.5, 14.5}, {21.5, 14.5}, {21.5, 29.5}, {4.5, 29.5}});
    const QPolygonF sideFace({{21.5, 14.5}, {28.5, 11.5}, {28.5, 26.0}, {21.5, 29.5}});
    const QPolygonF opening({{4.5, 14.5}, {11.5, 11.5}, {28.5, 11.5}, {21.5, 14.5}});
    const QPolygonF leftFlap({{4.5, 14.5}, {11.5, 11.5}, {7.0, 7.5}, {1.0, 10.5}});
    const QPolygonF rightFlap({{28.5, 11.5}, {21.5, 14.5}, {26.0, 17.5}, {31.0, 14.0}});

    p.setPen(QPen(outline, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(inside);
    p.drawPolygon(opening);
    p.setBrush(flap);
    p.drawPolygon(leftFlap);

    QLinearGradient frontGradient(4.5, 14.5, 4.5, 29.5);
    frontGradient.setColorAt(0.0, front);
    frontGradient.setColorAt(1.0, frontShade);
    p.setBrush(frontGradient);
    p.drawPolygon(frontFace);
    p.setBrush(side);
    p.drawPolygon(sideFace);
    p.setBrush(flap.darker(110));
    p.drawPolygon(rightFlap);

    // Packing tape down the middle of the front.
    p.setPen(Qt::NoPen);
    p.setBrush(tape);
    p.drawRect(QRectF(11.0, 15.0, 4.0, 14.0));
    p.setPen(QPen(frontShade.darker(115), 0.8));
    p.drawLine(QPointF(11.0, 15.0), QPointF(11.0, 29.0));
    p.drawLine(QPointF(15.0, 15.0), QPointF(15.0, 29.0));

    // The green arrow, pointing down into the opening.
    QPainterPath arrow;
    arrow.moveTo(13.0, 0.5);
    arrow.lineTo(19.0, 0.5);
    arrow.lineTo(19.0, 8.0);
    arrow.lineTo(23.5, 8.0);
    arrow.lineTo(16.0, 16.5);
    arrow.lineTo(8.5, 8.0);
    arrow.lineTo(13.0, 8.0);
    arrow.closeSubpath();
    QLinearGradient arrowGradient(8.5, 0.0, 23.5, 0.0);
    arrowGradient.setColorAt(0.0, QColor(104, 214, 84));
    arrowGradient.setColorAt(1.0, QColor(30, 150, 40));
    p.setPen(QPen(QColor(18, 96, 24), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(arrowGradient);
    p.drawPath(arrow);
    p.end();
    return image;
}

// Every pixel through `change`, alpha kept.
template <class F>
QImage Recoloured(const QImage &source, F change)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const QColor changed = change(QColor::fromRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)));
            line[x] = qRgba(changed.red(), changed.green(), changed.blue(), qAlpha(pixel));
        }
    }
    return image;
}

} // namespace

QImage ApplicationIconImage(int size)
{
    return DrawBoxWithArrow(size);
}

QIcon ApplicationIcon()
{
    QIcon icon;
    for (const int size : ApplicationIconSizes)
        icon.addPixmap(QPixmap::fromImage(ApplicationIconImage(size)));
    return icon;
}

QList<QPixmap> TrayImagePixmaps()
{
    // Drawn at 32 x 32 in device pixels: the tray scales the icon itself, and a fixed size keeps
    // the three frames pixel-identical apart from their colours.
    const QImage picture = DrawBoxWithArrow(TrayImageSize);
    // The greyed frame: no colour, pulled halfway towards white, as a disabled icon looks.
    const QImage greyed = Recoloured(picture, [](const QColor &c) {
        const int grey = qGray(c.rgb());
        const int light = grey + (255 - grey) / 2;
        return QColor(light, light, light);
    });
    const QImage darker = Recoloured(picture, [](const QColor &c) { return c.darker(170); });
    return {QPixmap::fromImage(picture), QPixmap::fromImage(greyed), QPixmap::fromImage(darker)};
}

QList<QIcon> TrayImages()
{
    QList<QIcon> icons;
    for (const QPixmap &pixmap : TrayImagePixmaps())
        icons.append(QIcon(pixmap));
    return icons;
}
