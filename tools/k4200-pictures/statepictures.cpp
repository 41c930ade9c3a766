#include "tools/k4200-pictures/statepictures.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSize = 32;

const QColor kInk(0x20, 0x20, 0x28);
const QColor kGreyInk(0x8a, 0x8a, 0x8a);

QColor Background(int hook) {
    switch (hook) {
        case 1:
            return QColor(0xb8, 0xf0, 0xb0);  // off hook: green
        case 2:
            return QColor(0xff, 0xff, 0xff);  // idle: white
        case 3:
            return QColor(0xff, 0xd8, 0x90);  // fault: orange
        default:
            return QColor(0xc8, 0xc8, 0xc8);  // not installed: grey
    }
}

// The desk set: a trapezoid body with a round dial.
void DrawBase(QPainter& p, const QColor& ink, bool outlineOnly) {
    QPainterPath body;
    body.moveTo(8, 18);
    body.lineTo(24, 18);
    body.lineTo(28, 29);
    body.lineTo(4, 29);
    body.closeSubpath();
    p.setPen(QPen(ink, 1.5));
    p.setBrush(outlineOnly ? Qt::NoBrush : QBrush(ink));
    p.drawPath(body);
    p.setBrush(outlineOnly ? QBrush(Qt::NoBrush) : QBrush(Qt::white));
    p.drawEllipse(QPointF(12, 24), 3.2, 3.2);
}

// The handset: a bar with an ear and a mouth piece, centred on the origin, 26 wide.
void DrawHandset(QPainter& p, const QColor& ink, bool outlineOnly) {
    QPainterPath handset;
    handset.addRoundedRect(QRectF(-13, -3, 26, 4.5), 2, 2);
    handset.addRoundedRect(QRectF(-13, -1, 7, 6), 2, 2);
    handset.addRoundedRect(QRectF(6, -1, 7, 6), 2, 2);
    handset.setFillRule(Qt::WindingFill);
    // A light rim keeps a resting handset apart from the body below it.
    p.setPen(outlineOnly ? QPen(ink, 1.5) : QPen(QColor(0xf0, 0xf0, 0xf0), 1));
    p.setBrush(outlineOnly ? Qt::NoBrush : QBrush(ink));
    p.drawPath(handset.simplified());
}

void DrawSoundWaves(QPainter& p) {
    p.setPen(QPen(QColor(0x10, 0x80, 0x10), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(21, 3, 6, 8), -60 * 16, 120 * 16);
    p.drawArc(QRectF(20, 0, 10, 14), -60 * 16, 120 * 16);
}

void DrawWarningMark(QPainter& p) {
    QPainterPath triangle;
    triangle.moveTo(24, 1);
    triangle.lineTo(31, 13);
    triangle.lineTo(17, 13);
    triangle.closeSubpath();
    p.setPen(QPen(QColor(0x90, 0x10, 0x00), 1));
    p.setBrush(QColor(0xe0, 0x20, 0x10));
    p.drawPath(triangle);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(24, 5), QPointF(24, 9.5));
    p.drawPoint(QPointF(24, 11.5));
}

// A padlock badge in the lower right corner: closed red or open green.
void DrawLockBadge(QPainter& p, bool locked) {
    const QColor colour = locked ? QColor(0xd0, 0x10, 0x10) : QColor(0x10, 0x90, 0x20);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(19, 17, 13, 15), 3, 3);
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    if (locked) {
        p.drawArc(QRectF(22, 18.5, 7, 8), 0, 180 * 16);
        p.drawLine(QPointF(22, 22.5), QPointF(22, 25));
        p.drawLine(QPointF(29, 22.5), QPointF(29, 25));
    } else {
        // The shackle swung open, standing on its left leg only.
        p.drawArc(QRectF(17, 17.5, 7, 8), 0, 180 * 16);
        p.drawLine(QPointF(24, 21.5), QPointF(24, 25));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(20.5, 24, 10, 7), 1.5, 1.5);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(25.5, 27.3), 1.1, 1.1);
}

}  // namespace

std::vector<StatePicture> StatePictures() {
    std::vector<StatePicture> pictures;
    const char* hooks[] = {"OFFHOOK", "ONHOOK", "FAULT", "UNINSTALL"};
    for (bool locked : {false, true}) {
        for (int hook = 1; hook <= 4; ++hook) {
            pictures.push_back({QString("%1_%2.png").arg(locked ? "PORTLOCK" : "PORTUNLOCK", hooks[hook - 1]),
                                locked, hook});
        }
    }
    return pictures;
}

QImage DrawStatePicture(bool locked, int hook) {
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    p.setPen(Qt::NoPen);
    p.setBrush(Background(hook));
    p.drawRoundedRect(QRectF(0.5, 0.5, kSize - 1, kSize - 1), 4, 4);

    const bool installed = hook != 4;
    const QColor ink = installed ? kInk : kGreyInk;
    DrawBase(p, ink, !installed);
    p.save();
    switch (hook) {
        case 1:  // lifted off the cradle and tilted
            p.translate(12, 8);
            p.rotate(-28);
            break;
        case 3:  // not hung up: one end on the cradle, the other hanging off
            p.translate(15, 15);
            p.rotate(18);
            break;
        default:  // resting on the cradle
            p.translate(16, 13.5);
            break;
    }
    DrawHandset(p, ink, !installed);
    p.restore();
    if (hook == 1) DrawSoundWaves(p);
    if (hook == 3) DrawWarningMark(p);
    if (!installed) {
        // Struck through: there is no telephone on this port.
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(28, 28));
    }
    DrawLockBadge(p, locked);

    p.setBrush(Qt::NoBrush);
    if (locked) {
        p.setPen(QPen(QColor(0xd0, 0x10, 0x10), 2));
        p.drawRoundedRect(QRectF(1, 1, kSize - 2, kSize - 2), 4, 4);
    } else {
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
        p.drawRoundedRect(QRectF(0.5, 0.5, kSize - 1, kSize - 1), 4, 4);
    }
    return image;
}
