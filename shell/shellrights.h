#pragma once

#include "common/operatorprofile.h"

#include <string>
#include <vector>

// Which entries of the main window an operator sees. The restricted profile is the cashier's
// ("RT002"); every other rights code, and nobody logged in, gets the full one. The lists hold the
// object names of the menu entries and toolbar buttons.
namespace shellrights {

inline constexpr const char* kRestrictedRight = operatorprofile::kCashierRight;

bool FullProfile(const std::string& rightCode);

// Shown in both profiles.
const std::vector<std::string>& ShownInBoth();
// Shown in the full profile only; the actions themselves refuse a restricted operator too.
const std::vector<std::string>& FullOnly();
// Never shown; some still work through their shortcuts.
const std::vector<std::string>& NeverShown();
// Hidden at a chain's head office, which has no booths: the counter's work and the boxes' and
// phones' settings.
const std::vector<std::string>& BoothsOnly();
// Shown at a head office only, in the full profile: the reports across the chain's shops.
const std::vector<std::string>& HeadOfficeOnly();

}  // namespace shellrights
