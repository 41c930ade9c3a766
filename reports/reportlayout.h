#pragma once

#include "reports/reportdocument.h"

#include <QString>

#include <vector>

// The pieces the report forms are built from. Positions of labels are given as on the form: in
// pixels within the report's title band, which sits at kBandLeft, kBandTop on the page.
namespace reportlayout {

inline constexpr int kBandLeft = 38;
inline constexpr int kBandTop = 38;
// Pages keep this much paper free at their foot.
inline constexpr int kBottomMargin = 38;
inline constexpr int kLabelPx = 13;
inline constexpr int kTitlePx = 24;
// List rows are placed 20 pixels apart, each 20 pixels high.
inline constexpr int kRowStep = 20;
// The first list row sits this far below the headings' top: the form places row labels on the
// page itself at (heading top within the band) + 60 + 20, that is 42 pixels below the headings as
// the band shows them.
inline constexpr int kFirstRowBelowHeadings = 60 + kRowStep - kBandTop;
// A row label is placed 40 pixels right of its heading's left edge within the band, on the page:
// 2 pixels right of the heading as printed.
inline constexpr int kRowIndent = 40 - kBandLeft;

// A label at a band position.
ReportItem BandLabel(const char* name, const QString& text, int left, int top, int fontPx = kLabelPx,
                     bool bold = false);
// A horizontal line at a band position.
ReportItem BandLine(const char* name, int left, int top, int width);

struct Heading {
    const char* name;
    QString caption;
    int left;  // within the band
    int top;   // within the band
};

// Lays the list out below the form's head: the first page holds head (with the headings), the
// rows follow 20 pixels apart; a row that would reach into the page's foot starts a further page,
// which repeats the headings at its top and continues the rows below them. Every row has one
// text per heading. Row labels are named "row<row>.<column>", counting from 1.
void AddRows(ReportDocument& document, ReportPage head, const std::vector<Heading>& headings,
             const std::vector<std::vector<QString>>& rows);

}  // namespace reportlayout
