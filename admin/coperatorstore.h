#pragma once

#include "admin/operatorrights.h"
#include "store/paramcode.h"

#include <string>
#include <vector>

class CDBOper;
class TDataModuleMgr;

// The operators of tbl_sys_user for the operator manager and the change-password window. Stored
// passwords never leave this class: the list carries ids and rights only, and a password edit
// left empty keeps the stored one. Every change is checked against the rights rules here, for
// the operator logged in now, whatever the window enabled. Messages are shown here; each call
// answers true when it succeeded.
class COperatorStore {
public:
    struct Row {
        std::string id;
        std::string right;      // rights code
        std::string rightName;  // its name from tbl_param_code
    };

    COperatorStore(CDBOper& db, TDataModuleMgr& module) : db_(db), module_(module) {}

    bool LoadRightTypes(ParamCodeList& types);
    bool LoadOperators(std::vector<Row>& rows);
    // The stored row of one operator (id and rights code); false when there is none or on error.
    bool Find(const std::string& id, operatorrights::Operator& found);

    // Passwords are taken exactly as typed; password empty keeps the stored one (modify only).
    // right is a rights code.
    bool Add(const std::string& idField, const std::string& password, const std::string& confirm,
             const std::string& right);
    bool Modify(const std::string& id, const std::string& password, const std::string& confirm,
                const std::string& right);
    // Asks "是否确认删除?" first; false also when the answer is No.
    bool Delete(const std::string& id);

    // The current operator's own password; the data module keeps the new one only when stored.
    bool ChangeOwnPassword(const std::string& oldPassword, const std::string& newPassword,
                           const std::string& confirm);

private:
    operatorrights::Operator Current() const;
    std::string Quote(const std::string& text);

    CDBOper& db_;
    TDataModuleMgr& module_;
};
