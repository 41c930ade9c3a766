#pragma once

#include "chain/chainoffice.h"
#include "store/database_param.h"

#include <string>
#include <vector>

// The head office's reports as text for scripts: one header line, then one tab-separated line per
// shop and one for the chain ("total"). A shop whose copy is not current says as of when it is.
//   income DAY [--shop N]
//   history FROM TO [--shop N] [--phone P]   FROM and TO "YYYY-MM-DD" (TO's whole day) or
//                                             "YYYY-MM-DD hh:mm:ss" (TO not included)
//   shift DAY [--shop N]
namespace reportcommands {

// Whether args name one of the reports (their values are checked when it runs).
bool IsReport(const std::vector<std::string>& args);
// Prints the report; 0 done, 1 failed, 2 wrong arguments (message on standard error).
int Run(const database_param& office, const std::vector<chain::ChannelState>& channels,
        const std::vector<std::string>& args);

}  // namespace reportcommands
