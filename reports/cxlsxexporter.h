#pragma once

#include "reports/exportgrid.h"

#include <string>

// Writes a grid as a workbook (.xlsx) of one sheet: the header in row 1 in bold 12-point blue, the
// rows below it; every cell is text, so numbers with leading zeros stay as typed.
class CXlsxExporter {
public:
    static ExportResult Export(const std::string& fileName, const ExportGrid& grid,
                               const ExportProgress& progress = nullptr);
};
