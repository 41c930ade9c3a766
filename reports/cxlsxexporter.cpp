#include "reports/cxlsxexporter.h"

#include <xlsxwriter.h>

#include <cstdio>

namespace {

// Excel's colour index 5 of the default palette.
constexpr lxw_color_t kBlue = 0x0000FF;
// The built-in number format "@": the cell holds text.
constexpr uint8_t kTextFormat = 49;

std::string Cause(lxw_error error) {
    return lxw_strerror(error);
}

}  // namespace

ExportResult CXlsxExporter::Export(const std::string& fileName, const ExportGrid& grid,
                                   const ExportProgress& progress) {
    // Rows go to the file as they are written instead of being held until the end.
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(fileName.c_str(), &options);
    if (workbook == nullptr) return {false, "cannot create the workbook"};
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format* header = workbook_add_format(workbook);
    lxw_format* text = workbook_add_format(workbook);
    if (sheet == nullptr || header == nullptr || text == nullptr) {
        workbook_close(workbook);
        std::remove(fileName.c_str());
        return {false, "cannot create the workbook"};
    }
    format_set_num_format_index(header, kTextFormat);
    format_set_bold(header);
    format_set_font_size(header, 12);
    format_set_font_color(header, kBlue);
    format_set_num_format_index(text, kTextFormat);

    lxw_error failed = LXW_NO_ERROR;
    for (std::size_t c = 0; c < grid.headers.size() && failed == LXW_NO_ERROR; ++c) {
        failed = worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), grid.headers[c].c_str(), header);
    }
    const std::size_t total = grid.rows.size();
    for (std::size_t r = 0; r < total && failed == LXW_NO_ERROR; ++r) {
        const std::vector<std::string>& row = grid.rows[r];
        for (std::size_t c = 0; c < row.size() && failed == LXW_NO_ERROR; ++c) {
            // An empty cell would be left out of the sheet; it stays a blank text cell.
            failed = row[c].empty() ? worksheet_write_blank(sheet, static_cast<lxw_row_t>(r + 1),
                                                            static_cast<lxw_col_t>(c), text)
                                    : worksheet_write_string(sheet, static_cast<lxw_row_t>(r + 1),
                                                             static_cast<lxw_col_t>(c), row[c].c_str(), text);
        }
        if (progress && (r + 1) % 4096 == 0) progress(r + 1, total);
    }
    // The file itself is made only here, so its creation, writes and close all show in this result.
    const lxw_error closed = workbook_close(workbook);
    if (failed != LXW_NO_ERROR || closed != LXW_NO_ERROR) {
        std::remove(fileName.c_str());
        return {false, Cause(failed != LXW_NO_ERROR ? failed : closed)};
    }
    if (progress) progress(total, total);
    return {true, {}};
}
