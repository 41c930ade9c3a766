/*
 * Drives systemd units over sd-bus. OpenManager holds the system bus connection, and OpenService
 * resolves a unit name to its object path with LoadUnit; the later calls use that unit_ and
 * unitPath_ pair and return ENOTCONN or EBADF without it. Every failure passes through Fail, which
 * stores a readable text in lastError_ and turns sd-bus's negative return into a positive errno.
 * Install writes a unit file atomically, reloads the manager and opens the new service. Remove
 * deletes a unit file only when it lies in that same folder. ReportServiceStatus is separate and
 * speaks to the service manager through sd_notify.
 */
#include "platform/cservicecontrol.h"
#include "platform/writeall.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-daemon.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kDestination = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";
constexpr const char* kUnitInterface = "org.freedesktop.systemd1.Unit";
constexpr const char* kServiceInterface = "org.freedesktop.systemd1.Service";
constexpr const char* kNoSuchUnit = "org.freedesktop.systemd1.NoSuchUnit";

// Frees the error on every return path, filled or not.
struct BusError {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~BusError() { sd_bus_error_free(&error); }
};

// Releases the reply when it goes out of scope, including when a call fails before any reply is
// stored.
struct Reply {
    sd_bus_message* message = nullptr;
    ~Reply() { sd_bus_message_unref(message); }
};

// One word of an ExecStart line: quoted, with the characters the unit file parser treats specially
// escaped, so it reaches the program unchanged.
bool QuoteWord(const std::string& word, std::string* out) {
    // A newline, carriage return or NUL cannot be written inside one unit file line, so the word
    // is refused. Output already appended stays behind, and Install then drops it with EINVAL.
    // Example: a"b%x becomes "a\"b%%x".
    out->push_back('"');
    for (char c : word) {
        switch (c) {
            case '\n':
            case '\r':
            case '\0':
                return false;
            case '"':
                *out += "\\\"";
                break;
            case '\\':
                *out += "\\\\";
                break;
            case '%':
                *out += "%%";
                break;
            case '$':
                *out += "$$";
                break;
            default:
                out->push_back(c);
        }
    }
    out->push_back('"');
    return true;
}

// Writes to a temporary file next to path and renames it over path, so path holds either the old
// content or the whole new content. Mode 0644 is set because mkostemp creates the file as 0600.
// The close is attempted even after an earlier failure.
bool WriteWhole(const std::string& path, const std::string& content) {
    std::string temp = path + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fchmod(fd, 0644) == 0 && WriteAll(fd, content);
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        int saved = errno;
        unlink(temp.c_str());
        // Falls back to EIO when no call set errno, so a caller never reads 0 as the failure code.
        errno = saved != 0 ? saved : EIO;
        return false;
    }
    return true;
}

// The folder that Install writes unit files into.
std::string UnitFolder(const std::string& folder) {
    if (!folder.empty()) return folder;
    // An empty folder argument falls back to the variable, and an empty variable falls back to the
    // default.
    const char* env = getenv("K4200_UNIT_DIR");
    return env != nullptr && *env != '\0' ? env : "/etc/systemd/system";
}

// Whether a unit file lies directly in folder (both resolved) and is a plain file or already
// gone. Unit files elsewhere belong to packages or to the administrator, not to this program.
bool IsOwnUnitFile(const std::string& path, const std::string& folder) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    // Both sides are canonicalised, so symlinked folders compare equal. A folder that does not
    // exist makes realpath return null, and the answer is then no.
    char* parent = realpath(slash == 0 ? "/" : path.substr(0, slash).c_str(), nullptr);
    char* own = realpath(folder.c_str(), nullptr);
    bool inside = parent != nullptr && own != nullptr && strcmp(parent, own) == 0;
    free(parent);
    free(own);
    if (!inside) return false;
    struct stat st;
    // lstat does not follow links, so a unit file that is a symlink is refused. A file that is
    // already gone counts as ours because there is nothing left to delete.
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

}  // namespace

CServiceControl::CServiceControl() = default;

CServiceControl::~CServiceControl() {
    CloseManager();
}

