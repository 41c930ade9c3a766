#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/programpath.h"

// Start-up and program helpers: the database check at start, starting and watching programs,
// making sure the database server runs, and the update check.

// The version of this build, as stored in the settings store's "VerSion".
inline constexpr const char* kProgramVersion = "03.00.08";

// The parent of the program folder (programs live in "<root>/bin").
std::string InstanceRoot();

// Runs the table check and repair when the last run did not end in order ("DBLoginOn" is "1";
// missing stands for a database no run has used yet): mysqlcheck with --fast --repair on the
// schema, waiting for it, its notes into the daily log. Returns 1 when the check ran, 0 when it
// was not needed or could not run.
int CheckDatabaseAtStart();

// Starts program with args (argv[0] is the program) without a shell and waits for it. A program
// without "/" is searched on PATH. stdinFile, when not empty, is opened as its standard input.
// Returns 1 when it could be started (its exit status in *exitStatus when given, -1 when it was
// killed by a signal), else traces "error :%s,%s\n" with the path and the arguments and returns 0.
int RunAndWait(const std::string& program, const std::vector<std::string>& args, int* exitStatus = nullptr,
               const std::string& stdinFile = std::string());

// RunAndWait for a program whose report belongs in the daily log rather than on the terminal:
// each line it prints (output and errors) becomes a daily log line "<program name>: <line>".
int RunAndLog(const std::string& program, const std::vector<std::string>& args, int* exitStatus = nullptr);

// 1 when a running process (zombies not counted) has exactly this executable name: the file name
// of its executable, of its first argument, or its command name. Case-sensitive.
int IsProcessRunning(const std::string& exeName);

// Starts a program unless one with exeName already runs. With a service name the systemd unit
// "<serviceName>.service" is started instead of the program (waiting, up to 30 s, until the unit
// is active). Waits waitMs, then checks that the program runs. Returns 1 when it runs; else 0 with
// "程序%s不存在" (the program's folder is missing) or "启动%s进程失败" in *message.
int StartProgram(const std::string& exeName, const std::vector<std::string>& args,
                 const std::string& fullPath, const std::string& serviceName, std::string* message,
                 int waitMs = 1000);

// The binary path of the database server's systemd unit (the unit named by "DBService"): the
// program of its ExecStart. 1 on success, 0 when the manager or the unit cannot be opened.
int GetMySqlServicePath(std::string* path);

// The folder that holds the database server and its tools, from the server's unit ("/usr/sbin/"
// for "/usr/sbin/mariadbd"); empty when the unit cannot be queried.
std::string MySqlFolder();
// A database tool ("mysqlcheck", "mysqldump", "mysql"): the MySQL folder's copy when it has one,
// else the bare name, which RunAndWait looks up on PATH.
std::string MySqlTool(const std::string& name);

// Makes sure the database server runs: for the embedded instance (Unix_Socket inside the
// instance's "mysql/" folder) the program folder's "k4200-db start", else the systemd unit named
// by "DBService". Returns 1 when the server runs or was started, else 0 with the message to show
// in *message.
int StartDatabaseService(std::string* message);

// Reads "VerSion" and "NewVerSion" of the main key; a "VerSion" other than kProgramVersion is
// rewritten. 1 on success; 0 (both empty) when the key cannot be opened.
int ReadVersions(std::string* version, std::string* newVersion);

// The update check; 1 when the caller may stop polling. Asks through ShowConfirm before an
// upgrade; after the updater started it calls the close-main-window hook.
int CheckUpdate(int force, std::string* message);

// Called by CheckUpdate once the updater runs, to ask the main window to close. The default only
// traces. Returns the hook installed before.
std::function<void()> SetCloseMainWindowHook(std::function<void()> hook);

// Removes trailing blanks, CR and LF in place.
void TrimRightBlanks(char* text);
void TrimRightBlanks(std::string& text);

// "HH:MM:SS"; each field keeps its last two digits, so 100 hours show as "00".
std::string FormatDuration(long long seconds);

// A "YYYY-MM-DD hh:mm:ss" time plus seconds, in the same form (calendar arithmetic, no time
// zone). Empty when the text is not such a time.
std::string AddSeconds(const std::string& dateTime, long long seconds);
