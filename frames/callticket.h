#pragma once

#include <cstddef>
#include <cstdint>

// What a bill frame was, as the agent saw it (CallTicket::frame_kind).
constexpr std::uint8_t EIA_BILL_ACCOUNT_NONE = 0;
constexpr std::uint8_t EIA_BILL_ACCOUNT_ON = 3;            // call start (duration 0)
constexpr std::uint8_t EIA_BILL_ACCOUNT_OFF = 4;           // call ended
constexpr std::uint8_t EIA_BILL_ACCOUNT_MIDDLE_FRAME = 5;  // interim bill of a running call

// Widths of the text fields of a CallTicket, terminating NUL included.
constexpr std::size_t kTicketEiaNameSize = 50;
constexpr std::size_t kTicketCallerSize = 20;
constexpr std::size_t kTicketCalledSize = 28;
constexpr std::size_t kTicketTimeSize = 20;  // "YYYY-MM-DD hh:mm:ss"
constexpr std::size_t kTicketSpanSize = 9;   // "HH:MM:SS"
constexpr std::size_t kTicketCallTypeSize = 6;
constexpr std::size_t kTicketAddressSize = 40;

// Longest dialled number a ticket keeps, although the bill frame carries 28 bytes of it.
constexpr std::size_t kTicketCalledKeep = 19;

// One call, built by the agent from a bill frame, completed by call rating, shown by the port
// monitor and stored as a row of tbl_ticket. Every member starts zeroed, so a ticket that is
// declared and then partly filled has empty strings in the fields nobody set.
// Text fields always hold a NUL-terminated string within their width.
struct CallTicket {
    char eia_name[kTicketEiaNameSize] = {};           // box name (set by the port monitor)
    std::uint32_t csn = 0;                            // the box's serial number of the bill
    std::uint16_t eia_no = 0;                         // box number
    std::uint8_t port_no = 0;                         // port of the box
    std::uint8_t valid_flag = 0;                      // bill flag, later overwritten by rating
    char caller[kTicketCallerSize] = {};              // at most 19 characters
    char called[kTicketCalledSize] = {};              // at most kTicketCalledKeep characters
    char recv_time[kTicketTimeSize] = {};             // local clock when the ticket was built
    char start_time[kTicketTimeSize] = {};            // "YYYY-MM-DD hh:mm:ss"
    char end_time[kTicketTimeSize] = {};              // "YYYY-MM-DD hh:mm:ss"
    std::uint32_t time_span = 0;                      // duration in seconds
    char stime_span[kTicketSpanSize] = {};            // duration as "HH:MM:SS"
    char call_type[kTicketCallTypeSize] = {};         // "TH" and three digits
    char address[kTicketAddressSize] = {};            // place name of the matched callee prefix
    double rate = 0.0;                                // rate applied
    std::uint32_t counter = 0;                        // charge units
    double total_fee = 0.0;                           // fee in fen
    std::uint8_t frame_kind = EIA_BILL_ACCOUNT_NONE;  // EIA_BILL_ACCOUNT_*
    // The end time the box itself sent, kept when end_time shows the computer's clock instead:
    // a bill the box sends again must give the same duplicate-check key. Empty for tickets the
    // program made itself.
    char box_end_time[kTicketTimeSize] = {};
};
