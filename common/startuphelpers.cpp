/*
 * Helpers for the programs' start and update paths. They locate the instance root, spawn programs,
 * and either wait for them or reap them in the background. They can copy a program's output into
 * the log, start programs or systemd services and confirm they are running, and decide how to
 * start the database server. They also run mysqlcheck when the previous run left DBLoginOn at "1",
 * and check the stored versions before launching the updater. The only shared state is the
 * close-main-window hook, which SetCloseMainWindowHook installs and CheckUpdate calls after the
 * updater has started, both under g_hookMutex.
 */
#include "common/startuphelpers.h"

#include "common/cconfig.h"
#include "common/messages.h"
#include "common/mysqloptionfile.h"
#include "common/settings.h"
#include "common/trace.h"
#include "platform/cservicecontrol.h"
#include "platform/processes.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kFetchProgram = "K4200fetch";
constexpr const char* kUpdaterProgram = "K4200Update";
constexpr const char* kUpdateList = "update.ini";
constexpr const char* kDbLauncher = "k4200-db";
constexpr const char* kDefaultServerPath = "/usr/sbin/mariadbd";
// A service start waits for the service to come up, as starting it from the command line does.
constexpr int kServiceStartTimeoutMs = 30000;

// Guards only the hook; CheckUpdate copies the hook under this lock and calls the copy after
// releasing it, so a hook may itself call SetCloseMainWindowHook without deadlocking.
std::mutex g_hookMutex;
std::function<void()> g_closeMainWindow;  // guarded by g_hookMutex

// Meant for formats with one %s: the output is never longer than the format plus arg, so the
// buffer holds it, and snprintf would truncate rather than overrun anyway.
std::string Printf(const char* format, const std::string& arg) {
    std::vector<char> buffer(std::strlen(format) + arg.size() + 1);
    std::snprintf(buffer.data(), buffer.size(), format, arg.c_str());
    return buffer.data();
}

std::string JoinedArgs(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) {
        if (!text.empty()) text.push_back(' ');
        text += a;
    }
    return text;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "/usr/sbin/mariadbd" gives "/usr/sbin", "/x" gives "/", and a bare "prog" gives ".".
std::string FolderOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A file in folder whose name matches name case-insensitively (Windows-made names keep any case).
bool HasFileNamed(const std::string& folder, const std::string& name) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        // A matching name that is not a regular file, such as a folder named "update.ini", does
        // not end the scan; found is reset and later entries are still tried.
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            struct stat st;
            found = stat((folder + "/" + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
            if (found) break;
        }
    }
    closedir(dir);
    return found;
}

void DefaultCloseMainWindow() {
    TraceMsg(0, "CheckUpdate: updater started, no main window to close");
}

// The embedded instance keeps its socket inside "<instance root>/mysql/".
bool UsesEmbeddedServer(const std::string& unixSocket) {
    if (unixSocket.empty()) return false;
    std::error_code ec;
    // weakly_canonical resolves symbolic links and ".." in the part of the path that exists, so an
    // instance reached through a link still matches. Any filesystem error counts as not embedded.
    std::filesystem::path folder = std::filesystem::weakly_canonical(InstanceRoot() + "/mysql", ec);
    if (ec) return false;
    std::filesystem::path socket = std::filesystem::weakly_canonical(unixSocket, ec);
    if (ec) return false;
    // The trailing "/" keeps a sibling such as "<root>/mysql2/sock" from matching the
    // "<root>/mysql" prefix. A relative socket path is resolved against the current folder.
    std::string f = folder.string() + "/";
    return socket.string().compare(0, f.size(), f) == 0;
}

}  // namespace

// Returns the parent of the program folder: "/opt/k4200/bin" gives "/opt/k4200", "/bin" gives "/",
// and a folder without any slash gives "..".
std::string InstanceRoot() {
    std::string folder = ProgramFolder();
    if (folder == "/" || folder.empty()) return "/";
    std::string::size_type slash = folder.rfind('/');
    if (slash == std::string::npos) return "..";
    return slash == 0 ? "/" : folder.substr(0, slash);
}

int CheckDatabaseAtStart() {
    CConfig config;
    // Opens with write and create although it only reads, so a missing database key is created
    // here on the first start.
    if (settings::OpenFor(config, settings::Key::Db, true, true) != 1) {
        TraceAlways("写注册表失败");
        return 0;
    }
    std::string loginOn = settings::Read(config, settings::values::DBLoginOn);
    std::string schema = settings::Read(config, settings::values::DataBase);
    // Closes the key before running mysqlcheck, so the key stays open only for the two reads
    // above.
    config.Close();
    if (loginOn != "1") return 0;

    CMySqlOptionFile::Values values;
    // A failed password decode is only traced; the option file is still written with whatever
    // values were filled in.
    if (!CMySqlOptionFile::FromSettings(&values)) TraceAlways("解密口令错误");
    CMySqlOptionFile options;
    if (!options.Create(values)) {
        TraceAlways("error :%s,%s\n", "mysqlcheck", "cannot write the client option file");
        return 0;
    }
    // --fast checks only the tables that were not closed properly; --repair mends them.
    RunAndLog(MySqlTool("mysqlcheck"), {options.Argument(), "-F", "-r", schema});
    // Returns 1 once mysqlcheck has been run, whatever its exit status; options stays in scope
    // until RunAndLog has waited for the tool.
    return 1;
}

