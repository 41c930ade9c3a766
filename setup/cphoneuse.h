#pragma once

#include <string>

class CDBOper;

// Whether a booth phone still carries money that only its tile can settle: unpaid tickets on
// its box and port, or a prepaid balance. Such a phone may not be deleted or moved, or the
// money could never be settled.
class CPhoneUse {
public:
    explicit CPhoneUse(CDBOper& db) : db_(db) {}

    // 1 in use (why holds the message to show), 0 free, -1 the database could not tell (a
    // message was shown).
    int InUse(int phoneId, const std::string& eiaName, int portNo, std::string& why);
    // The same for every phone of the box.
    int BoxInUse(const std::string& eiaName, std::string& why);

private:
    CDBOper& db_;
};
