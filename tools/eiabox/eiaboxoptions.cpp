/*
 * Turns the program's arguments into EiaBoxOptions: options that take the next argument as their
 * value, and positional box specs. ParseBox splits a spec on commas and checks each field. It
 * keeps BoxSpec defaults for fields that are missing or empty, and converts the name and domain to
 * GBK to check their byte length. ParseEiaBoxOptions gives boxes without a NUMBER their 1-based
 * position and rejects a repeated name or address. Every failure returns nullopt with the reason
 * in error.
 */
#include "tools/eiabox/eiaboxoptions.h"

#include "portwire/netutil.h"
#include "tools/eiabox/gbktext.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

namespace {

// A 32-byte field with its terminating NUL leaves 31 bytes. At 2 GBK bytes per Chinese character,
// that is at most 15 such characters.
constexpr std::size_t kMaxName = 31;  // GBK bytes: the domain-name field is 32 bytes with its NUL

// getline drops a trailing empty field, so one is added back: "a,b," gives three parts, and "a,,b"
// gives "a", "" and "b". Empty text gives no parts.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator)) parts.push_back(part);
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

// The whole text must be digits: from_chars here takes no sign and no spaces, so "12x", "" and
// "-1" all fail. An out-of-range number fails with result_out_of_range. most is inclusive.
bool ParseUnsigned(const std::string& text, unsigned long most, unsigned long& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value <= most;
}

// The argument is decimal seconds, strictly above 0 and at most 86400, rounded to milliseconds:
// "0.5" gives 500 ms. The !(seconds > 0) form also rejects NaN, and "inf" fails the upper bound.
// strtod also accepts forms like "1e1", which gives 10 s.
bool ParseDuration(const std::string& text, std::chrono::milliseconds& value) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(seconds > 0) || seconds > 86400) return false;
    value = std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000)));
    return true;
}

std::optional<BoxSpec> ParseBox(const std::string& text, std::uint16_t position, std::string& error) {
    const std::vector<std::string> parts = Split(text, ',');
    if (parts.size() < 2 || parts.size() > 6) {
        error = "a box is NAME,ADDRESS[,PORTS[,VERSION[,NUMBER[,DOMAIN]]]]: " + text;
        return std::nullopt;
    }
    BoxSpec box;
    box.name = parts[0];
    const auto gbkName = Utf8ToGbk(box.name);
    if (!gbkName) {
        error = "a box name is UTF-8 text that GBK can carry: " + text;
        return std::nullopt;
    }
    box.gbkName = *gbkName;
    // The length limit applies to the GBK bytes, not the UTF-8 input, and an empty name is
    // refused.
    if (box.gbkName.empty() || box.gbkName.size() > kMaxName) {
        error = "a box name has 1 to 31 bytes in GBK (a Chinese character takes 2): " + text;
        return std::nullopt;
    }
    const auto ip = ParseDottedIp(parts[1].c_str());
    if (!ip) {
        error = "not a dotted IPv4 address: " + parts[1];
        return std::nullopt;
    }
    box.ip = *ip;
    unsigned long value = 0;
    // An empty PORTS field keeps the default; "0" and anything above 64 are refused.
    if (parts.size() > 2 && !parts[2].empty()) {
        if (!ParseUnsigned(parts[2], 64, value) || value == 0) {
            error = "a box has 1 to 64 ports: " + text;
            return std::nullopt;
        }
        box.ports = static_cast<int>(value);
    }
    if (parts.size() > 3 && !parts[3].empty()) {
        if (parts[3] == "none") {
            box.version.reset();
        } else if (ParseUnsigned(parts[3], 255, value)) {
            box.version = static_cast<std::uint8_t>(value);
        } else {
            error = "a version is 0 to 255 or none: " + text;
            return std::nullopt;
        }
    }
    // The position is the default number, and an explicit NUMBER field replaces it.
    box.number = position;
    if (parts.size() > 4 && !parts[4].empty()) {
        if (!ParseUnsigned(parts[4], 65535, value)) {
            error = "a box number is 0 to 65535: " + text;
            return std::nullopt;
        }
        box.number = static_cast<std::uint16_t>(value);
    }
    box.domain = box.name;
    // The domain defaults to the name. "-" gives an empty domain, which, unlike the name, is
    // accepted.
    if (parts.size() > 5) box.domain = parts[5] == "-" ? "" : parts[5];
    const auto gbkDomain = Utf8ToGbk(box.domain);
    if (!gbkDomain) {
        error = "a domain name is UTF-8 text that GBK can carry: " + text;
        return std::nullopt;
    }
    box.gbkDomain = *gbkDomain;
    if (box.gbkDomain.size() > kMaxName) {
        error = "a domain name has at most 31 bytes in GBK (a Chinese character takes 2): " + text;
        return std::nullopt;
    }
    return box;
}

}  // namespace

