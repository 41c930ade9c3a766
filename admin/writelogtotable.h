#pragma once

#include <string>

class CDBOper;

// Writes one operation-log row (tbl_sys_log) stamped with the local time: who (operator id),
// which operation (a code of tbl_param_code, "CZ001" ...) and a free text, each stored exactly as
// given. 1 when the row was written; 0 when the database refused it, after the error box
// "写日志失败!".
int WriteLogToTable(CDBOper& db, const std::string& operId, const std::string& operType,
                    const std::string& memo);
