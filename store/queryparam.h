#pragma once

#include "common/cqx_debug.h"

#include <cstddef>
#include <string_view>

// The parts of one statement built by CDatabase: the database name it runs against, the table
// (or a table followed by a parenthesised column list), the condition and the values. Variables
// of this type are named pPara. The buffers are checked blocks of at least kTextSize bytes that
// grow to fit what is put in, so a long memo is never cut. The buffers are noted in the memory
// trace ("new pPara->tab_name", "new pPara->insert_val"); whoever creates a QueryParam with new
// notes "new pPara" and "delete pPara" around its life.
class QueryParam : public CQXChecked<QueryParam> {
public:
    static constexpr std::size_t kTextSize = 1024;

    explicit QueryParam(const char* databaseName);
    ~QueryParam();
    QueryParam(const QueryParam&) = delete;
    QueryParam& operator=(const QueryParam&) = delete;

    // Whether every buffer could be allocated.
    bool Ready() const { return tab_name != nullptr && where_def != nullptr && insert_val != nullptr; }

    // Replace a buffer's text; false when memory for it could not be had.
    bool SetTabName(std::string_view text);
    bool SetWhereDef(std::string_view text);
    bool SetInsertVal(std::string_view text);

    const char* database;  // the database name of a database_param
    char* tab_name = nullptr;
    char* where_def = nullptr;
    char* insert_val = nullptr;

private:
    static bool Assign(char*& buffer, std::size_t& capacity, std::string_view text, const char* note);

    std::size_t tabCapacity_ = 0;
    std::size_t whereCapacity_ = 0;
    std::size_t insertCapacity_ = 0;
};
