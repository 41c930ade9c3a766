/*
 * Builds escaped, quoted and fixed-decimal SQL text, and the head of a statement for logging.
 */
#include "store/sqltext.h"
#include "common/backslashescape.h"

#include <cmath>
#include <cstdio>

std::string SqlEscape(std::string_view text) {
    // The explicit length 7 keeps the leading NUL in the set; built from a C string, the set would
    // end at that NUL and be empty.
    return BackslashEscape(text, std::string_view("\0\n\r\\'\"\x1a", 7));
}

std::string SqlQuoted(std::string_view text) {
    return "'" + SqlEscape(text) + "'";
}

std::string SqlFixed6(double value) {
    if (!std::isfinite(value)) value = 0.0;
    char buffer[400];
    // Non-finite values were replaced above, and even the largest double needs about 317
    // characters in %f form, so 400 bytes always hold the result.
    snprintf(buffer, sizeof(buffer), "%f", value);
    return buffer;
}

std::string SqlStatementHead(std::string_view statement) {
    // With no quote, find gives npos and the whole statement is kept; it is then cut to 160 bytes,
    // and "..." is added only when something was dropped.
    std::string_view head = statement.substr(0, statement.find('\''));
    if (head.size() > 160) head = head.substr(0, 160);
    std::string text(head);
    if (head.size() < statement.size()) text += "...";
    return text;
}
