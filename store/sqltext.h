#pragma once

#include <string>
#include <string_view>

// Text for SQL statements. Every value that comes from outside the statement's own text goes in
// through one of these (or through a connection's Escape), so a quote, a backslash or any UTF-8
// text is stored exactly as given and can never change what the statement does.

// The text escaped for use between single quotes on a utf8mb4 connection: NUL, LF, CR, backslash,
// both quotes and Ctrl-Z are preceded by a backslash (the forms the server reads back unchanged).
// Multi-byte UTF-8 sequences never contain these bytes, so escaping byte by byte is exact.
std::string SqlEscape(std::string_view text);

// The text escaped and put between single quotes.
std::string SqlQuoted(std::string_view text);

// A number in the fixed form with six decimals ("%f"); values that are not finite (a fault
// upstream) are written as 0 so that they cannot break the statement.
std::string SqlFixed6(double value);

// The start of a statement for the daily log: the text before its first quoted value (at most
// 160 bytes), so that failures can be told apart without writing the values (a password hash,
// say) into the log.
std::string SqlStatementHead(std::string_view statement);
