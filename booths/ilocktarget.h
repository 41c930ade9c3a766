#pragma once

#include <string>

// Where lock commands go: the port monitor, which knows the boxes' connections. lock true closes
// the port (the booth cannot call), false opens it. Each returns false when nothing could be sent;
// the port monitor then warns about the box itself.
class ILockTarget {
public:
    virtual ~ILockTarget() = default;
    virtual bool LockPort(const std::string& eiaName, int port, bool lock) = 0;
    virtual bool LockEia(const std::string& eiaName, bool lock) = 0;
    virtual bool LockAllEia(bool lock) = 0;
};