// Returns 1 whenever the spawn succeeds, even if the program then fails; callers that care must
// check *exitStatus, as StartDatabaseService does by requiring 0.
int RunAndWait(const std::string& program, const std::vector<std::string>& args, int* exitStatus,
               const std::string& stdinFile) {
    SpawnOptions options;
    options.stdinFile = stdinFile;
    pid_t pid = 0;
    if (SpawnProgram(program, args, options, &pid) != 0) {
        TraceAlways("error :%s,%s\n", program.c_str(), JoinedArgs(args).c_str());
        return 0;
    }
    int status = 0;
    WaitProgram(pid, &status);
    if (exitStatus != nullptr) *exitStatus = status;
    return 1;
}

int RunAndLog(const std::string& program, const std::vector<std::string>& args, int* exitStatus) {
    const char* tmp = std::getenv("TMPDIR");
    std::string output = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/k4200-output.XXXXXX";
    // mkostemp replaces the XXXXXX in place and creates the file, so output then holds the real
    // name. The descriptor is closed at once because only the path is handed to the child.
    const int fd = mkostemp(output.data(), O_CLOEXEC);
    if (fd < 0) {
        TraceAlways("error :%s,%s\n", program.c_str(), output.c_str());
        return 0;
    }
    close(fd);
    SpawnOptions options;
    options.outputFile = output;
    pid_t pid = 0;
    if (SpawnProgram(program, args, options, &pid) != 0) {
        TraceAlways("error :%s,%s\n", program.c_str(), JoinedArgs(args).c_str());
        unlink(output.c_str());
        return 0;
    }
    int status = 0;
    WaitProgram(pid, &status);
    if (exitStatus != nullptr) *exitStatus = status;
    const std::string name = std::filesystem::path(program).filename().string();
    if (std::FILE* file = std::fopen(output.c_str(), "rb")) {
        char line[1024];
        // A line longer than 1023 characters arrives in several pieces and is logged as several
        // entries. Trailing CR and LF are stripped, and lines that end up empty are skipped.
        while (std::fgets(line, sizeof line, file) != nullptr) {
            std::size_t n = std::strlen(line);
            while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
            if (n > 0) LogMsg("%s: %s", name.c_str(), line);
        }
        std::fclose(file);
    }
    // The temporary file is removed on every path after it was created, including the spawn
    // failure above.
    unlink(output.c_str());
    return 1;
}

int IsProcessRunning(const std::string& exeName) {
    return ProcessNamed(exeName) ? 1 : 0;
}

