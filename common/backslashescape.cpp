/*
 * Copies text into a new string, putting a backslash before each character listed in special and
 * turning NUL, LF, CR, TAB and Ctrl-Z into letters after it.
 */
#include "common/backslashescape.h"

std::string BackslashEscape(std::string_view text, std::string_view special) {
    std::string out;
    // Reserves room for about one escape in eight characters, so 16 characters reserve 20 bytes;
    // more escapes simply let the string grow.
    out.reserve(text.size() + text.size() / 8 + 2);
    for (char c : text) {
        // An empty special copies text unchanged.
        if (special.find(c) == std::string_view::npos) {
            out.push_back(c);
            continue;
        }
        out.push_back('\\');
        switch (c) {
            case '\0':
                out.push_back('0');
                break;
            case '\n':
                out.push_back('n');
                break;
            case '\r':
                out.push_back('r');
                break;
            case '\t':
                out.push_back('t');
                break;
            case '\x1a':
                out.push_back('Z');
                break;
            default:
                out.push_back(c);
                break;
        }
    }
    return out;
}
