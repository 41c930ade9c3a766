/*
 * Finds the context-help topic for a window in an INI-style index. ReadValue scans the file line
 * by line for the key inside the named section, and LookUpHelp turns the first nine characters of
 * the value into a default, topic or nothing result.
 */
#include "shell/helpindex.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>

namespace {

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Lines are trimmed, and blank lines and ';' lines are skipped. The first matching key wins, even
// when its section name appears more than once, and the value comes back untrimmed. A file that
// will not open gives no lines, so the result is empty.
std::string ReadValue(const std::string& indexFile, const std::string& section, const std::string& key) {
    std::ifstream in(indexFile);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        line = Trimmed(line);
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            // For example, "[ Main ]" matches the section "main". A header with no ']' ends any
            // section the scan was in.
            inSection = close != std::string::npos && SameName(Trimmed(line.substr(1, close - 1)), section);
            continue;
        }
        const auto equals = line.find('=');
        if (!inSection || equals == std::string::npos) continue;
        if (SameName(Trimmed(line.substr(0, equals)), key)) return line.substr(equals + 1);
    }
    return std::string();
}

}  // namespace

HelpTarget LookUpHelp(const std::string& indexFile, const std::string& section, const std::string& key) {
    // The index keeps at most nine characters of a value.
    const std::string value = Trimmed(ReadValue(indexFile, section, key).substr(0, 9));
    if (value.empty()) return {HelpTarget::Kind::kDefault, 0};
    int topic = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), topic);
    // The whole trimmed text must be a number other than zero. "42" gives topic 42, while "12a",
    // "0" and "+5" give nothing. from_chars accepts a leading minus, so "-5" gives topic -5.
    if (error != std::errc() || end != value.data() + value.size() || topic == 0)
        return {HelpTarget::Kind::kNothing, 0};
    return {HelpTarget::Kind::kTopic, topic};
}
