#pragma once

#include <optional>
#include <string>

// Which file an export writes and in which form, from the name typed and the file type last
// chosen in the save dialog.
class COutputRule {
public:
    enum class Kind { kText, kWorkbook };
    struct Choice {
        std::string fileName;
        Kind kind = Kind::kText;
    };
    // The save dialog's filters, in this order; kWorkbookFilter is index 2.
    static constexpr const char* kFilters = "Text files(*.txt);;Excel files(*.xlsx);;All files(*)";
    static constexpr int kWorkbookFilter = 2;
    // A workbook holds at most this many rows, its header included.
    static constexpr std::size_t kMaxWorkbookRows = 65535;

    // The name is trimmed. A name ending in ".txt" is text; one ending in ".xlsx" or ".xls" is a
    // workbook, ".xls" becoming ".xlsx" (that is what is written); any other name gets the
    // extension of the chosen filter (".xlsx" for filter kWorkbookFilter, else ".txt"). Nothing,
    // with message set to what the user is told (and error true for an error box), for an empty
    // name or one whose folder does not exist.
    static std::optional<Choice> Decide(const std::string& typed, int filterIndex, std::string* message,
                                        bool* error);
};
