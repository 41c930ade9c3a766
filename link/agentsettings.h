#pragma once

#include "store/database_param.h"
#include "tariff/crate.h"

#include <cstddef>
#include <cstdint>
#include <string>

// What the agent needs of the settings store. The programs read it (ReadAgentSettings, their
// edge) and hand the reading to the agent through AgentOptions::settings, so the agent and the
// tariff engine never open the store themselves; every agent a program makes (each full reload
// of the booths makes one) reads it anew, so it sees what the owner changed meanwhile.
struct AgentSettings {
    database_param db;                                // the shop's database
    bool dbRead = false;                              // false: the store held no database values
    std::uint32_t baseFee = CRate::kDefaultBaseFee;   // fen a minute when no tariff prices a call
    bool usePcClock = false;                          // tickets get this computer's clock (SysDateTime)
    std::string socketIP;                             // the link's address; empty: every address
    std::size_t unchosenAddresses = 0;                // this computer's addresses while none is chosen
    std::string broadcastIP = "255.255.255.255";      // where the link looks for boxes
};

// Reads the database key and the main key. An empty SocketIP with exactly one address on this
// computer chooses that address and stores it; with several, none is chosen and their number is
// kept for the owner's reminder.
AgentSettings ReadAgentSettings();
