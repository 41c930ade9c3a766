/*
 * Manages the three growable text buffers of a QueryParam. Each buffer starts as an empty checked
 * block of kTextSize bytes and is noted in the memory trace. Assign replaces a buffer's text and
 * moves it to a larger block when the text does not fit.
 */
#include "store/queryparam.h"

#include <cstring>

namespace {

char* NewText(std::size_t size, const char* note) {
    auto* text = static_cast<char*>(CheckedAlloc(size));
    if (text != nullptr) {
        text[0] = '\0';
        MemTraceNote(note, text);
    }
    return text;
}

}  // namespace

QueryParam::QueryParam(const char* databaseName) : database(databaseName) {
    tab_name = NewText(kTextSize, "new pPara->tab_name");
    where_def = NewText(kTextSize, "new pPara->where_def");
    insert_val = NewText(kTextSize, "new pPara->insert_val");
    // A failed allocation leaves capacity 0, so the next Set call allocates afresh, starting from
    // kTextSize.
    tabCapacity_ = tab_name != nullptr ? kTextSize : 0;
    whereCapacity_ = where_def != nullptr ? kTextSize : 0;
    insertCapacity_ = insert_val != nullptr ? kTextSize : 0;
}

QueryParam::~QueryParam() {
    CheckedFree(tab_name);
    CheckedFree(where_def);
    CheckedFree(insert_val);
}

bool QueryParam::Assign(char*& buffer, std::size_t& capacity, std::string_view text, const char* note) {
    if (text.size() + 1 > capacity) {
        std::size_t size = capacity > 0 ? capacity : kTextSize;
        while (size < text.size() + 1) size *= 2;
        char* bigger = NewText(size, note);
        // The old block is freed only after the new one exists, so on failure the buffer and its
        // text stay as they were.
        if (bigger == nullptr) return false;
        CheckedFree(buffer);
        buffer = bigger;
        capacity = size;
    }
    memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return true;
}

bool QueryParam::SetTabName(std::string_view text) {
    return Assign(tab_name, tabCapacity_, text, "new pPara->tab_name");
}

bool QueryParam::SetWhereDef(std::string_view text) {
    return Assign(where_def, whereCapacity_, text, "new pPara->where_def");
}

bool QueryParam::SetInsertVal(std::string_view text) {
    return Assign(insert_val, insertCapacity_, text, "new pPara->insert_val");
}
