#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// Points DBUS_SYSTEM_BUS_ADDRESS at a socket that does not exist (inside folder), so that code
// under test can never reach the machine's own system bus.
void PointSystemBusNowhere(const std::string& folder);

// A private dbus-daemon with python3-dbusmock's systemd template (see systemd_standin.py), for as
// long as the object lives. Construction sets DBUS_SYSTEM_BUS_ADDRESS to it; destruction ends it
// and points the variable nowhere again.
class SystemdStandIn {
public:
    struct Unit {
        std::string name;               // "x.service"
        std::vector<std::string> exec;  // ExecStart: program and arguments; none when empty
        std::string fragment;           // unit file path
        std::string unitFileState = "disabled";
        bool denied = false;            // starting and stopping it is refused (AccessDenied)
    };

    // unitDir: where Reload looks for newly installed unit files (may be empty).
    SystemdStandIn(const std::vector<Unit>& units, const std::string& unitDir);
    ~SystemdStandIn();
    SystemdStandIn(const SystemdStandIn&) = delete;
    SystemdStandIn& operator=(const SystemdStandIn&) = delete;

    const std::string& Address() const { return address_; }

    // A string property of a unit as the stand-in holds it ("" when it cannot be read).
    std::string UnitProperty(const std::string& unit, const std::string& property) const;
    // How often the manager was asked to reload.
    unsigned Reloads() const;

private:
    void Stop();

    pid_t pid_ = -1;
    int stdinFd_ = -1;
    std::string address_;
    std::string noBusFolder_;
};

}  // namespace testsupport
