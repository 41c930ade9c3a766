#pragma once

#include <string>

class CDBOper;

// The error box of a log row the database refused.
inline constexpr const char* kLogNotWritten = "写日志失败!";

// Writes one operation-log row (tbl_sys_log) stamped with the local time: who (operator id),
// which operation (a code of tbl_param_code, "CZ001" ...) and a free text, each stored exactly as
// given. 1 when the row was written; 0 when the database refused it, after the error box
// kLogNotWritten.
int WriteLogToTable(CDBOper& db, const std::string& operId, const std::string& operType,
                    const std::string& memo);

// The same row without the error box, for a core that reports its failures to the window that
// called it: true when the row was written.
bool WriteLogRow(CDBOper& db, const std::string& operId, const std::string& operType,
                 const std::string& memo);
