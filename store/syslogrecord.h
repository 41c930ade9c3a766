#pragma once

#include <string>

// One row of the operation log as CDatabase::WriteSysLog writes it. The writer fills in
// date_time itself.
struct SysLogRecord {
    std::string oper_type;  // operation code, e.g. "CM007" (at most 10 characters)
    std::string date_time;  // "YYYY-MM-DD hh:mm:ss" local time of writing
    std::string user_id;    // operator id (at most 30 characters)
    std::string memo;
};
