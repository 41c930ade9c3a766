#pragma once

#include <string>
#include <string_view>

// Escapes the characters listed in `special` with a backslash: NUL, LF, CR, TAB and Ctrl-Z take
// their letter forms (\0, \n, \r, \t, \Z), any other listed character is written after a plain
// backslash (\\, \', \"). Characters not listed pass unchanged. The SQL literal, the settings
// files, the ticket journal and the client option file each pick the set their reader expects.
std::string BackslashEscape(std::string_view text, std::string_view special);
