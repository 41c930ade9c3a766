#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

// A laid-out report: what each page shows, in report pixels (96 to the inch, the page's top left
// corner at 0, 0), before it is painted on any device.
struct ReportItem {
    enum class Kind { kText, kLine };
    Kind kind = Kind::kText;
    QRect rect;  // a text's box (drawn from its top left), or a line from its top left to top right
    QString text;
    int fontPx = 12;  // font size in report pixels
    bool bold = false;
    QString family;  // empty: the painter's default family
    QString name;    // the label's name in the layout, for the eye and for tests
    // Where a text stands within its box; a left-aligned text may run past the box's right edge.
    Qt::Alignment align = Qt::AlignLeft;
};

struct ReportPage {
    std::vector<ReportItem> items;
};

struct ReportDocument {
    // A4 portrait at 96 pixels to the inch.
    static constexpr int kA4Width = 794;
    static constexpr int kA4Height = 1123;

    QSize pageSize{kA4Width, kA4Height};
    std::vector<ReportPage> pages;
};
