#pragma once

#include "reports/reportdocument.h"

#include <QPicture>

#include <vector>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

// Paints laid-out report pages. A report is first recorded page by page as pictures in report
// pixels; the same pictures go to the printer, to a PDF file or into a saved report file, so all
// of them show the very same pages.
class CReportPainter {
public:
    // One page in report pixels on a painter whose coordinates are report pixels.
    static void PaintPage(QPainter& painter, const ReportPage& page);
    // Every page of the document, recorded.
    static std::vector<QPicture> Record(const ReportDocument& document);
    // The pages on a paged device (printer, PDF writer), one page each, scaled from report
    // pixels to the device's page. false when the device could not be painted on.
    static bool Print(QPagedPaintDevice& device, const std::vector<QPicture>& pages, QSize pageSize);
    // One recorded page on a painter that paints on device, scaled from report pixels to fit the
    // device (whatever its resolution).
    static void PaintScaled(QPainter& painter, const QPaintDevice& device, const QPicture& page, QSize pageSize);
};
