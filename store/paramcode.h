#pragma once

#include <string>
#include <vector>

// One row of tbl_param_code as the parameter code cache keeps it.
struct ParamCode {
    std::string code;
    std::string name;
    std::string value;
};

// The list owns its rows.
using ParamCodeList = std::vector<ParamCode>;
