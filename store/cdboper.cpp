/*
 * Runs the windows' database work over one CDbConnection. The constructor copies the connection
 * values into its own strings and connects at once; if that fails it asks the service starter to
 * start the server and tries once more. Query keeps one result set in result_, and each Query
 * frees the previous one. NumRows and FieldValue read that kept result. Execute, ExecuteInsert and
 * QueryBound leave it alone. The parameter-code helpers fill a plain list with one Query and then
 * search that list in order.
 */
#include "store/cdboper.h"

#include "common/messages.h"
#include "common/startuphelpers.h"
#include "common/trace.h"
#include "store/readdbconfig.h"
#include "store/sqltext.h"

#include <mysqld_error.h>

#include <cctype>

namespace {

constexpr const char* kConnectFailed =
    "数据库连接失败,请检查数据库是否正常启动!\n如果数据库被破坏,请用K4200安装目录下\n工具deskset.exe进行恢复";

// tolower is given the byte as unsigned char, because a negative char value (any byte above 0x7F
// in a UTF-8 name) is not a valid argument to it.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

database_param FromSettings() {
    database_param param;
    ReadDbConfig(&param);
    return param;
}

}  // namespace

CDBOper::CDBOper() : CDBOper(FromSettings()) {}

CDBOper::CDBOper(const database_param& param, ServiceStarter starter)
    : database_(param.database),
      user_(param.user),
      password_(param.password),
      host_(param.host),
      unix_socket_(param.unix_socket),
      client_flag_(static_cast<int>(param.client_flag)),
      port_(static_cast<int>(param.port)),
      starter_(starter ? std::move(starter) : ServiceStarter(StartDatabaseService)) {
    // Connects while constructing, so Connected() is already settled when the constructor returns.
    Connect();
}

CDBOper::~CDBOper() {
    FreeResult();
}

// Rebuilds a database_param from the copied strings, so that Connect can pass the same values to
// every Open.
database_param CDBOper::Param() const {
    database_param param;
    SetDbParamText(param.database, database_);
    SetDbParamText(param.user, user_);
    SetDbParamText(param.password, password_);
    SetDbParamText(param.host, host_);
    SetDbParamText(param.unix_socket, unix_socket_);
    param.client_flag = static_cast<std::uint32_t>(client_flag_);
    param.port = static_cast<std::uint32_t>(port_);
    return param;
}

void CDBOper::Connect() {
    TraceMsg(1, "Begin CDBOper::Connect");
    const database_param param = Param();
    // Open keeps the values even when it fails, so later statements can still reopen the
    // connection after this attempt.
    connected_ = conn_.Open(param);
    if (!connected_) {
        std::string message;
        // The starter returns 0 when the server cannot be started. Its message is then shown and
        // Open is not tried again.
        if (starter_(&message) == 0) {
            ShowError(message);
        } else {
            connected_ = conn_.Open(param);
            if (!connected_) ShowError(kConnectFailed);
        }
    }
    TraceMsg(1, "End   CDBOper::Connect");
}

// The result belongs to this object, so it must be freed here before it is replaced or when the
// object is destroyed.
void CDBOper::FreeResult() {
    if (result_ != nullptr) mysql_free_result(result_);
    result_ = nullptr;
}

int CDBOper::Query(const std::string& statement) {
    // Frees first, so a failed Query leaves no stale rows behind: NumRows is then 0 and FieldValue
    // returns empty.
    FreeResult();
    if (conn_.Run(statement, &result_)) return 1;
    LogMsg("%s:%s", SqlStatementHead(statement).c_str(), conn_.ErrorText().c_str());
    return 0;
}

int CDBOper::QueryBound(const std::string& statement, const std::vector<std::string>& params,
                        std::vector<std::vector<std::string>>& rows) {
    if (conn_.RunBound(statement, params, rows)) return 1;
    LogMsg("%s:%s", SqlStatementHead(statement).c_str(), conn_.ErrorText().c_str());
    return 0;
}

int CDBOper::Execute(const std::string& statement) {
    if (conn_.Run(statement)) return 1;
    LogMsg("%s:%s", SqlStatementHead(statement).c_str(), conn_.ErrorText().c_str());
    return 0;
}

// A duplicate key is an expected outcome rather than a failure, so it returns 2 without writing a
// log row. It is detected by the error number, or by "Duplicate" in the error text.
int CDBOper::ExecuteInsert(const std::string& statement) {
    if (conn_.Run(statement)) return 1;
    const unsigned error = conn_.ErrorNumber();
    if (error == ER_DUP_ENTRY || error == ER_DUP_ENTRY_WITH_KEY_NAME ||
        conn_.ErrorText().find("Duplicate") != std::string::npos) {
        return 2;
    }
    LogMsg("%s:%s", SqlStatementHead(statement).c_str(), conn_.ErrorText().c_str());
    return 0;
}

int CDBOper::NumRows() {
    return result_ != nullptr ? static_cast<int>(mysql_num_rows(result_)) : 0;
}

std::string CDBOper::FieldValue(const std::string& name, int n) {
    // n counts from 1. For example, with 3 rows, n=3 reads the last row, while n=0 or n=4 returns
    // empty before any seek.
    if (result_ == nullptr || n < 1 || mysql_num_rows(result_) < static_cast<my_ulonglong>(n)) return {};
    const std::string wanted = Lower(name);
    // Rewinds the field cursor, because an earlier call may have left it partway through the
    // columns, and the scan below must start at column 0.
    mysql_field_seek(result_, 0);
    int column = -1;
    for (int i = 0; const MYSQL_FIELD* field = mysql_fetch_field(result_); ++i) {
        if (Lower(field->name) == wanted) {
            column = i;
            break;
        }
    }
    if (column < 0) return {};
    mysql_data_seek(result_, static_cast<my_ulonglong>(n - 1));
    MYSQL_ROW row = mysql_fetch_row(result_);
    if (row == nullptr || row[column] == nullptr) return {};
    // Uses the reported lengths so that a value containing NUL bytes is returned whole, not cut at
    // the first NUL.
    const unsigned long* lengths = mysql_fetch_lengths(result_);
    return lengths != nullptr ? std::string(row[column], lengths[column]) : std::string(row[column]);
}

// Each row calls FieldValue three times, and each call rescans the column names and seeks to that
// row. The cost grows with rows × columns.
int CDBOper::LoadParamCodes(const std::string& pattern, ParamCodeList& list) {
    list.clear();
    if (!Query("select Param_Code,Param_Name,Param_Value from tbl_param_code where param_code like " +
               pattern)) {
        return 0;
    }
    const int rows = NumRows();
    for (int i = 1; i <= rows; ++i) {
        list.push_back(
            {FieldValue("Param_Code", i), FieldValue("Param_Name", i), FieldValue("Param_Value", i)});
    }
    return rows;
}

// These lookups return the first match in list order, so duplicate names or codes resolve to the
// earliest row; a name or code with no match gives an empty string.
std::string CDBOper::ParamCodeByName(const std::string& name, const ParamCodeList& list) {
    for (const ParamCode& p : list) {
        if (p.name == name) return p.code;
    }
    return {};
}

std::string CDBOper::ParamValueByName(const std::string& name, const ParamCodeList& list) {
    for (const ParamCode& p : list) {
        if (p.name == name) return p.value;
    }
    return {};
}

std::string CDBOper::ParamNameByCode(const std::string& code, const ParamCodeList& list) {
    for (const ParamCode& p : list) {
        if (p.code == code) return p.name;
    }
    return {};
}
