#pragma once

#include "cashier/cashiermessages.h"

#include <vector>

// Shows a cashier core's messages through the message interface, in their order.
void ShowMessages(const std::vector<CashierMessage>& messages);
