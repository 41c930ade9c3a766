#pragma once

#include <string>

class CDBOper;
class TDataModuleMgr;

// Who may sit at the counter: checks an operator id and password against tbl_sys_user for the
// login and the handover windows, counts the attempts of one window and fills the data module's
// operator fields on success. The messages of a failed attempt are shown here.
class CLoginAuth {
public:
    enum class Mode { Login, Handover };
    enum class Outcome {
        EmptyId,        // nothing typed: not counted, focus the id
        Success,        // the operator is logged in; close the window
        UnknownId,      // focus the id
        WrongPassword,  // focus the password
        Failed,         // database or stored value unreadable; the attempt stays counted
        GiveUp,         // too many tries: close the window without an operator
    };

    CLoginAuth(CDBOper& db, TDataModuleMgr& module, Mode mode);

    // One attempt with the fields as typed (the id is trimmed, the password is compared as typed).
    Outcome Attempt(const std::string& idField, const std::string& password);
    int Attempts() const { return attempts_; }

    // Remembered login values for the login window's fields; a missing key gives the defaults.
    struct Remembered {
        std::string id;
        std::string password;
        bool savePassword = false;
    };
    static Remembered LoadRemembered();
    // Remembers the id and, when asked to, the password as typed (scrambled); failures only show a
    // message.
    static void SaveRemembered(const std::string& idField, const std::string& password, bool savePassword);

    static constexpr int kFreeTries = 3;

private:
    Outcome Fail(Outcome outcome, const char* text);

    CDBOper& db_;
    TDataModuleMgr& module_;
    Mode mode_;
    int attempts_ = 0;
};
