#pragma once

#include <functional>
#include <string>
#include <memory>
#include <vector>

class CModule;

// Creates, registers, starts and stops the service's modules. Construction starts the timer
// manager and creates the trace module; destruction stops the timer manager.
class CModuleManager {
public:
    // makeAgent builds the working module that Init adds after the trace module.
    explicit CModuleManager(std::function<CModule*()> makeAgent,
                            const std::string& traceFolder = std::string());
    ~CModuleManager();
    CModuleManager(const CModuleManager&) = delete;
    CModuleManager& operator=(const CModuleManager&) = delete;

    // Adds the agent and registers every module with the router.
    bool Init();
    // Starts every module in list order; the first failure ends it.
    bool StartAll();
    // Shuts down, unregisters and deletes every module in list order.
    bool StopAll();

    const std::vector<CModule*>& Modules() const { return modules_; }

private:
    std::function<CModule*()> makeAgent_;
    std::vector<CModule*> modules_;
    std::vector<CModule*> registered_;
};
