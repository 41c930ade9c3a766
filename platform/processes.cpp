/*
 * Starts programs with posix_spawn from an argument vector, collects their exit, and inspects
 * /proc to list live processes and match them by name. The pid that SpawnProgram hands back is
 * what WaitProgram or ReapInBackground collect, so a finished child does not stay a zombie.
 * ListProcesses reads stat, comm, exe and cmdline for each numeric /proc entry and drops zombies.
 * ProcessNamed compares a name against those fields and allows for the kernel's 15-character cut
 * of comm. FindOnPath walks PATH to report where a bare program name resolves.
 */
#include "platform/processes.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// Returns the text after the last slash, or the whole string when there is none; "/usr/bin/" gives
// an empty name.
std::string FileNameOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads through the stream buffer to the end rather than by size, which /proc files report as
// zero; a file that cannot be opened yields an empty string.
std::string ReadSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The state letter of /proc/<pid>/stat, after the command name in parentheses.
char ProcessState(const std::string& stat) {
    // rfind is used because the command name itself may hold ')' or spaces; the state sits two
    // past the last ')', so "12 (a) b) S 1" gives 'S', and a string too short gives '?'.
    std::string::size_type close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return '?';
    return stat[close + 2];
}

}  // namespace

int SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                 const SpawnOptions& options, pid_t* pid) {
    // An empty name is reported as a missing program before any spawn attributes are built.
    if (program.empty()) return ENOENT;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.stdinFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, options.stdinFile.c_str(), O_RDONLY, 0);
    }
    if (!options.outputFile.empty()) {
        // Output is appended and created owner-only; standard error is then made a copy of the new
        // descriptor 1, so the dup2 has to come after this open.
        posix_spawn_file_actions_addopen(&actions, 1, options.outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    // Closes every descriptor from 3 up in the child, including those without close-on-exec that
    // exec would otherwise pass on.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with an empty mask and these five signals at their default action, so a
    // signal the parent blocks or ignores (an ignored SIGPIPE, say) does not stay so across exec.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // SETSID makes the child a session leader, away from the caller's terminal and process group.
    if (options.newSession) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);

    std::vector<char*> argv;
    // The const_cast only fits the char* interface; these pointers stay valid because program and
    // args outlive the spawn call.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // A name without a slash is searched on PATH; one with a slash, even a relative one, is taken
    // as a path.
    int rc = program.find('/') == std::string::npos
                 ? posix_spawnp(&child, program.c_str(), &actions, &attr, argv.data(), environ)
                 : posix_spawn(&child, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // On failure *pid is left untouched and rc is the errno value, e.g. ENOENT for a missing file.
    if (rc != 0) return rc;
    *pid = child;
    return 0;
}

int WaitProgram(pid_t pid, int* exitStatus) {
    int status = 0;
    for (;;) {
        // waitpid is retried only after a signal interrupted it; any other failure, such as
        // ECHILD, returns its errno.
        if (waitpid(pid, &status, 0) == pid) break;
        if (errno != EINTR) return errno;
    }
    if (exitStatus != nullptr) *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return 0;
}

void ReapInBackground(pid_t pid) {
    // A detached thread blocks in waitpid so the caller need not; if the same pid is also given to
    // WaitProgram, whichever wait comes second fails with ECHILD.
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

std::vector<ProcessEntry> ListProcesses() {
    std::vector<ProcessEntry> list;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return list;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        // Only entries whose whole name is a positive number are processes; "self" or "12a" fail
        // because end does not reach the terminator.
        long pid = strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        std::string base = std::string("/proc/") + entry->d_name;
        std::string stat = ReadSmallFile(base + "/stat");
        if (stat.empty()) continue;  // ended meanwhile
        char state = ProcessState(stat);
        // Zombies and dead tasks are skipped, so a process that ended but is not yet reaped does
        // not count as running.
        if (state == 'Z' || state == 'X' || state == 'x') continue;
        ProcessEntry p;
        p.pid = static_cast<pid_t>(pid);
        p.comm = ReadSmallFile(base + "/comm");
        // comm ends in a newline, stripped so it compares equal to a bare name.
        if (!p.comm.empty() && p.comm.back() == '\n') p.comm.pop_back();
        char exe[4096];
        // readlink does not terminate the buffer, so n gives the length; when it fails, for
        // instance for another user's process, exeName stays empty.
        ssize_t n = readlink((base + "/exe").c_str(), exe, sizeof(exe) - 1);
        if (n > 0) {
            std::string path(exe, static_cast<std::string::size_type>(n));
            // The kernel appends " (deleted)" once the executable file is gone; cutting it keeps
            // the name matching, so "/usr/bin/foo (deleted)" gives "foo".
            const std::string deleted = " (deleted)";
            if (path.size() > deleted.size() &&
                path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
                path.erase(path.size() - deleted.size());
            }
            p.exeName = FileNameOf(path);
        }
        std::string cmdline = ReadSmallFile(base + "/cmdline");
        // cmdline holds NUL-separated arguments; c_str() stops at the first NUL, so argv0 is the
        // first argument alone, and an empty cmdline gives empty names.
        std::string argv0(cmdline.c_str());
        p.argv0Name = FileNameOf(argv0);
        // A second argument exists only when bytes remain past argv0 and its NUL;
        // "sh\0/opt/x/run.sh\0" gives argv1Name "run.sh".
        if (argv0.size() + 1 < cmdline.size())
            p.argv1Name = FileNameOf(std::string(cmdline.c_str() + argv0.size() + 1));
        list.push_back(p);
    }
    closedir(proc);
    return list;
}

bool ProcessNamed(const std::string& name) {
    // An empty name would equal the empty fields of many processes, so it never matches.
    if (name.empty()) return false;
    constexpr std::string::size_type kCommLength = 15;
    for (const ProcessEntry& p : ListProcesses()) {
        if (p.exeName == name || p.argv0Name == name) return true;
        // The kernel cuts comm to 15 characters, so a comm of that length may belong to a longer
        // name; it counts alone only when it cannot be cut or nothing else names the process.
        if (p.comm == name && (name.size() < kCommLength || (p.exeName.empty() && p.argv0Name.empty())))
            return true;
        // For a name over 15 characters comm holds only its first 15, so the full name is also
        // required in argv1Name, as for a script started as "sh /path/name".
        if (name.size() > kCommLength && p.comm == name.substr(0, kCommLength) && p.argv1Name == name)
            return true;
    }
    return false;
}

std::string FindOnPath(const std::string& program) {
    // A name with a slash is not searched; it is returned unchanged when executable, even if
    // relative.
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0 ? program : std::string();
    const char* path = getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::string::size_type start = 0;
    for (;;) {
        std::string::size_type colon = dirs.find(':', start);
        std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // An empty element, as in "a::b" or from a leading or trailing colon, stands for the
        // current folder.
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + program;
        struct stat st;
        // The regular-file check is needed because directories also pass access with X_OK.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        // The last element has no colon after it; for "/a:/b" the loop tries /a, then /b, then
        // stops.
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return std::string();
}