// Example: "foo" and "foo.service" both give "foo.service".
std::string CServiceControl::UnitNameOf(const std::string& serviceName) {
    const std::string suffix = ".service";
    if (serviceName.size() > suffix.size() &&
        serviceName.compare(serviceName.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return serviceName;
    }
    return serviceName + suffix;
}

bool CServiceControl::IsValidServiceName(const std::string& serviceName) {
    if (serviceName.empty()) return false;
    const std::string unit = UnitNameOf(serviceName);
    // The 255-byte limit counts the ".service" suffix too.
    if (unit.size() > 255 || unit == ".service") return false;
    for (char c : unit) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == ':' || c == '-' || c == '_' || c == '.' || c == '\\' || c == '@';
        if (!ok) return false;
    }
    return true;
}

// A D-Bus NoSuchUnit error becomes ENOENT whatever r was. A zero or positive r, which is not a
// real failure code, becomes EIO.
int CServiceControl::Fail(int negativeErrno, const void* busError) {
    const sd_bus_error* error = static_cast<const sd_bus_error*>(busError);
    if (error != nullptr && sd_bus_error_is_set(error)) {
        lastError_ = std::string(error->name) + ": " + (error->message != nullptr ? error->message : "");
        if (sd_bus_error_has_name(error, kNoSuchUnit)) return ENOENT;
    } else {
        lastError_ = strerror(negativeErrno < 0 ? -negativeErrno : EIO);
    }
    return negativeErrno < 0 ? -negativeErrno : EIO;
}

int CServiceControl::OpenManager() {
    // Reopening first drops any earlier connection together with its open unit.
    CloseManager();
    int r = sd_bus_open_system(&bus_);
    if (r < 0) {
        bus_ = nullptr;
        return Fail(r, nullptr);
    }
    // Connecting is lazy; ask the bus for its id so that a bus that is not there fails here.
    sd_id128_t id;
    r = sd_bus_get_bus_id(bus_, &id);
    if (r < 0) {
        CloseManager();
        return Fail(r, nullptr);
    }
    return 0;
}

void CServiceControl::CloseManager() {
    CloseService();
    if (bus_ != nullptr) {
        // Flushing sends queued outgoing messages before the connection is closed.
        sd_bus_flush_close_unref(bus_);
        bus_ = nullptr;
    }
}

void CServiceControl::CloseService() {
    unit_.clear();
    unitPath_.clear();
}

int CServiceControl::OpenService(const std::string& serviceName) {
    // Clearing first means a failed open leaves no unit open.
    CloseService();
    if (!IsValidServiceName(serviceName)) return EINVAL;
    if (bus_ == nullptr) return ENOTCONN;
    std::string unit = UnitNameOf(serviceName);
    BusError error;
    Reply reply;
    int r = sd_bus_call_method(bus_, kDestination, kManagerPath, kManagerInterface, "LoadUnit", &error.error,
                               &reply.message, "s", unit.c_str());
    if (r < 0) return Fail(r, &error.error);
    const char* path = nullptr;
    r = sd_bus_message_read(reply.message, "o", &path);
    if (r < 0) return Fail(r, nullptr);
    // These are stored before ReadUnitString is called, because it reads unitPath_. On failure
    // they are cleared again.
    unit_ = unit;
    unitPath_ = path;
    // The manager loads any name; a unit without a unit file comes back as "not-found".
    std::string loadState;
    int e = ReadUnitString(kUnitInterface, "LoadState", &loadState);
    if (e == 0 && loadState == "not-found") e = ENOENT;
    if (e != 0) {
        if (e == ENOENT) lastError_ = "unit " + unit + " not found";
        CloseService();
        return e;
    }
    return 0;
}

int CServiceControl::ReadUnitString(const char* interface, const char* property, std::string* value) {
    if (bus_ == nullptr) return ENOTCONN;
    if (unitPath_.empty()) return EBADF;
    BusError error;
    char* text = nullptr;
    int r = sd_bus_get_property_string(bus_, kDestination, unitPath_.c_str(), interface, property,
                                       &error.error, &text);
    if (r < 0) return Fail(r, &error.error);
    *value = text != nullptr ? text : "";
    free(text);
    return 0;
}

