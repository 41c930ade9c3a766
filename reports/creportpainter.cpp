#include "creportpainter.h"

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
        if (!item.family.isEmpty()) font.setFamily(item.family);
        font.setPixelSize(item.fontPx);
        font.setBold(item.bold);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // Labels grow to the right as an auto-sized label does; nothing is cut.
        painter.drawText(item.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, item.text);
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
    const double scale = std::min(static_cast<double>(device.width()) / pageSize.width(),
                                  static_cast<double>(device.height()) / pageSize.height());
    for (std::size_t n = 0; n < pages.size(); ++n) {
        if (n > 0 && !device.newPage()) {
            painter.end();
            return false;
        }
        painter.save();
        painter.scale(scale, scale);
        painter.drawPicture(0, 0, pages[n]);
        painter.restore();
    }
    return painter.end();
}