int StartProgram(const std::string& exeName, const std::vector<std::string>& args,
                 const std::string& fullPath, const std::string& serviceName, std::string* message,
                 int waitMs) {
    // An already running program counts as started, so args, path and service are not used at all.
    if (IsProcessRunning(exeName)) return 1;
    // Only the folder of fullPath is checked, not the file itself; a missing executable in an
    // existing folder surfaces later as a spawn failure and a failed running check.
    if (!IsFolder(FolderOf(fullPath))) {
        if (message != nullptr) *message = Printf("程序%s不存在", fullPath);
        return 0;
    }
    // Each call in the chain runs only if the previous one returned 0. A failure is traced but
    // does not return early, because the running check below decides the result.
    if (!serviceName.empty()) {
        CServiceControl services;
        int e = services.OpenManager();
        if (e == 0) e = services.OpenService(serviceName);
        if (e == 0) e = services.Start();
        if (e == 0) e = services.WaitActive(kServiceStartTimeoutMs);
        if (e != 0) TraceAlways("error :%s,%s\n", serviceName.c_str(), services.LastError().c_str());
    } else {
        SpawnOptions options;
        options.newSession = true;  // the program may outlive the one that started it
        pid_t pid = 0;
        if (SpawnProgram(fullPath, args, options, &pid) == 0) {
            // The started program's exit status is reaped in the background, so it does not linger
            // as a zombie while the caller carries on.
            ReapInBackground(pid);
        } else {
            TraceAlways("error :%s,%s\n", fullPath.c_str(), JoinedArgs(args).c_str());
        }
    }
    if (waitMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    // The final answer depends only on whether a process named exeName exists after the optional
    // wait, whatever the start attempt reported.
    if (IsProcessRunning(exeName)) return 1;
    if (message != nullptr) *message = Printf("启动%s进程失败", fullPath);
    return 0;
}

int GetMySqlServicePath(std::string* path) {
    CServiceControl services;
    int e = services.OpenManager();
    // The service name comes from the DBService setting, whose default is "mariadb".
    if (e == 0) e = services.OpenService(settings::DBService());
    if (e == 0) e = services.QueryBinaryPath(path);
    if (e != 0) {
        TraceMsg(1, "GetMySqlServicePath: %s", services.LastError().c_str());
        return 0;
    }
    return 1;
}

std::string MySqlFolder() {
    std::string path;
    if (!GetMySqlServicePath(&path)) return std::string();
    std::string::size_type slash = path.rfind('/');
    // Keeps the trailing slash so a tool name can be appended directly: "/usr/sbin/mariadbd" gives
    // "/usr/sbin/".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string MySqlTool(const std::string& name) {
    std::string folder = MySqlFolder();
    // Falls back to the bare name when the server's folder is unknown or has no executable of that
    // name.
    if (!folder.empty() && access((folder + name).c_str(), X_OK) == 0) return folder + name;
    return name;
}

int StartDatabaseService(std::string* message) {
    std::string launcher = ProgramFolder() + "/" + kDbLauncher;
    // The instance's own launcher is used only when the configured socket lies inside "<instance
    // root>/mysql/" and the launcher is executable; it succeeds only on exit status 0.
    if (UsesEmbeddedServer(settings::Unix_Socket()) && access(launcher.c_str(), X_OK) == 0) {
        int status = -1;
        if (RunAndWait(launcher, {"start"}, &status) && status == 0) return 1;
        if (message != nullptr) *message = Printf("启动%s进程失败", launcher);
        return 0;
    }
    std::string path;
    // For example "/usr/sbin/mariadbd" gives the process name "mariadbd". Passing the DBService
    // name makes StartProgram start the systemd service rather than spawn the binary.
    if (!GetMySqlServicePath(&path)) path = kDefaultServerPath;
    std::string::size_type slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return StartProgram(name, {}, path, settings::DBService(), message);
}

int ReadVersions(std::string* version, std::string* newVersion) {
    version->clear();
    newVersion->clear();
    CConfig config;
    // Opens the main key for writing, without create, because a stale VerSion is rewritten below.
    // On failure both outputs stay empty and 0 is returned.
    if (settings::OpenFor(config, settings::Key::Main, true, false) != 1) return 0;
    *version = settings::Read(config, settings::values::VerSion);
    *newVersion = settings::Read(config, settings::values::NewVerSion);
    // After this, *version always reports the running program's version, even if writing it back
    // failed; that failure is traced by Write.
    if (*version != kProgramVersion) {
        settings::Write(config, settings::values::VerSion, std::string(kProgramVersion));
        *version = kProgramVersion;
    }
    return 1;
}

int CheckUpdate(int force, std::string* message) {
    if (IsProcessRunning(kFetchProgram)) return 0;  // a download is under way
    std::string version;
    std::string newVersion;
    // The result is ignored; if the key cannot be opened, both versions are empty, compare as
    // equal, and the up-to-date branch below runs.
    ReadVersions(&version, &newVersion);
    std::string folder = ProgramFolder();
    if (chdir(folder.c_str()) != 0) TraceMsg(1, "CheckUpdate: cannot enter %s", folder.c_str());

    // Compared as upper-cased text, character by character: "01.00.09" is below "01.00.10". An
    // empty newVersion never triggers an upgrade.
    if (Upper(version) >= Upper(newVersion)) {
        if (force == 1) {
            std::string ignored;
            // A forced check with nothing newer starts the fetch program with "-d" and returns 0
            // whatever that start reports.
            StartProgram(kFetchProgram, {"-d"}, folder + "/" + kFetchProgram, "", &ignored);
            return 0;
        }
        if (message != nullptr) *message = "已经是最新版本，不需要升级";
        return 1;
    }
    std::string question = "当前版本:" + version + ",最新版本:" + newVersion + ",是否要升级到最新版本?";
    if (!ShowConfirm(question)) return 0;

    // Without the update list in "<instance root>/update" (matched in any case), nothing is
    // launched and 0 is returned after the user has already agreed.
    if (!HasFileNamed(InstanceRoot() + "/update", kUpdateList)) return 0;
    if (StartProgram(kUpdaterProgram, {}, folder + "/" + kUpdaterProgram, "", message) != 1) return 0;
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_closeMainWindow;
    }
    // The hook runs only after the updater is confirmed running; with no hook installed, only a
    // trace line is written.
    if (hook)
        hook();
    else
        DefaultCloseMainWindow();
    return 1;
}

// Returns the hook it replaces, so a caller can restore it later; installing an empty function
// brings back the default trace.
std::function<void()> SetCloseMainWindowHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    std::function<void()> previous = std::move(g_closeMainWindow);
    g_closeMainWindow = std::move(hook);
    return previous;
}
