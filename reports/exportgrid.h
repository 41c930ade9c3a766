#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The texts of a grid as shown: its header and its rows, every row as wide as the header.
struct ExportGrid {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
};

// Called now and then during an export with the rows written so far and the rows in all. May be
// called on the exporting thread.
using ExportProgress = std::function<void(std::size_t done, std::size_t total)>;

// How an export went: ok, or the cause of the failure in words.
struct ExportResult {
    bool ok = false;
    std::string error;
};
