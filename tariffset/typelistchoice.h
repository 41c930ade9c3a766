#pragma once

// The batch change of prefixes picked in the type selection dialog: 2 by call type, else 3 by
// rate, else 4 by address, else 1 by prefix.
int TypeListChoice(bool byCallType, bool byRate, bool byAddress);
