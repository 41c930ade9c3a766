#pragma once

#include "store/paramcode.h"
#include "tariffset/ctariffstore.h"

#include <string>

class CDBOper;

// The mobile import without its widgets: the segments the editor's last mobile query chose
// become callee prefixes with one call type and one rate, in one statement.
class CMobileImport {
public:
    enum class Field { kNone, kRate, kCallType };
    struct Outcome {
        bool imported = false;
        Field focus = Field::kNone;
    };

    // filter: the editor's last mobile query.
    CMobileImport(CDBOper& db, MobileFilter filter, std::string operRight);

    // "查询通话类型失败" on failure.
    bool LoadCallTypes();
    const ParamCodeList& CallTypes() const { return callTypes_; }

    // Asks first; the rate and the call type's name as chosen.
    Outcome Import(const std::string& rate, const std::string& callType);

private:
    CDBOper& db_;
    MobileFilter filter_;
    std::string operRight_;
    ParamCodeList callTypes_;
};
