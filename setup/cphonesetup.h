#pragma once

#include "monitor/cportmonitor.h"

#include <string>
#include <vector>

class CDBOper;
class ISiteMonitor;

// The phone dialog without its widgets: the phones, the boxes to choose from, and adding,
// changing and deleting one phone with the checks and texts the operator sees. The port monitor
// hears of every phone that was stored, moved or removed, and only of those.
class CPhoneSetup {
public:
    static constexpr std::size_t kMaxPhones = 64;

    // The entries as typed.
    struct Input {
        std::string phoneId;
        std::string eiaName;
        std::string portNo;
        std::string phoneNum;
    };
    enum class Field { kNone, kPhoneId, kEia, kPortNo, kPhoneNum };
    struct Outcome {
        bool saved = false;
        Field focus = Field::kNone;
    };

    CPhoneSetup(CDBOper& db, ISiteMonitor& monitor, std::string operRight);

    // "获取话机失败!" / "查询EIA信息失败!" on failure.
    bool LoadPhones();
    bool LoadBoxNames();
    const std::vector<PhoneRow>& Phones() const { return phones_; }
    const std::vector<std::string>& BoxNames() const { return boxNames_; }

    Outcome Add(const Input& input);
    Outcome Modify(const Input& input);
    // Asks for confirmation first; true when the phone is gone.
    bool Delete(const std::string& phoneIdText);

private:
    struct Checked {
        int phoneId = 0;
        std::string eiaName;
        int portNo = 0;
        std::string phoneNum;
    };
    // The checks both saves share, in the order the operator meets them.
    Outcome Check(const Input& input, bool adding, Checked& checked);
    // Another phone than phoneId on that port: 1, none 0, -1 failure (message shown).
    int PortTaken(const Checked& phone, bool anyPhone);
    bool MaySetUp() const;

    CDBOper& db_;
    ISiteMonitor& monitor_;
    std::string operRight_;
    std::vector<PhoneRow> phones_;
    std::vector<std::string> boxNames_;
};
