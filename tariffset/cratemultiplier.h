#pragma once

#include <string>

class CDBOper;

// The rate multiplier without its widgets: one percentage kept in the parameter row MT001.
class CRateMultiplier {
public:
    static constexpr int kMax = 100000;
    enum class SaveResult { kSaved, kRefused, kEmpty, kFailed };

    CRateMultiplier(CDBOper& db, std::string operRight);

    // Reads the stored value (100 without a row); false after a failure ("获取费率浮动值失败!").
    bool Read();
    int Value() const { return value_; }

    // The text as typed.
    SaveResult Save(const std::string& text);

private:
    CDBOper& db_;
    std::string operRight_;
    int value_ = 100;
    bool exists_ = false;
};
