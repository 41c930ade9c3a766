#pragma once

#include "common/cqx_debug.h"
#include "store/cdbconnection.h"
#include "store/database_param.h"
#include "store/paramcode.h"

#include <mysql.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The windows' database object: one statement at a time, column values by name, and the
// parameter code cache. Used on the GUI thread only.
class CDBOper : public CQXChecked<CDBOper> {
public:
    // Makes sure the database server runs: 1 when it does, else 0 with the message to show.
    using ServiceStarter = std::function<int(std::string* message)>;

    // Reads the connection values from the settings store and connects (starting the database
    // service and trying once more when the first attempt fails).
    CDBOper();
    // The same with given values; starter null means the start-up helper's database service start.
    explicit CDBOper(const database_param& param, ServiceStarter starter = nullptr);
    ~CDBOper();

    CDBOper(const CDBOper&) = delete;
    CDBOper& operator=(const CDBOper&) = delete;

    bool Connected() const { return connected_; }

    // 1 with the result kept (replacing the previous one), 0 on error.
    int Query(const std::string& statement);
    // A reading statement with "?" placeholders, each bound to one text of params; the values
    // never become statement text. 1 with rows filled (a NULL as an empty text), 0 on error. The
    // kept result of Query is not touched.
    int QueryBound(const std::string& statement, const std::vector<std::string>& params,
                   std::vector<std::vector<std::string>>& rows);
    // 1 on success, 0 on error; no result is kept.
    int Execute(const std::string& statement);
    // 1 on success, 2 when the key exists already ("Duplicate"), 0 on any other error.
    int ExecuteInsert(const std::string& statement);
    // Rows of the kept result.
    int NumRows();
    // Rows the last successful Execute or ExecuteInsert changed; a change that must touch one
    // row checks this, so a key that matched none or several is a failure, not a success.
    unsigned long long AffectedRows() const { return conn_.AffectedRows(); }
    // The text of column name (any letter case) in row n, counting from 1, of the kept result;
    // empty when there is no result, no such row or no such column, or the value is NULL.
    std::string FieldValue(const std::string& name, int n);
    std::string ErrorText() const { return conn_.ErrorText(); }

    // The text escaped for use between single quotes.
    std::string Escape(std::string_view text) { return conn_.Escape(text); }

    // Parameter code cache. pattern is the SQL text after "like", quotes included (for example
    // "'TH%'"); it is program text, never outside input. Clears the list, fills it with the
    // matching rows and returns their number (0 on a failed query).
    int LoadParamCodes(const std::string& pattern, ParamCodeList& list);
    static std::string ParamCodeByName(const std::string& name, const ParamCodeList& list);
    static std::string ParamValueByName(const std::string& name, const ParamCodeList& list);
    static std::string ParamNameByCode(const std::string& code, const ParamCodeList& list);

    // For the transaction guard.
    CDbConnection& Connection() { return conn_; }

private:
    void Connect();
    database_param Param() const;
    void FreeResult();

    std::string database_;
    std::string user_;
    std::string password_;
    std::string host_;
    std::string unix_socket_;
    int client_flag_ = 0;
    int port_ = 0;
    bool connected_ = false;
    CDbConnection conn_;
    MYSQL_RES* result_ = nullptr;
    ServiceStarter starter_;
};
