#include "testsupport/systemdstandin.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {
namespace {

// Quotes text as a JSON string, escaping only the quote and the backslash; e.g. a"b becomes
// "a\"b". Other characters pass unchanged.
std::string Json(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// Builds the unit's object path by turning each dot and dash into an underscore, e.g.
// k4200-db.service gives /org/freedesktop/systemd1/unit/k4200_db_service; other characters are
// kept.
std::string ObjectPathOf(const std::string& unit) {
    std::string path = "/org/freedesktop/systemd1/unit/";
    for (char c : unit) path.push_back(c == '.' || c == '-' ? '_' : c);
    return path;
}

}  // namespace

void PointSystemBusNowhere(const std::string& folder) {
    // Overwrites the variable for the whole process; no socket is created at that path.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + folder + "/no-system-bus").c_str(), 1);
}

SystemdStandIn::SystemdStandIn(const std::vector<Unit>& units, const std::string& unitDir) {
    // Builds one JSON object that is passed as a single argument, e.g. {"unitDir": "/u", "units":
    // [{"name": "a.service", "fragment": ..., "unitFileState": "disabled", "denied": false}]}; the
    // exec key is written only for a unit with a command.
    std::string spec = "{\"unitDir\": " + Json(unitDir) + ", \"units\": [";
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Unit& u = units[i];
        if (i > 0) spec += ", ";
        spec += "{\"name\": " + Json(u.name) + ", \"fragment\": " + Json(u.fragment) +
                ", \"unitFileState\": " + Json(u.unitFileState) +
                ", \"denied\": " + (u.denied ? "true" : "false");
        if (!u.exec.empty()) {
            spec += ", \"exec\": [";
            for (std::size_t j = 0; j < u.exec.size(); ++j) spec += (j > 0 ? ", " : "") + Json(u.exec[j]);
            spec += "]";
        }
        spec += "}";
    }
    spec += "]}";

    // Both pipes are close-on-exec, and dup2 in the child clears that flag only on descriptors 0
    // and 1, so the child inherits no other pipe end. The parent closes the child's ends right
    // after spawning, so reading out[0] sees end of stream once the child exits.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string python = "/usr/bin/python3";
    std::string script = SYSTEMD_STANDIN_SCRIPT;
    // posix_spawn takes char* arguments, so local string copies give it writable buffers.
    std::vector<char*> argv = {python.data(), script.data(), spec.data(), nullptr};
    int rc = posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        throw std::runtime_error(std::string("cannot start the systemd stand-in: ") + strerror(rc));
    }
    stdinFd_ = in[1];

    std::string output;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::string marker = "DBUS_SYSTEM_BUS_ADDRESS=";
    // Reads until the first newline, end of stream or 60 seconds, polling in one-second steps;
    // only the first line is needed, and the read end is closed afterwards.
    while (output.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        char buffer[512];
        ssize_t n = read(out[0], buffer, sizeof(buffer));
        if (n <= 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    std::string::size_type at = output.find(marker);
    std::string::size_type end = output.find('\n', at);
    // A missing marker makes at npos, and a search from npos also gives npos, so every failure
    // case ends in Stop and an exception carrying what was read. A throwing constructor gets no
    // destructor call, so the child is ended here.
    if (at == std::string::npos || end == std::string::npos) {
        Stop();
        throw std::runtime_error("the systemd stand-in did not start: " + output);
    }
    address_ = output.substr(at + marker.size(), end - at - marker.size());
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    // Kept for Stop, which points the bus into unitDir, or into /nonexistent when unitDir is
    // empty.
    noBusFolder_ = unitDir.empty() ? "/nonexistent" : unitDir;
}

SystemdStandIn::~SystemdStandIn() {
    Stop();
}

void SystemdStandIn::Stop() {
    if (stdinFd_ >= 0) {
        close(stdinFd_);
        stdinFd_ = -1;
    }
    // waitpid is retried only when a signal interrupts it. pid_ is reset, so a second Stop from
    // the destructor only points the variable nowhere again.
    if (pid_ > 0) {
        int status;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    PointSystemBusNowhere(noBusFolder_.empty() ? "/nonexistent" : noBusFolder_);
}

std::string SystemdStandIn::UnitProperty(const std::string& unit, const std::string& property) const {
    sd_bus* bus = nullptr;
    // Each call opens a fresh connection, which follows whatever DBUS_SYSTEM_BUS_ADDRESS names at
    // that moment. Any failure gives "", so an empty property and an unreadable one look the same.
    if (sd_bus_open_system(&bus) < 0) return "";
    sd_bus_error error = SD_BUS_ERROR_NULL;
    char* value = nullptr;
    std::string result;
    if (sd_bus_get_property_string(bus, "org.freedesktop.systemd1", ObjectPathOf(unit).c_str(),
                                   "org.freedesktop.systemd1.Unit", property.c_str(), &error, &value) >= 0) {
        result = value;
        free(value);
    }
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
    return result;
}

unsigned SystemdStandIn::Reloads() const {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return 0;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    uint32_t count = 0;
    sd_bus_get_property_trivial(bus, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                                "org.freedesktop.systemd1.Manager", "TestReloads", &error, 'u', &count);
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
    return count;
}

}  // namespace testsupport
