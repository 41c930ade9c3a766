#pragma once

#include "link/portevent.h"

#include <string>

// The line k4200-link prints for one event of the agent, with the box name the port monitor
// would use (for ticket events the box of the event's connection). Money is shown in yuan.
std::string EventText(const PortEvent& event, const std::string& eiaName);