// Options and boxes may come in any order, and a repeated option takes its last value.
std::optional<EiaBoxOptions> ParseEiaBoxOptions(const std::vector<std::string>& args, std::string& error) {
    EiaBoxOptions options;
    std::set<std::string> names;
    std::set<std::uint32_t> addresses;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option given as the last argument has no value. It then falls through to the dash
        // branch and is reported as unknown: a trailing "--fee" fails as "unknown option --fee".
        const bool hasValue = i + 1 < args.size();
        unsigned long value = 0;
        if (arg == "--scenario" && hasValue) {
            options.scenario = args[++i];
        } else if (arg == "--interim" && hasValue) {
            if (!ParseDuration(args[++i], options.timings.interim)) {
                error = "--interim takes seconds";
                return std::nullopt;
            }
        } else if (arg == "--bill-retry" && hasValue) {
            if (!ParseDuration(args[++i], options.timings.billRetry)) {
                error = "--bill-retry takes seconds";
                return std::nullopt;
            }
        } else if (arg == "--fee" && hasValue) {
            if (!ParseUnsigned(args[++i], 1000000, value)) {
                error = "--fee takes a whole number of fen";
                return std::nullopt;
            }
            options.timings.feePerUnit = static_cast<std::uint32_t>(value);
        } else if (arg == "--unit" && hasValue) {
            if (!ParseUnsigned(args[++i], 3600, value) || value == 0) {
                error = "--unit takes 1 to 3600 seconds";
                return std::nullopt;
            }
            options.timings.unitSeconds = static_cast<std::uint32_t>(value);
        } else if (arg == "--program" && hasValue) {
            options.program = ParseDottedIp(args[++i].c_str());
            if (!options.program) {
                error = "--program takes a dotted IPv4 address";
                return std::nullopt;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            error = "unknown option " + arg;
            return std::nullopt;
        } else {
            // The position counts the boxes accepted so far plus one, so the third box gets number
            // 3 unless its spec gives a NUMBER.
            auto box = ParseBox(arg, static_cast<std::uint16_t>(options.boxes.size() + 1), error);
            if (!box) return std::nullopt;
            // insert().second is false when the name or address was already taken. The address is
            // checked only after the name passes.
            if (!names.insert(box->name).second || !addresses.insert(box->ip).second) {
                error = "every box needs a name and an address of its own: " + arg;
                return std::nullopt;
            }
            options.boxes.push_back(std::move(*box));
        }
    }
    if (options.boxes.empty()) {
        error = "no box given";
        return std::nullopt;
    }
    return options;
}

// Returns a string literal, so the caller neither frees nor copies it. The defaults it states
// match the initializers in BoxSpec and BoxTimings: 8 ports, version 20, 30 s, 3 s, 30 and 60.
const char* EiaBoxUsage() {
    return "usage: eiabox [options] BOX...\n"
           "  A stand-in for one or more line boxes: answers the program's finds, links on its invites,\n"
           "  answers its queries and lock commands and sends bills for calls given as commands.\n"
           "  BOX is NAME,ADDRESS[,PORTS[,VERSION[,NUMBER[,DOMAIN]]]]\n"
           "    NAME     the box's name, given in UTF-8 and sent in GBK (at most 31 GBK bytes)\n"
           "    ADDRESS  the box's own IPv4 address on this machine (127.0.0.2, 127.0.0.3, ...)\n"
           "    PORTS    how many telephone ports, 1 to 64 (default 8), numbered from 0\n"
           "    VERSION  announced version, 0 to 255 or none (default 20; above 19 sends interim bills)\n"
           "    NUMBER   the box number (default: 1 for the first box, 2 for the second, ...)\n"
           "    DOMAIN   the name in the domain-name answer (default NAME, - for none)\n"
           "  --scenario FILE       run the command lines of FILE before those on standard input\n"
           "  --interim SECONDS     interim bill period (default 30)\n"
           "  --bill-retry SECONDS  send an unanswered bill again after (default 3)\n"
           "  --fee FEN             the box's fee per charge unit (default 30)\n"
           "  --unit SECONDS        one charge unit per started period (default 60)\n"
           "  --program IP          where unasked packets go before the program's find was heard\n"
           "  Commands, one per line: call BOX PORT CALLED SECONDS, offhook BOX PORT, onhook BOX PORT,\n"
           "  silence BOX, resume BOX, drop BOX, reset BOX, resetlink BOX, announce BOX,\n"
           "  state BOX online|offline|fault, status BOX, trace BOX TEXT, wait SECONDS,\n"
           "  waitlink BOX [SECONDS], quit. Lines starting with # are comments.\n"
           "    PORT     0 to PORTS-1 (the first port is 0)\n"
           "    CALLED   1 to 27 bytes: digits, * and #, and \\xHH for any other byte except 00,\n"
           "             e.g. call BOX-1 0 138\\xFF0001 60 sends the byte FF inside the number\n"
           "  eiabox runs until quit, Ctrl-C or SIGTERM, also after its input has ended. It prints one line\n"
           "  per packet or frame a box sends (>) or receives (<) and per change of its link (!).\n";
}
