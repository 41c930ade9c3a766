/*
 * Parses one line typed to k4200-link into a LinkCommand. It splits the line on whitespace and
 * looks up the first word in a table of verbs and their exact word counts. It then takes the box
 * from the second word and a port of 0 to 255 from the third. On failure it returns nullopt with
 * the reason in error; blank and '#' lines return a default command.
 */
#include "tools/k4200-link/linkcommand.h"

#include <charconv>
#include <sstream>
#include <vector>

std::optional<LinkCommand> ParseLinkCommand(std::string_view line, std::string& error) {
    std::istringstream stream{std::string(line)};
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    LinkCommand command;
    // A blank or '#' line succeeds with a default-constructed command and leaves error untouched.
    if (words.empty() || words[0][0] == '#') return command;
    const std::string& verb = words[0];
    struct Form {
        const char* name;
        LinkCommand::Verb verb;
        // The count includes the verb, so "lock BOX-01 3" is three words.
        std::size_t words;  // with the verb
    };
    static const Form forms[] = {
        {"lock", LinkCommand::Verb::Lock, 3},       {"unlock", LinkCommand::Verb::Unlock, 3},
        {"lockbox", LinkCommand::Verb::LockBox, 2}, {"unlockbox", LinkCommand::Verb::UnlockBox, 2},
        {"status", LinkCommand::Verb::Status, 2},   {"find", LinkCommand::Verb::Find, 2},
        {"stats", LinkCommand::Verb::Stats, 1},     {"quit", LinkCommand::Verb::Quit, 1},
        {"tariffs", LinkCommand::Verb::Tariffs, 1},
    };
    for (const Form& form : forms) {
        if (verb != form.name) continue;
        // The count must match exactly, so a bare "lockbox" fails with "lockbox takes 1
        // argument(s)".
        if (words.size() != form.words) {
            error = verb + " takes " + std::to_string(form.words - 1) + " argument(s)";
            return std::nullopt;
        }
        command.verb = form.verb;
        if (form.words > 1) command.box = words[1];
        if (form.words > 2) {
            const std::string& port = words[2];
            // The whole word must parse as a decimal: "3x" stops early and fails the end check,
            // and "256" fails the range check.
            const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), command.port);
            if (ec != std::errc() || end != port.data() + port.size() || command.port < 0 ||
                command.port > 255) {
                error = "a port is 0 to 255: " + port;
                return std::nullopt;
            }
        }
        return command;
    }
    // A verb that matches no table entry.
    error = "unknown command " + verb;
    return std::nullopt;
}
