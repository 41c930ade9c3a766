#pragma once

#include <string>

class CDBOper;
class ISiteMonitor;

// The batch dialog without its widgets: a run of phones on one box, numbered on from a first
// phone id, port and phone number. Phones that cannot be added are noted and the rest go on; the
// run stops when the shop holds 64 phones.
class CPortBatch {
public:
    static constexpr std::size_t kMaxPhones = 64;

    // What the dialog offers when it opens.
    struct Plan {
        int existing = 0;  // phones on the box
        int count = 0;     // room left on the box
        int firstPhoneId = 1;
        int firstPort = 0;
    };
    struct Input {
        std::string count;
        std::string phoneId;
        std::string portNo;
        std::string phoneNum;  // may be empty
    };
    enum class Field { kNone, kCount, kPhoneId, kPortNo, kPhoneNum };
    struct Outcome {
        bool done = false;  // the run was made (some phones may be noted); the dialog closes
        Field focus = Field::kNone;
        int added = 0;
        std::string notes;  // one line per phone not added, shown in one error box
    };

    // eiaName and portCount: the box, given by the opener.
    CPortBatch(CDBOper& db, ISiteMonitor& monitor, std::string eiaName, int portCount, std::string operRight);

    // false after a failed query (message shown).
    bool Prepare(Plan& plan);
    Outcome AddPortToEIA(const Input& input);

private:
    // 1 added, 0 noted, -1 the database failed (message shown, the run ends).
    int AddOnePortToEIA(long long phoneId, long long port, const std::string& number, std::string& notes);

    CDBOper& db_;
    ISiteMonitor& monitor_;
    std::string eiaName_;
    int portCount_;
    std::string operRight_;
    int existing_ = 0;
};
