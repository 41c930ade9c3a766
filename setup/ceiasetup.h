#pragma once

#include "store/paramcode.h"

#include <string>
#include <vector>

class CDBOper;
class ISiteMonitor;

// One configured box as the box dialog lists it.
struct EiaRow {
    std::string eia_name;
    int port_num = 0;
    std::string typeName;  // the box type with that port count; the count itself when none has it
};

// The box dialog without its widgets: the box types (parameter codes ET...), the configured
// boxes, and adding, retyping and deleting a box with the checks and texts the operator sees.
// The port monitor hears of every box that was stored or removed, and only of those.
class CEiaSetup {
public:
    static constexpr int kMaxBoxes = 16;

    enum class Field { kNone, kSerial, kType };
    struct Outcome {
        bool saved = false;
        Field focus = Field::kNone;  // the entry to correct when refused
    };

    // operRight: the rights code of the operator logged in; the cashier profile changes nothing.
    CEiaSetup(CDBOper& db, ISiteMonitor& monitor, std::string operRight);

    // "初始化EIA类型下拉框选项失败!" when either fails.
    bool LoadTypes();
    bool LoadBoxes();
    const ParamCodeList& Types() const { return types_; }
    const std::vector<EiaRow>& Boxes() const { return boxes_; }
    // Port count of the named type, -1 for none.
    int PortCountOf(const std::string& typeName) const;
    // The first type with that port count, or empty.
    std::string TypeNameOf(int portNum) const;

    // Texts as typed; blanks around are ignored.
    Outcome Add(const std::string& serial, const std::string& typeName);
    Outcome Modify(const std::string& serial, const std::string& typeName);
    // Asks for confirmation first; true when the box and its phones are gone.
    bool Delete(const std::string& serial);

private:
    bool MaySetUp() const;

    CDBOper& db_;
    ISiteMonitor& monitor_;
    std::string operRight_;
    ParamCodeList types_;
    std::vector<EiaRow> boxes_;
};
