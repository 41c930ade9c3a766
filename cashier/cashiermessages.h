#pragma once

#include <string>
#include <utility>
#include <vector>

// A message for the cashier in the window's own words: an information box or an error box.
struct CashierMessage {
    enum class Kind { kInfo, kError };
    Kind kind = Kind::kInfo;
    std::string text;

    bool operator==(const CashierMessage&) const = default;
};

// What a cashier core has to tell the cashier, oldest first. The cores run without anyone to
// show a box to (tests, tools, the benchmark), so they only collect; the window that called
// shows the messages as soon as the call returns, which keeps their order and their moment.
class CashierMessages {
public:
    void Info(std::string text) { list_.push_back({CashierMessage::Kind::kInfo, std::move(text)}); }
    void Error(std::string text) { list_.push_back({CashierMessage::Kind::kError, std::move(text)}); }
    // Takes over another core's messages, after these.
    void Append(std::vector<CashierMessage> more) {
        for (CashierMessage& message : more) list_.push_back(std::move(message));
    }
    // The messages collected since the last Take; none are kept.
    std::vector<CashierMessage> Take() { return std::exchange(list_, {}); }
    bool Empty() const { return list_.empty(); }

private:
    std::vector<CashierMessage> list_;
};
