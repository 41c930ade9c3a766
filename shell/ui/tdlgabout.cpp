/*
 * Builds the about dialog. At construction it paints a 420 by 240 picture in code, with the
 * program name, a subtitle and the version over five booths, and shows it in a label without
 * margins. The dialog is fixed to the layout's size hint, so it cannot be resized.
 */
#include "shell/ui/tdlgabout.h"

#include "common/startuphelpers.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The picture of the box: the program's name and version over a row of booth telephones.
QPixmap AboutPicture(const QString& version) {
    constexpr int kWidth = 420;
    constexpr int kHeight = 240;
    QPixmap picture(kWidth, kHeight);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(0x12, 0x4e, 0x78));
    sky.setColorAt(1, QColor(0x0b, 0x2e, 0x4a));
    // The gradient covers the whole picture first, so no pixel keeps the undefined contents of the
    // new pixmap.
    p.fillRect(picture.rect(), sky);
    // Five booths, one of them in a call.
    for (int i = 0; i < 5; ++i) {
        // Booths are 60 pixels wide on a 76-pixel step, leaving 16 between them. The fifth spans
        // 334 to 394 of the 420.
        const QRectF booth(30 + i * 76, 130, 60, 80);
        p.setPen(QPen(QColor(0xd8, 0xe6, 0xf0), 2));
        // Index 2 is the middle booth, filled green as the one in a call.
        p.setBrush(i == 2 ? QColor(0x3c, 0xb3, 0x71) : QColor(0x1d, 0x6a, 0x96));
        p.drawRoundedRect(booth, 6, 6);
        QPainterPath handset;
        handset.addRoundedRect(QRectF(booth.left() + 16, booth.top() + 22, 28, 10), 4, 4);
        p.fillPath(handset, QColor(0xf5, 0xf5, 0xf5));
        p.setPen(QPen(QColor(0xf5, 0xf5, 0xf5), 1));
        // A three by three keypad of 6-pixel keys on a 9-pixel step, drawn below the handset.
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) p.drawRect(QRectF(booth.left() + 17 + j * 9, booth.top() + 42 + k * 9, 6, 6));
    }
    p.setPen(Qt::white);
    QFont title = p.font();
    title.setPixelSize(30);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRectF(0, 24, kWidth, 44), Qt::AlignCenter, "K4200");
    // Each font is copied from the painter's current one, so bold would carry over; it is cleared
    // here, and the smallest font inherits that.
    QFont name = p.font();
    name.setPixelSize(20);
    name.setBold(false);
    p.setFont(name);
    p.drawText(QRectF(0, 64, kWidth, 30), Qt::AlignCenter, "IP超市营业系统");
    QFont small = p.font();
    small.setPixelSize(13);
    p.setFont(small);
    p.drawText(QRectF(0, 96, kWidth, 22), Qt::AlignCenter, "版本" + version);
    return picture;
}

}  // namespace

TdlgAbout::TdlgAbout(QWidget* parent) : QDialog(parent) {
    setObjectName("dlgAbout");
    setWindowTitle(kCaption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString version = QString::fromLatin1(kProgramVersion);
    // The version stays readable for whoever asks the box's label; the picture shows it too.
    lblVersion = new QLabel("版本" + version, this);
    lblVersion->setObjectName("lblVersion");
    // The label is never added to the layout, so hiding it keeps it from showing at the dialog's
    // corner over the picture.
    lblVersion->hide();
    imgXChinese = new QLabel(this);
    imgXChinese->setObjectName("imgXChinese");
    imgXChinese->setPixmap(AboutPicture(version));
    layout->addWidget(imgXChinese);
    setFixedSize(layout->sizeHint());
}
