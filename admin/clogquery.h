#pragma once

#include <string>
#include <vector>

class CDBOper;

// Reads the operation log (tbl_sys_log) for the log window. Messages are shown here.
class CLogQuery {
public:
    struct Row {
        std::string userId;
        std::string dateTime;
        std::string memo;
        std::string typeName;  // the name of oper_type in tbl_param_code, empty when unknown
    };

    explicit CLogQuery(CDBOper& db) : db_(db) {}

    // Every operator id, in the order the database gives them.
    bool LoadOperators(std::vector<std::string>& ids);
    // The rows from the start of day start ("YYYY-MM-DD") up to the start of day end, in time
    // order; operatorId empty means every operator. false with a message when start is later
    // than end (nothing is read) or the database refused.
    bool Query(const std::string& start, const std::string& end, const std::string& operatorId,
               std::vector<Row>& rows);

private:
    CDBOper& db_;
};