int CServiceControl::Start() {
    if (bus_ == nullptr) return ENOTCONN;
    if (unit_.empty()) return EBADF;
    BusError error;
    Reply reply;
    int r = sd_bus_call_method(bus_, kDestination, kManagerPath, kManagerInterface, "StartUnit", &error.error,
                               &reply.message, "ss", unit_.c_str(), "replace");
    return r < 0 ? Fail(r, &error.error) : 0;
}

int CServiceControl::Stop() {
    if (bus_ == nullptr) return ENOTCONN;
    if (unit_.empty()) return EBADF;
    BusError error;
    Reply reply;
    int r = sd_bus_call_method(bus_, kDestination, kManagerPath, kManagerInterface, "StopUnit", &error.error,
                               &reply.message, "ss", unit_.c_str(), "replace");
    return r < 0 ? Fail(r, &error.error) : 0;
}

// Does not check bus_ itself; each caller has checked it already.
int CServiceControl::Reload() {
    BusError error;
    Reply reply;
    int r = sd_bus_call_method(bus_, kDestination, kManagerPath, kManagerInterface, "Reload", &error.error,
                               &reply.message, "");
    return r < 0 ? Fail(r, &error.error) : 0;
}

int CServiceControl::SetStartType(int startType) {
    if (bus_ == nullptr) return ENOTCONN;
    if (unit_.empty()) return EBADF;
    if (startType < kBootStart || startType > kDisabled) return EINVAL;
    BusError error;
    Reply reply;
    int r;
    // Boot, system and auto start enable the unit file, while demand start and disabled disable
    // it. The arguments are a one-name array, runtime false and force true; disabling passes the
    // one name and runtime false.
    if (startType <= kAutoStart) {
        r = sd_bus_call_method(bus_, kDestination, kManagerPath, kManagerInterface, "EnableUnitFiles",
                               &error.error, &reply.message, "asbb", 1, unit_.c_str(), 0, 1);
    } else {
        r = sd_bus_call_method(bus_, kDestination, kManagerPath, kManagerInterface, "DisableUnitFiles",
                               &error.error, &reply.message, "asb", 1, unit_.c_str(), 0);
    }
    if (r < 0) return Fail(r, &error.error);
    // The manager reloads so it picks up the changed unit file links.
    return Reload();
}

int CServiceControl::Remove(const std::string& folder) {
    if (bus_ == nullptr) return ENOTCONN;
    if (unit_.empty()) return EBADF;
    std::string fragment;
    // FragmentPath is empty when no unit file backs the unit, and then there is nothing to check
    // or delete.
    int e = ReadUnitString(kUnitInterface, "FragmentPath", &fragment);
    if (e != 0) return e;
    const std::string dir = UnitFolder(folder);
    if (!fragment.empty() && !IsOwnUnitFile(fragment, dir)) {
        // Refused before anything changes: the service stays as it is.
        lastError_ = "unit file " + fragment + " is not one of ours in " + dir + ", not removed";
        return EPERM;
    }
    BusError error;
    Reply reply;
    // Disabling comes before the delete so the links pointing at the file are removed while the
    // file still exists. A later failure leaves the unit disabled but its file in place.
    int r = sd_bus_call_method(bus_, kDestination, kManagerPath, kManagerInterface, "DisableUnitFiles",
                               &error.error, &reply.message, "asb", 1, unit_.c_str(), 0);
    if (r < 0) return Fail(r, &error.error);
    // A file that is already missing counts as deleted.
    if (!fragment.empty() && unlink(fragment.c_str()) != 0 && errno != ENOENT) {
        int saved = errno;
        lastError_ = "cannot delete " + fragment + ": " + strerror(saved);
        return saved;
    }
    return Reload();
}

