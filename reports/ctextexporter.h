#pragma once

#include "reports/exportgrid.h"

#include <string>

// Writes a grid as tab-separated text: the header line, then one line per row; every cell is
// followed by a TAB and every line ends in CR LF. Texts are written as UTF-8. An existing file is
// replaced only once the whole new one is written.
class CTextExporter {
public:
    static ExportResult Export(const std::string& fileName, const ExportGrid& grid,
                               const ExportProgress& progress = nullptr);
};
