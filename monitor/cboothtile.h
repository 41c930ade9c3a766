#pragma once

#include "monitor/cmonitorview.h"

#include <cstdint>
#include <string>
#include <vector>

class CDBOper;

// Tile colours as colour values of the original screens (0x00BBGGRR; the top bit marks a system
// colour). The window maps them to real colours; the colour class travels with the settlement.
constexpr std::uint32_t kClTeal = 0x808000;      // normal, and every new tile
constexpr std::uint32_t kClLime = 0x00FF00;      // a call is in progress
constexpr std::uint32_t kClInfoBk = 0x80000018;  // the selected tile
constexpr std::uint32_t kClRed = 0x0000FF;       // unpaid tickets wait

// 5 teal (and any colour not listed), 6 lime, 7 selected, 8 red.
int ColorClassOf(std::uint32_t color);

// What the call fields of a tile show for a call in progress or just ended.
struct ActiveCallText {
    std::string precharge;  // prepaid balance in yuan
    std::string charge;     // fee in yuan
    std::string callee;
    std::string timelong;  // "HH:MM:SS"
    std::string address;
    std::string rate;  // rate in yuan
};

// One booth tile without its widgets: which phone it shows, the port state the port monitor
// last gave, the phone's unpaid tickets and prepaid balance from the database, the hint and the
// tile colour. Money is whole fen.
class CBoothTile {
public:
    // The tile's caption is prefix + phone id ("话机" from the port monitor). Loads nothing: the
    // window calls the loaders, which may show messages.
    void SetPhone(int phoneId, int portNo, const std::string& eiaName, const std::string& captionPrefix);

    // The phone's unpaid tickets: count and sums. The number of tickets, or -1 after a database
    // failure (error box "获取话单失败"; the sums are then 0).
    int LoadUnpaidTickets(CDBOper& db);
    // The phone's open balance (0 without a balance row). The number of balance rows, or -1
    // after a database failure (error box "获取预存款失败!"; the balance held stays).
    int LoadPrepaid(CDBOper& db);
    // The tile is shown: its tickets are loaded, and unpaid ones turn it red.
    void Show(CDBOper& db);

    void SetPortState(const PortState& state) { state_ = state; }
    // The eight hint lines: box, port, state, prepaid, callable minutes, tickets, fee, seconds.
    std::vector<std::string> HintLines() const;
    // The hint lines joined by line breaks.
    std::string Hint() const;

    // A new colour remembers the one it replaces; the same colour again changes nothing.
    void SetTileColor(std::uint32_t color);
    void RestoreTileColor();
    std::uint32_t Color() const { return color_; }
    int ColorClass() const { return ColorClassOf(color_); }

    // What the prepaid guard says of the booth: the callable minutes follow its time left.
    void SetPrepaid(const PrepaidCall& call);
    const PrepaidCall& Prepaid() const { return prepaid_; }
    // The line under the call fields: the callable minutes while a call runs on a deposit, why
    // the booth was locked, or nothing.
    std::string CallableText() const;
    // The tile flashes while the warning time runs.
    bool Flashing() const { return prepaid_.guarded && prepaid_.warning && !prepaid_.locked; }

    // The call fields for a call in progress or just ended.
    ActiveCallText ActiveCall(const CallTicket& ticket) const;

    int PhoneId() const { return phoneId_; }
    int PortNo() const { return portNo_; }
    const std::string& EiaName() const { return eiaName_; }
    const std::string& Caption() const { return caption_; }
    const PortState& State() const { return state_; }
    std::int64_t PrepaidFen() const { return prepaidFen_; }
    std::int64_t UnpaidFen() const { return unpaidFen_; }
    std::int64_t UnpaidSeconds() const { return unpaidSeconds_; }
    std::int64_t UnpaidCounter() const { return unpaidCounter_; }
    int TicketCount() const { return ticketCount_; }
    std::int64_t CallableMinutes() const { return callableMinutes_; }

    // Texts of the display fields.
    std::string PortIdText() const;         // LblPortID: "(7)"
    std::string PrechargeText() const;      // EdPrecharge
    std::string TotalChargeText() const;    // EdTotalCharge
    std::string TotalTimelongText() const;  // EdTotalTimelong: the units counted
    std::string TicketNumText() const;      // LblTicketNum

private:
    int phoneId_ = 0;
    int portNo_ = 0;
    std::string eiaName_;
    std::string caption_ = "话机";
    PortState state_;
    std::int64_t prepaidFen_ = 0;
    std::int64_t callableMinutes_ = 0;
    std::int64_t unpaidFen_ = 0;
    std::int64_t unpaidSeconds_ = 0;
    std::int64_t unpaidCounter_ = 0;
    int ticketCount_ = 0;
    PrepaidCall prepaid_;
    std::uint32_t color_ = kClTeal;
    std::uint32_t previousColor_ = kClTeal;
};
