/*
 * Reads and writes two shop-wide rows of tbl_param_code, the discount DT001 and the service fee
 * SF001, through the shared database connection, and collects each refusal and failure as a
 * cashier message. Every load and save first calls ReadParam, which tells a missing row (0) from a
 * database failure (-1). A missing row loads as the default, and on save it leads to an insert
 * instead of an update. Typed values are checked before any write, and stored values are checked
 * again on load, so a bad row is reported, not applied.
 */
#include "cashier/cchargeparams.h"

#include "common/trace.h"
#include "store/cdboper.h"

#include <optional>

namespace {

constexpr const char* kDiscountRange = "优惠折扣范围在[0~100]之间!";
constexpr const char* kBadFee = "手续费输入为非法浮点数,请重新输入!";

// Strips spaces, tabs and line ends from both ends; an all-blank text returns empty because
// find_first_not_of gives npos.
std::string Trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// A percentage 0 to 100 written with digits only; nothing for anything else.
std::optional<int> PercentOf(const std::string& text) {
    const std::string digits = Trimmed(text);
    if (digits.empty()) return std::nullopt;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        // The check after each digit stops at the first value above 100, so a long digit run never
        // overflows int: "101" fails on its third digit, while "0100" reads as 100.
        value = value * 10 + (c - '0');
        if (value > 100) return std::nullopt;
    }
    return value;
}

}  // namespace

int CChargeParams::ReadParam(const char* code, std::string& value) {
    // A query failure is -1 before the row count is looked at; with rows, only row 1's value is
    // taken.
    if (!db_.Query(std::string("select param_value from tbl_param_code where param_code='") + code + "'")) {
        return -1;
    }
    if (db_.NumRows() == 0) return 0;
    value = db_.FieldValue("param_value", 1);
    return 1;
}

int CChargeParams::LoadDiscount(int& percent) {
    std::string stored;
    const int found = ReadParam("DT001", stored);
    // Only a missing row sets the default; after a failure percent keeps whatever the caller
    // passed in.
    if (found == 0) percent = kDefaultDiscount;
    if (found <= 0) {
        if (found < 0) messages_.Error("获取优惠折扣失败!");
        return found;
    }
    const std::optional<int> value = PercentOf(stored);
    // A stored "50%" or "120" is a failure, logged with its raw text, not replaced by the default,
    // so a damaged row cannot quietly change what calls cost.
    if (!value) {
        LogMsg("DT001 的值 '%s' 不是 0 到 100 的整数", stored.c_str());
        messages_.Error("获取优惠折扣失败!");
        return -1;
    }
    percent = *value;
    return 1;
}

int CChargeParams::LoadServiceFee(Money& fee) {
    std::string stored;
    const int found = ReadParam("SF001", stored);
    if (found == 0) fee = Money();
    if (found <= 0) {
        if (found < 0) messages_.Error("获取手续费失败!");
        return found;
    }
    const std::optional<Money> value = Money::ParseStoredFen(stored);
    // The stored value is in fen and must lie between 0 and kMaxServiceFee (9 999 999 999 fen).
    if (!value || *value < Money() || *value > kMaxServiceFee) {
        LogMsg("SF001 的值 '%s' 不是有效的手续费", stored.c_str());
        messages_.Error("获取手续费失败!");
        return -1;
    }
    fee = *value;
    return 1;
}

CChargeParams::SaveResult CChargeParams::SaveDiscount(const std::string& text, const std::string& operRight,
                                                      int* saved) {
    TraceMsg(1, "Begin CChargeParams::SaveDiscount");
    // Only the cashier rights code is refused; every other code may change the value.
    if (operRight == kCashierRight) {
        messages_.Info("当前操作员没有修改优惠折扣的权限!");
        return SaveResult::kRefused;
    }
    std::string stored;
    // The row is read only to choose between update and insert; a read failure stops before the
    // typed text is checked, and blank text gives kEmpty only after a successful read.
    const int found = ReadParam("DT001", stored);
    if (found < 0) {
        messages_.Error("获取优惠折扣失败!");
        return SaveResult::kFailed;
    }
    if (Trimmed(text).empty()) return SaveResult::kEmpty;
    const std::optional<int> percent = PercentOf(text);
    if (!percent) {
        messages_.Info(kDiscountRange);
        return SaveResult::kRefused;
    }
    // The parsed number is stored, not the typed text, so " 050 " is written as "50".
    const std::string value = std::to_string(*percent);
    if (found > 0) {
        if (!db_.Execute("update tbl_param_code set param_value='" + value + "' where param_code='DT001'")) {
            messages_.Error("修改优惠折扣失败!");
            return SaveResult::kFailed;
        }
    } else if (db_.ExecuteInsert("insert tbl_param_code(param_code,param_name,param_value) values('DT001','"
                                 "优惠折扣!','" +
                                 value + "')") != 1) {
        messages_.Error("增加优惠折扣失败!");
        return SaveResult::kFailed;
    }
    // saved is written only when the value was stored.
    if (saved != nullptr) *saved = *percent;
    TraceMsg(1, "End   CChargeParams::SaveDiscount");
    return SaveResult::kSaved;
}

CChargeParams::SaveResult CChargeParams::SaveServiceFee(const std::string& text, const std::string& operRight,
                                                        Money* saved) {
    TraceMsg(1, "Begin CChargeParams::SaveServiceFee");
    if (operRight == kCashierRight) {
        messages_.Info("当前操作员没有修改手续费的权限!");
        return SaveResult::kRefused;
    }
    std::string stored;
    const int found = ReadParam("SF001", stored);
    if (found < 0) {
        messages_.Error("获取手续费失败!");
        return SaveResult::kFailed;
    }
    if (Trimmed(text).empty()) return SaveResult::kEmpty;
    Money::ParseError error = Money::ParseError::kNone;
    // The fee is typed in yuan; a negative amount gets its own message, while any other parse
    // error or a fee above the maximum gets kBadFee.
    const std::optional<Money> fee = Money::ParseYuan(text, &error);
    if (!fee && error == Money::ParseError::kNegative) {
        messages_.Info("手续费应该大于等于0!");
        return SaveResult::kRefused;
    }
    if (!fee || *fee > kMaxServiceFee) {
        messages_.Info(kBadFee);
        return SaveResult::kRefused;
    }
    // Stored in fen through SqlFen, the unit LoadServiceFee parses back.
    const std::string value = fee->SqlFen();
    if (found > 0) {
        if (!db_.Execute("update tbl_param_code set param_value='" + value + "' where param_code='SF001'")) {
            messages_.Error("向数据库表修改手续费失败!");
            return SaveResult::kFailed;
        }
    } else if (db_.ExecuteInsert("insert tbl_param_code(param_code,param_name,param_value) values('SF001','"
                                 "通话手续费','" +
                                 value + "')") != 1) {
        messages_.Error("向数据库表插入新的手续费失败!");
        return SaveResult::kFailed;
    }
    if (saved != nullptr) *saved = *fee;
    TraceMsg(1, "End   CChargeParams::SaveServiceFee");
    return SaveResult::kSaved;
}
