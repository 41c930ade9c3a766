#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One stand-in box as given on the command line: NAME,ADDRESS[,PORTS[,VERSION[,NUMBER[,DOMAIN]]]]
// The names are given in UTF-8; the box sends them in GBK.
struct BoxSpec {
    std::string name;                         // announced name (its hardware address text)
    std::string gbkName;                      // name as sent
    std::uint32_t ip = 0;                     // network order
    int ports = 8;                            // 1 to 64, numbered from 0
    std::optional<std::uint8_t> version{20};  // none: announces no version byte
    std::uint16_t number = 1;                 // box number (m_nEIA_NO)
    std::string domain;                       // name in the domain-name answer; empty for none
    std::string gbkDomain;                    // domain as sent
};

// The box's own habits, which the link leaves to the box.
struct BoxTimings {
    std::chrono::milliseconds interim{30000};      // interim bill period (version above 19)
    std::chrono::milliseconds billRetry{3000};     // an unanswered bill is sent again after this
    std::chrono::milliseconds connectLimit{3000};  // a TCP connect that takes longer fails
    std::uint32_t feePerUnit = 30;                 // the box's own fee per charge unit
    std::uint32_t unitSeconds = 60;                // one charge unit per started period
};

struct EiaBoxOptions {
    std::vector<BoxSpec> boxes;
    BoxTimings timings;
    std::string scenario;                  // file of command lines run before standard input
    std::optional<std::uint32_t> program;  // where unasked packets go before a find was heard
};

std::optional<EiaBoxOptions> ParseEiaBoxOptions(const std::vector<std::string>& args, std::string& error);
const char* EiaBoxUsage();
