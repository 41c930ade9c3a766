#pragma once

#include <optional>
#include <string>
#include <string_view>

// One line of k4200-link's standard input:
//
//   lock BOX PORT      close the lock of one port of a box
//   unlock BOX PORT    open it
//   lockbox BOX        close the locks of every phone port of the box (from tbl_phone)
//   unlockbox BOX      open them
//   status BOX         ask the box for its port status
//   find BOX           look for the box again
//   stats              how busy the link loop has been since the last stats
//   tariffs            export the tariff tables anew and switch rating to them (calls in
//                      progress keep their prices); prints "tariffs switched ..." or "tariffs kept: WHY"
//   quit               end k4200-link
//
// Blank lines and lines starting with '#' do nothing.
struct LinkCommand {
    enum class Verb { Nothing, Lock, Unlock, LockBox, UnlockBox, Status, Find, Stats, Tariffs, Quit };
    Verb verb = Verb::Nothing;
    std::string box;
    int port = 0;  // the port number as the box counts it
};

std::optional<LinkCommand> ParseLinkCommand(std::string_view line, std::string& error);
