#pragma once

#include <string>

class TDataModuleMgr;

// The counter's lock: only the password of the operator logged in now (kept in memory, so it
// works with the database down) unlocks it. The id field is not compared with anything.
class CSysLock {
public:
    explicit CSysLock(const TDataModuleMgr& module) : module_(module) {}

    enum class Outcome { EmptyId, WrongPassword, Unlocked };
    // Shows the message of a refused try.
    Outcome TryUnlock(const std::string& idField, const std::string& password);
    bool Unlocked() const { return unlocked_; }

private:
    const TDataModuleMgr& module_;
    bool unlocked_ = false;
};
