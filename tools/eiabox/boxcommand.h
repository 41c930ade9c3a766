#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One line of eiabox's input (standard input or a scenario file):
//
//   call BOX PORT CALLED SECONDS   a call on a port: start bill, interim bills, end bill; CALLED
//                                  is digits, * and #, and \xHH for a raw byte (138\xFF0001)
//   offhook BOX PORT               the handset of a port is lifted (reported to the program)
//   onhook BOX PORT                the handset is hung up
//   silence BOX                    the box stops answering keep-alives
//   resume BOX                     the box answers keep-alives again
//   drop BOX                       the box cuts its TCP link
//   reset BOX                      the box resets itself: link cut, reset reported (UDP id 5)
//   resetlink BOX                  the box asks the program to reset its link (UDP id 4)
//   announce BOX                   an announcement without being asked
//   state BOX online|offline|fault the box reports its own state (frames 0x33, 0x34, 0x35)
//   status BOX                     a port status report without being asked
//   trace BOX TEXT...              a trace text, sent while the program has the box's trace on
//   wait SECONDS                   pause the input
//   waitlink BOX [SECONDS]         pause until the box is linked (default 30 s; failing ends the run)
//   quit                           end eiabox
//
// Ports are numbered from 0, as the program numbers its phones. Blank lines and lines starting with
// '#' do nothing.
struct BoxCommand {
    enum class Verb {
        Nothing,
        Call,
        OffHook,
        OnHook,
        Silence,
        Resume,
        Drop,
        Reset,
        ResetLink,
        Announce,
        State,
        Status,
        Trace,
        Wait,
        WaitLink,
        Quit,
    };
    Verb verb = Verb::Nothing;
    std::string box;
    int port = 0;            // from 0
    std::string called;      // Call: the bytes the bill carries
    double seconds = 0;      // Call (whole seconds), Wait, WaitLink
    std::string text;        // Trace
    std::uint8_t state = 0;  // State: the frame's command code
};

// The command of a line, or none with the reason in error.
std::optional<BoxCommand> ParseBoxCommand(std::string_view line, std::string& error);
