#pragma once

#include "booths/ilocktarget.h"

#include <string>
#include <vector>

// Writes down every lock command it is given: "all close", "eia B1 open", "port B2 5 close".
class RecordingLockTarget : public ILockTarget {
public:
    bool LockPort(const std::string& eiaName, int port, bool lock) override {
        calls.push_back("port " + eiaName + " " + std::to_string(port) + Word(lock));
        return true;
    }
    bool LockEia(const std::string& eiaName, bool lock) override {
        calls.push_back("eia " + eiaName + Word(lock));
        return true;
    }
    bool LockAllEia(bool lock) override {
        calls.push_back(std::string("all") + Word(lock));
        return true;
    }

    std::vector<std::string> calls;

private:
    static const char* Word(bool lock) { return lock ? " close" : " open"; }
};
