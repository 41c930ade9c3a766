/*
 * Turns one input line into a BoxCommand. The line is split on whitespace, and the first word
 * picks a VerbShape from a fixed table that gives the word count and the usage text. The remaining
 * words are then checked and converted into the command's fields for that verb. A blank line, or
 * one whose first word starts with '#', yields a command whose verb is Nothing. Any error yields
 * no command, with a message in error, most often the verb's usage line. The returned command
 * holds its own strings, so the line need not outlive it.
 */
#include "tools/eiabox/boxcommand.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

constexpr int kMaxPort = 63;            // ports are numbered from 0
// The limit counts bytes after \xHH escapes are decoded, not characters typed.
constexpr std::size_t kMaxCalled = 27;  // the bill's 28-byte field keeps its NUL
// Waits and calls are capped at one day, 86400 seconds.
constexpr double kMaxCallSeconds = 24 * 3600;
// The wait used when a waitlink line gives no seconds.
constexpr double kDefaultLinkWait = 30;

// Splits on runs of whitespace and never yields an empty word. Each word is a view into line, and
// the Trace case relies on that to find the word's offset in the line.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The whole text must be the number: "7" passes, while "7x", "+7" or a value beyond int range
// fails.
bool ParseInt(std::string_view text, int& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// strtod needs a NUL-terminated string, hence the copy. The word passes only if strtod consumed
// all of it and the value is from 0 to kMaxCallSeconds. Fractions pass here; Call separately
// requires whole seconds.
bool ParseSeconds(std::string_view text, double& value) {
    const std::string copy(text);
    char* end = nullptr;
    value = std::strtod(copy.c_str(), &end);
    return !copy.empty() && *end == '\0' && value >= 0 && value <= kMaxCallSeconds;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The called number's bytes as the bill carries them: digits, * and # as typed, and \xHH for any
// other byte, so a test can send what a faulty or foreign box would.
std::optional<std::string> CalledBytes(std::string_view word) {
    std::string called;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (c == '\\') {
            if (i + 3 >= word.size()) return std::nullopt;  // cut short
            if (word[i + 1] != 'x' && word[i + 1] != 'X') return std::nullopt;
            const int high = HexDigit(word[i + 2]);
            const int low = HexDigit(word[i + 3]);
            if (high < 0 || low < 0) return std::nullopt;
            // For \xFF this gives 15 * 16 + 15 = 255.
            const int byte = high * 16 + low;
            if (byte == 0) return std::nullopt;  // a NUL would end the field there
            called += static_cast<char>(byte);
            // Skips x and both digits; the loop's ++i then moves past the last one.
            i += 3;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '*' || c == '#') {
            called += c;
        } else {
            return std::nullopt;
        }
    }
    // "138\xFF0001" is 11 characters typed but only 8 bytes, so it passes.
    if (called.empty() || called.size() > kMaxCalled) return std::nullopt;
    return called;
}

struct VerbShape {
    BoxCommand::Verb verb;
    std::size_t words;  // including the verb; Trace and WaitLink may have more
    const char* usage;
};

// The table is built once. Its keys are string literals, so the views stay valid, and a lookup
// matches only the exact lower-case word.
const std::map<std::string_view, VerbShape>& Shapes() {
    using V = BoxCommand::Verb;
    static const std::map<std::string_view, VerbShape> shapes = {
        {"call", {V::Call, 5, "call BOX PORT CALLED SECONDS"}},
        {"offhook", {V::OffHook, 3, "offhook BOX PORT"}},
        {"onhook", {V::OnHook, 3, "onhook BOX PORT"}},
        {"silence", {V::Silence, 2, "silence BOX"}},
        {"resume", {V::Resume, 2, "resume BOX"}},
        {"drop", {V::Drop, 2, "drop BOX"}},
        {"reset", {V::Reset, 2, "reset BOX"}},
        {"resetlink", {V::ResetLink, 2, "resetlink BOX"}},
        {"announce", {V::Announce, 2, "announce BOX"}},
        {"state", {V::State, 3, "state BOX online|offline|fault"}},
        {"status", {V::Status, 2, "status BOX"}},
        {"trace", {V::Trace, 3, "trace BOX TEXT"}},
        {"wait", {V::Wait, 2, "wait SECONDS"}},
        {"waitlink", {V::WaitLink, 2, "waitlink BOX [SECONDS]"}},
        {"quit", {V::Quit, 1, "quit"}},
    };
    return shapes;
}

}  // namespace

std::optional<BoxCommand> ParseBoxCommand(std::string_view line, std::string& error) {
    using V = BoxCommand::Verb;
    const std::vector<std::string_view> words = Words(line);
    BoxCommand command;
    // front() is safe because Words never yields an empty word.
    if (words.empty() || words[0].front() == '#') return command;
    const auto shape = Shapes().find(words[0]);
    if (shape == Shapes().end()) {
        error = "unknown command \"" + std::string(words[0]) + "\"";
        return std::nullopt;
    }
    const VerbShape& s = shape->second;
    const bool moreAllowed = s.verb == V::Trace || s.verb == V::WaitLink;
    // Trace has no upper limit on words, waitlink allows 2 or 3, and every other verb needs
    // exactly its count. For example, "waitlink B 10 x" has 4 words and gets the usage message.
    const std::size_t most = s.verb == V::WaitLink ? 3 : (moreAllowed ? words.size() : s.words);
    if (words.size() < s.words || words.size() > most) {
        error = std::string("usage: ") + s.usage;
        return std::nullopt;
    }
    command.verb = s.verb;
    if (s.verb == V::Wait) {
        if (!ParseSeconds(words[1], command.seconds)) {
            error = "wait needs a number of seconds";
            return std::nullopt;
        }
        return command;
    }
    if (s.verb == V::Quit) return command;
    // Every verb except Wait and Quit names its box in the second word.
    command.box = words[1];

    switch (s.verb) {
        case V::Call:
        case V::OffHook:
        case V::OnHook:
            if (!ParseInt(words[2], command.port) || command.port < 0 || command.port > kMaxPort) {
                error = "a port is a number from 0 to 63";
                return std::nullopt;
            }
            if (s.verb != V::Call) break;
            if (const auto called = CalledBytes(words[3])) {
                command.called = *called;
            } else {
                error = "the called number is 1 to 27 digits, * or #, or bytes written \\xHH (not \\x00)";
                return std::nullopt;
            }
            if (!ParseSeconds(words[4], command.seconds) || command.seconds < 1 ||
                command.seconds != static_cast<double>(static_cast<long>(command.seconds))) {
                error = "a call lasts a whole number of seconds, at least 1";
                return std::nullopt;
            }
            break;
        case V::State:
            if (words[2] == "online") {
                // These are the frame command codes that the header lists for the three states.
                command.state = 0x33;
            } else if (words[2] == "offline") {
                command.state = 0x34;
            } else if (words[2] == "fault") {
                command.state = 0x35;
            } else {
                error = std::string("usage: ") + s.usage;
                return std::nullopt;
            }
            break;
        case V::Trace: {
            // The text is the rest of the line after the box name, as typed.
            const std::size_t start = static_cast<std::size_t>(words[2].data() - line.data());
            std::string_view text = line.substr(start);
            while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
                text.remove_suffix(1);
            command.text = text;
            break;
        }
        case V::WaitLink:
            // Set first, so the two-word form keeps the default.
            command.seconds = kDefaultLinkWait;
            if (words.size() == 3 && !ParseSeconds(words[2], command.seconds)) {
                error = "waitlink takes a number of seconds";
                return std::nullopt;
            }
            break;
        default:
            break;
    }
    return command;
}
