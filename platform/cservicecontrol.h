#pragma once

#include <string>
#include <vector>

struct sd_bus;

// The update download service's unit is "<kFetchServiceName>.service": the service installs itself
// under this name and warden controls it by the same one.
inline constexpr const char* kFetchServiceName = "Norvane_K4200_Down";

// Service control over systemd's D-Bus interface on the system bus ($DBUS_SYSTEM_BUS_ADDRESS
// when set). A service name maps to the unit "<name>.service". Every operation returns 0 on
// success or an errno value (ENOENT for a unit that does not exist, ENOTCONN before the manager
// was opened, ...), which callers print as the system error code.
class CServiceControl {
public:
    CServiceControl();
    ~CServiceControl();
    CServiceControl(const CServiceControl&) = delete;
    CServiceControl& operator=(const CServiceControl&) = delete;

    // Start types (the service manager's numbers): automatic start enables the unit file, the
    // others disable it.
    enum StartType { kBootStart = 0, kSystemStart = 1, kAutoStart = 2, kDemandStart = 3, kDisabled = 4 };

    // Connects to the system bus.
    int OpenManager();
    // Loads the unit of a service; a unit that does not exist fails with ENOENT.
    int OpenService(const std::string& serviceName);
    void CloseService();
    void CloseManager();

    // StartUnit(..., "replace"); accepted once the job is queued.
    int Start();
    // StopUnit(..., "replace").
    int Stop();
    // Disables the unit file, deletes it and reloads the manager. Only a unit file in the folder
    // that Install writes to (folder, else $K4200_UNIT_DIR, else /etc/systemd/system) is removed;
    // for any other (a package's unit under /usr/lib/systemd, say) nothing is changed and the
    // result is EPERM.
    int Remove(const std::string& folder = std::string());
    int SetStartType(int startType);
    // The program of the unit's first ExecStart.
    int QueryBinaryPath(std::string* path);
    // The unit's ActiveState ("active", "inactive", "failed", ...).
    int QueryActiveState(std::string* state);
    // Waits until the unit has finished starting ("active"), as a service start on the command
    // line does; 0 when active, ETIMEDOUT after timeoutMs, ECANCELED when it failed.
    int WaitActive(int timeoutMs);

    // Writes "<folder>/<name>.service" running argv (each word quoted for the unit file, so no
    // shell ever splits it; notifies: the program reports readiness with sd_notify) and reloads the
    // manager. folder defaults to $K4200_UNIT_DIR, else /etc/systemd/system. The service is left
    // open.
    int Install(const std::string& serviceName, const std::string& description,
                const std::vector<std::string>& argv, bool notifies,
                const std::string& folder = std::string());
    // The unit file's state ("enabled", "disabled", ...).
    int QueryUnitFileState(std::string* state);

    const std::string& UnitName() const { return unit_; }
    // The D-Bus error text of the last failed call, for traces.
    const std::string& LastError() const { return lastError_; }

    // "<name>.service" unless the name already ends in ".service".
    static std::string UnitNameOf(const std::string& serviceName);
    // Whether a service name makes a valid systemd unit name: letters, digits and ":-_.\\@" only,
    // not empty, at most 255 bytes with ".service". OpenService and Install refuse others with
    // EINVAL before any bus call.
    static bool IsValidServiceName(const std::string& serviceName);

private:
    int Fail(int negativeErrno, const void* busError);
    int ReadUnitString(const char* interface, const char* property, std::string* value);
    int Reload();

    sd_bus* bus_ = nullptr;
    std::string unit_;
    std::string unitPath_;  // the unit's object path
    std::string lastError_;
};

// Status reports of a program run as a systemd service (sd_notify); quiet no-ops outside one.
enum class ServiceState { Starting, Running, StopPending, Stopped };
// Returns 1 when the report was delivered, 0 when there is no service manager to tell, <0 on error.
int ReportServiceStatus(ServiceState state, const std::string& statusText = std::string());
