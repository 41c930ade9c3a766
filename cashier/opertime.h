#pragma once

#include <ctime>
#include <string>

// The time of a cash operation as the pay records and the operation log keep it: local time,
// "YYYY-MM-DD HH:NN:SS".
std::string OperTimeText(std::time_t when);
