#include "maint/restoredatabase.h"

#include "common/startuphelpers.h"
#include "common/trace.h"
#include "store/cdbconnection.h"
#include "store/database_param.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace {

// The dump tool's first line when its own dump asks the client to refuse the client's commands.
constexpr const char* kSandboxLine = "/*M!999999\\- enable the sandbox mode */";

// Commands the client obeys when they open a line. A dump holds none of them but "delimiter",
// which it writes around triggers; "quit" or "source" would end or widen a load that then looks
// complete.
const char* const kClientCommands[] = {"?",       "clear",  "connect", "edit",    "ego",      "exit",
                                       "go",      "help",   "nopager", "notee",   "nowarning", "pager",
                                       "print",   "prompt", "quit",    "rehash",  "source",   "status",
                                       "system",  "tee",    "use",     "charset", "warnings"};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The first word of a line, as the client reads a command name.
std::string FirstWord(const std::string& line) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    auto end = line.find_first_of(" \t;\r", first);
    if (end == std::string::npos) end = line.size();
    return Lower(line.substr(first, end - first));
}

// Follows quotes and comments across the file the way the client does, so that a backslash is
// seen as a command of the client only where the client would take it as one.
class ClientCommandScanner {
public:
    // Empty when the line holds nothing the client would run itself.
    std::string Line(const std::string& line) {
        if (quote_ == 0 && !inComment_) {
            const std::string word = FirstWord(line);
            for (const char* command : kClientCommands)
                if (word == command) return "a command of the client: " + word;
        }
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            const char next = i + 1 < line.size() ? line[i + 1] : '\0';
            if (quote_ != 0) {
                if (c == '\\' && quote_ != '`') {
                    ++i;
                } else if (c == quote_) {
                    quote_ = 0;
                }
            } else if (inComment_) {
                if (c == '*' && next == '/') {
                    inComment_ = false;
                    ++i;
                } else if (c == '\\') {
                    return "a backslash command of the client in a comment";
                }
            } else if (c == '\'' || c == '"' || c == '`') {
                quote_ = c;
            } else if (c == '/' && next == '*') {
                inComment_ = true;
                ++i;
            } else if (c == '#' || (c == '-' && next == '-' && (i + 2 >= line.size() || line[i + 2] == ' ' ||
                                                                 line[i + 2] == '\t' || line[i + 2] == '\r'))) {
                break;
            } else if (c == '\\') {
                return std::string("a backslash command of the client: \\") + next;
            }
        }
        return {};
    }

private:
    char quote_ = 0;
    bool inComment_ = false;
};

bool SafeSchemaName(const std::string& name) {
    return !name.empty() && name.size() <= 48 &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

std::string Quoted(const std::string& schema, const std::string& table) {
    auto quote = [](const std::string& name) {
        std::string out = "`";
        for (char c : name) out += c == '`' ? std::string("``") : std::string(1, c);
        return out + "`";
    };
    return quote(schema) + "." + quote(table);
}

// The restore's own statements (scratch schema, swap) on a connection of the request's values.
class RestoreConnection {
public:
    explicit RestoreConnection(const CMySqlOptionFile::Values& values) {
        database_param param = ClientConnectionParam(values, std::string());
        // The swap may wait for the counter's statements to let go of the tables.
        param.read_timeout = 600;
        param.write_timeout = 600;
        open_ = conn_.Open(param);
    }
    bool Open() const { return open_; }
    bool Run(const std::string& sql) {
        if (conn_.Run(sql)) return true;
        error_ = conn_.ErrorText();
        return false;
    }
    bool Tables(const std::string& schema, std::vector<std::string>* tables) {
        std::vector<std::vector<std::string>> rows;
        if (!conn_.RunBound("select table_name from information_schema.tables where table_schema=? and "
                            "table_type='BASE TABLE' order by table_name",
                            {schema}, rows)) {
            error_ = conn_.ErrorText();
            return false;
        }
        tables->clear();
        for (const auto& row : rows) tables->push_back(row.at(0));
        return true;
    }
    const std::string& Error() const { return error_.empty() ? conn_.ErrorText() : error_; }

private:
    CDbConnection conn_;
    bool open_ = false;
    std::string error_;
};

RestoreOutcome Outcome(RestoreOutcome::Result result, std::string reason) {
    RestoreOutcome outcome;
    outcome.result = result;
    outcome.reason = std::move(reason);
    return outcome;
}

// Loads the file into the scratch schema with the client; empty on success, else why not.
std::string LoadIntoScratch(const RestoreRequest& request, const std::string& scratch) {
    CMySqlOptionFile options;
    if (!options.Create(request.connection)) return "cannot write the client option file";
    int status = -1;
    // --sandbox: the client refuses its own commands (shell, files, pager) should any get past
    // the check of the file; the first one ends the load with an error.
    if (!RunAndWait(request.mysqlTool, {options.Argument(), "--sandbox", "--batch", "-D", scratch}, &status,
                    request.file))
        return "cannot start " + request.mysqlTool;
    // The client stops at the first statement that fails and exits non-zero.
    if (status != 0) return request.mysqlTool + " exited with " + std::to_string(status);
    return {};
}

}  // namespace

