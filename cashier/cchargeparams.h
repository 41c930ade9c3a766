#pragma once

#include "cashier/cashiermessages.h"
#include "common/money.h"

#include <string>
#include <vector>

class CDBOper;

// The two shop-wide charging parameters the settlement applies, rows of tbl_param_code: the
// account discount DT001 (percent of the call fees charged, 0 to 100, default 100) and the service
// fee SF001 charged once per settlement (fen, default 0). A value that is not a number or out of
// range is refused when typed and is a load failure when stored: a typo must never make every call
// free.
class CChargeParams {
public:
    static constexpr int kDefaultDiscount = 100;
    // The largest service fee: 99999999.99 yuan.
    static constexpr Money kMaxServiceFee = Money::Fen(9'999'999'999);
    // The rights code of the cashier profile, who may not change the parameters.
    static constexpr const char* kCashierRight = "RT002";

    enum class SaveResult {
        kSaved,    // stored
        kEmpty,    // nothing typed: nothing happens
        kRefused,  // not allowed or not a valid value (with its message): back to the field
        kFailed,   // a database failure (with its message): the stored value is unchanged
    };

    explicit CChargeParams(CDBOper& db) : db_(db) {}

    // 1 with the stored value, 0 without a row (the default), -1 after a failure or when the
    // stored value is no valid one ("获取优惠折扣失败!" / "获取手续费失败!").
    int LoadDiscount(int& percent);
    int LoadServiceFee(Money& fee);

    // The value as typed (blanks around ignored); operRight: the rights code of the operator.
    // saved receives the value stored.
    SaveResult SaveDiscount(const std::string& text, const std::string& operRight, int* saved = nullptr);
    SaveResult SaveServiceFee(const std::string& text, const std::string& operRight, Money* saved = nullptr);

    // The messages for the cashier since the last call, oldest first: the refusals and failures
    // named above.
    std::vector<CashierMessage> TakeMessages() { return messages_.Take(); }

private:
    // 1 row found with its value, 0 none, -1 database failure.
    int ReadParam(const char* code, std::string& value);

    CDBOper& db_;
    CashierMessages messages_;
};
