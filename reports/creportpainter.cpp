#include "reports/creportpainter.h"

#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

void CReportPainter::PaintPage(QPainter& painter, const ReportPage& page) {
    for (const ReportItem& item : page.items) {
        if (item.kind == ReportItem::Kind::kLine) {
            painter.setPen(QPen(Qt::black, 1));
            painter.drawLine(item.rect.topLeft(), item.rect.topRight());
            continue;
        }
        QFont font = painter.font();
        // One family for Chinese texts and digits alike, so that captions and values stand on
        // the same line.
        font.setFamilies({item.family.isEmpty() ? QString("Noto Sans CJK SC") : item.family, "Noto Sans CJK SC"});
        font.setPixelSize(item.fontPx);
        font.setBold(item.bold);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // Labels grow to the right as an auto-sized label does; nothing is cut.
        painter.drawText(item.rect, item.align | Qt::AlignTop | Qt::TextDontClip, item.text);
    }
}

std::vector<QPicture> CReportPainter::Record(const ReportDocument& document) {
    std::vector<QPicture> pictures;
    pictures.reserve(document.pages.size());
    for (const ReportPage& page : document.pages) {
        QPicture picture;
        // The picture's frame is the whole page, also where the page is mostly empty.
        picture.setBoundingRect(QRect(QPoint(0, 0), document.pageSize));
        QPainter painter(&picture);
        PaintPage(painter, page);
        painter.end();
        pictures.push_back(picture);
    }
    return pictures;
}

bool CReportPainter::Print(QPagedPaintDevice& device, const std::vector<QPicture>& pages, QSize pageSize) {
    if (pageSize.isEmpty()) return false;
    QPainter painter;
    if (!painter.begin(&device)) return false;
    for (std::size_t n = 0; n < pages.size(); ++n) {
        if (n > 0 && !device.newPage()) {
            painter.end();
            return false;
        }
        PaintScaled(painter, device, pages[n], pageSize);
    }
    return painter.end();
}

void CReportPainter::PaintScaled(QPainter& painter, const QPaintDevice& device, const QPicture& page,
                                 QSize pageSize) {
    if (pageSize.isEmpty()) return;
    const double scale = std::min(static_cast<double>(device.width()) / pageSize.width(),
                                  static_cast<double>(device.height()) / pageSize.height());
    // A picture played back scales itself from its own resolution to the device's; only the
    // rest of the way is scaled here.
    const double ownX = static_cast<double>(device.logicalDpiX()) / page.logicalDpiX();
    const double ownY = static_cast<double>(device.logicalDpiY()) / page.logicalDpiY();
    painter.save();
    painter.scale(scale / ownX, scale / ownY);
    painter.drawPicture(0, 0, page);
    painter.restore();
}
