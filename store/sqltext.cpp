#include "sqltext.h"

#include <cmath>
#include <cstdio>

std::string SqlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 2);
    for (char c : text) {
        switch (c) {
            case '\0':
                out += "\\0";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\'':
                out += "\\'";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\x1a':
                out += "\\Z";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

std::string SqlQuoted(std::string_view text) {
    return "'" + SqlEscape(text) + "'";
}

std::string SqlFixed6(double value) {
    if (!std::isfinite(value)) value = 0.0;
    char buffer[400];
    snprintf(buffer, sizeof(buffer), "%f", value);
    return buffer;
}

std::string SqlStatementHead(std::string_view statement) {
    std::string_view head = statement.substr(0, statement.find('\''));
    if (head.size() > 160) head = head.substr(0, 160);
    std::string text(head);
    if (head.size() < statement.size()) text += "...";
    return text;
}