int CServiceControl::QueryBinaryPath(std::string* path) {
    if (bus_ == nullptr) return ENOTCONN;
    if (unitPath_.empty()) return EBADF;
    BusError error;
    Reply reply;
    // This is ExecStart's D-Bus signature, an array of records each holding the program path,
    // argv, an ignore-failure flag, four timestamps, a pid, an exit code and a status. Only the
    // first record's path is read.
    int r = sd_bus_get_property(bus_, kDestination, unitPath_.c_str(), kServiceInterface, "ExecStart",
                                &error.error, &reply.message, "a(sasbttttuii)");
    if (r < 0) return Fail(r, &error.error);
    r = sd_bus_message_enter_container(reply.message, 'a', "(sasbttttuii)");
    if (r < 0) return Fail(r, nullptr);
    r = sd_bus_message_enter_container(reply.message, 'r', "sasbttttuii");
    if (r < 0) return Fail(r, nullptr);
    // A return of 0 means the array has no records.
    if (r == 0) {
        lastError_ = "unit " + unit_ + " has no ExecStart";
        return ENOENT;
    }
    const char* program = nullptr;
    r = sd_bus_message_read(reply.message, "s", &program);
    if (r < 0) return Fail(r, nullptr);
    *path = program != nullptr ? program : "";
    return 0;
}

int CServiceControl::QueryActiveState(std::string* state) {
    return ReadUnitString(kUnitInterface, "ActiveState", state);
}

int CServiceControl::WaitActive(int timeoutMs) {
    // Polls every 100 ms until the unit is "active" or "failed" or the deadline passes. The state
    // is read at least once even when timeoutMs is zero or negative, and states such as
    // "activating" keep it waiting.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::string state;
        int e = QueryActiveState(&state);
        if (e != 0) return e;
        if (state == "active") return 0;
        if (state == "failed") {
            lastError_ = "unit " + unit_ + " failed to start";
            return ECANCELED;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            lastError_ = "unit " + unit_ + " is still " + state;
            return ETIMEDOUT;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

int CServiceControl::QueryUnitFileState(std::string* state) {
    return ReadUnitString(kUnitInterface, "UnitFileState", state);
}

int CServiceControl::Install(const std::string& serviceName, const std::string& description,
                             const std::vector<std::string>& argv, bool notifies, const std::string& folder) {
    if (!IsValidServiceName(serviceName)) return EINVAL;
    if (bus_ == nullptr) return ENOTCONN;
    // The program must be given as an absolute path.
    if (argv.empty() ||
        argv[0].empty() || argv[0][0] != '/') {
        return EINVAL;
    }
    std::string execStart;
    for (const std::string& word : argv) {
        if (!execStart.empty()) execStart.push_back(' ');
        if (!QuoteWord(word, &execStart)) return EINVAL;
    }
    // A line break would split the Description= line into further lines of the unit file.
    if (description.find_first_of("\r\n") != std::string::npos) return EINVAL;
    const std::string dir = UnitFolder(folder);
    std::string unit = UnitNameOf(serviceName);
    std::string content =
        "[Unit]\nDescription=" + description + "\n\n[Service]\nType=" + (notifies ? "notify" : "simple") +
        "\nExecStart=" + execStart + "\nRestart=no\n\n[Install]\nWantedBy=multi-user.target\n";
    // Any existing unit file with the same name is replaced.
    if (!WriteWhole(dir + "/" + unit, content)) {
        int saved = errno;
        lastError_ = "cannot write " + dir + "/" + unit + ": " + strerror(saved);
        return saved;
    }
    int e = Reload();
    if (e != 0) return e;
    // The service is opened after the reload so that it loads the new file.
    return OpenService(serviceName);
}

int ReportServiceStatus(ServiceState state, const std::string& statusText) {
    std::string message;
    switch (state) {
        case ServiceState::Starting:
            message = "STATUS=starting";
            break;
        case ServiceState::Running:
            message = "READY=1\nSTATUS=running";
            break;
        case ServiceState::StopPending:
            message = "STOPPING=1\nSTATUS=stopping";
            break;
        case ServiceState::Stopped:
            message = "STATUS=stopped";
            break;
    }
    // A non-empty status text replaces the default STATUS= value, which is always the last line. A
    // text containing a newline is ignored and the default is kept. Example: Running with
    // "serving" gives "READY=1\nSTATUS=serving".
    if (!statusText.empty() && statusText.find('\n') == std::string::npos) {
        std::string::size_type status = message.find("STATUS=");
        message = message.substr(0, status) + "STATUS=" + statusText;
    }
    // Passing 0 keeps NOTIFY_SOCKET in the environment, so later reports still reach the manager.
    return sd_notify(0, message.c_str());
}