database_param ClientConnectionParam(const CMySqlOptionFile::Values& values, const std::string& schema) {
    database_param param;
    SetDbParamText(param.host, values.host);
    SetDbParamText(param.user, values.user);
    SetDbParamText(param.password, values.password);
    SetDbParamText(param.unix_socket, values.socket);
    SetDbParamText(param.database, schema);
    if (values.port > 0) param.port = static_cast<std::uint32_t>(values.port);
    return param;
}

std::string RestoreOutcome::FailureText() const {
    switch (result) {
    case Result::Restored:
        return {};
    case Result::NotABackup:
        return "恢复数据库失败!\n所选文件不是完整的数据库备份文件,现有数据没有任何改动。";
    case Result::Failed:
        break;
    }
    return "恢复数据库失败!\n现有数据没有任何改动。";
}

std::string CheckBackupFile(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "not a regular file: " + path;
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read " + path;
    std::string line;
    std::string lastText;
    bool header = false;
    long number = 0;
    ClientCommandScanner scanner;
    while (std::getline(in, line)) {
        ++number;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (number == 1 && line == kSandboxLine) continue;
        if (!header) {
            // The header is the first thing in the file, before any statement.
            if (!StartsWith(line, "-- MariaDB dump") && !StartsWith(line, "-- MySQL dump"))
                return "no dump header at the top of the file";
            header = true;
            continue;
        }
        const std::string found = scanner.Line(line);
        if (!found.empty()) return found + " (line " + std::to_string(number) + ")";
        if (line.find_first_not_of(" \t") != std::string::npos) lastText = line;
    }
    if (in.bad()) return "cannot read " + path;
    if (!header) return "no dump header at the top of the file";
    if (!StartsWith(lastText, "-- Dump completed")) return "the dump does not end with its completion line";
    return {};
}

RestoreOutcome RestoreDatabase(const RestoreRequest& request) {
    TraceMsg(1, "Begin RestoreDatabase");
    using Result = RestoreOutcome::Result;
    RestoreOutcome outcome;
    const std::string scratch = request.schema + "__restore";
    const std::string replaced = request.schema + "__replaced";
    RestoreConnection db(request.connection);
    std::vector<std::string> tables;
    std::vector<std::string> current;
    if (std::string bad = CheckBackupFile(request.file); !bad.empty()) {
        outcome = Outcome(Result::NotABackup, bad);
    } else if (!SafeSchemaName(request.schema)) {
        outcome = Outcome(Result::Failed, "not a schema name: " + request.schema);
    } else if (!db.Open()) {
        outcome = Outcome(Result::Failed, "cannot connect: " + db.Error());
    } else if (!db.Run("drop database if exists `" + scratch + "`") ||
               !db.Run("drop database if exists `" + replaced + "`") ||
               !db.Run("create database `" + scratch + "` character set utf8mb4") ||
               !db.Run("create database `" + replaced + "` character set utf8mb4")) {
        outcome = Outcome(Result::Failed, "cannot make the scratch schemas: " + db.Error());
    } else if (std::string failed = LoadIntoScratch(request, scratch); !failed.empty()) {
        outcome = Outcome(Result::Failed, failed);
    } else if (!db.Tables(scratch, &tables) || !db.Tables(request.schema, &current)) {
        outcome = Outcome(Result::Failed, "cannot list the tables: " + db.Error());
    } else if (tables.empty()) {
        outcome = Outcome(Result::NotABackup, "the file holds no table");
    } else {
        // One statement moves every table out and its restored namesake in: the server does all
        // of it or none.
        std::string swap = "rename table ";
        for (const std::string& table : tables) {
            if (std::find(current.begin(), current.end(), table) != current.end())
                swap += Quoted(request.schema, table) + " to " + Quoted(replaced, table) + ", ";
            swap += Quoted(scratch, table) + " to " + Quoted(request.schema, table) + ", ";
        }
        swap.resize(swap.size() - 2);
        outcome = db.Run(swap) ? Outcome(Result::Restored, {})
                               : Outcome(Result::Failed, "the swap failed: " + db.Error());
    }
    if (db.Open()) {
        // Whatever the outcome, the scratch copies go; the old tables are no longer wanted once
        // the new ones are in place, and still in place when the swap failed.
        db.Run("drop database if exists `" + scratch + "`");
        db.Run("drop database if exists `" + replaced + "`");
    }
    if (!outcome.Restored()) TraceAlways("RestoreDatabase %s", outcome.reason.c_str());
    TraceMsg(1, "End   RestoreDatabase");
    return outcome;
}
