/*
 * Builds report items in report pixels. Texts get a fixed 200-pixel box that is its font size plus
 * 4 high, and lines are one pixel high; both are offset by the band origin. AddRows fills the head
 * page and then as many further pages as the rows need, pushing each page into the document when
 * it is full and the last one at the end.
 */
#include "reports/reportlayout.h"

#include <algorithm>

namespace reportlayout {

namespace {

constexpr int kLabelWidth = 200;

ReportItem Text(const QString& name, const QString& text, int x, int y, int fontPx, bool bold) {
    ReportItem item;
    item.kind = ReportItem::Kind::kText;
    // The box is fontPx + 4 high, so a 13-pixel label gets a box 17 pixels high.
    item.rect = QRect(x, y, kLabelWidth, fontPx + 4);
    item.text = text;
    item.fontPx = fontPx;
    item.bold = bold;
    item.name = name;
    return item;
}

}  // namespace

ReportItem BandLabel(const char* name, const QString& text, int left, int top, int fontPx, bool bold) {
    return Text(QString::fromUtf8(name), text, kBandLeft + left, kBandTop + top, fontPx, bold);
}

ReportItem BandLine(const char* name, int left, int top, int width) {
    ReportItem item;
    item.kind = ReportItem::Kind::kLine;
    item.rect = QRect(kBandLeft + left, kBandTop + top, width, 1);
    item.name = QString::fromUtf8(name);
    return item;
}

void AddRows(ReportDocument& document, ReportPage head, const std::vector<Heading>& headings,
             const std::vector<std::vector<QString>>& rows) {
    // Without headings, nothing is added, not even the head page.
    if (headings.empty()) return;
    const int firstTop = headings.front().top;
    const int limit = document.pageSize.height() - kBottomMargin;
    ReportPage page = std::move(head);
    // Where the headings stand on the current page (their top as printed).
    int headingsTop = kBandTop + firstTop;
    for (const Heading& heading : headings) {
        page.items.push_back(BandLabel(heading.name, heading.caption, heading.left, heading.top));
    }
    int y = headingsTop + kFirstRowBelowHeadings;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // A page breaks when the next row's bottom would pass the limit; on A4 the limit is 1123 −
        // 38 = 1085.
        if (y + kRowStep > limit) {
            document.pages.push_back(std::move(page));
            page = ReportPage();
            headingsTop = kBandTop;
            // Further pages shift every heading up by the first heading's top, so the first
            // heading stands at the band top.
            for (const Heading& heading : headings) {
                ReportItem item =
                    BandLabel(heading.name, heading.caption, heading.left, heading.top - firstTop);
                page.items.push_back(item);
            }
            y = headingsTop + kFirstRowBelowHeadings;
        }
        // Cells beyond the headings are dropped, and a short row leaves its remaining columns
        // blank.
        const std::size_t columns = std::min(headings.size(), rows[r].size());
        for (std::size_t c = 0; c < columns; ++c) {
            page.items.push_back(Text(QString("row%1.%2").arg(r + 1).arg(c + 1), rows[r][c],
                                      kBandLeft + headings[c].left + kRowIndent, y, kLabelPx, false));
        }
        y += kRowStep;
    }
    // The last page, or the head page alone when there are no rows, is always added.
    document.pages.push_back(std::move(page));
}

}  // namespace reportlayout
