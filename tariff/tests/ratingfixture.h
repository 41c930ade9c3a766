#pragma once

#include "tariff/crate.h"
#include "tariff/tests/tarifffiles.h"
#include "testsupport/testsupport.h"

#include <memory>
#include <string>
#include <vector>

namespace tarifftest {

// A tariff engine over data files written by the test. Its database cannot be reached, so it
// loads the files as a start without the database does.
class EngineOverFiles {
public:
    EngineOverFiles();
    const std::string& DataFolder() const { return data_; }
    // Writes the files and builds the engine over them.
    CRate& Load(const std::vector<_TARIFF_DATA>& prefixes, const std::vector<_FORMULA_DATA>& formulas,
                const std::vector<_RULE_DATA>& rules, std::uint32_t baseFee = 30);
    // Builds the engine over whatever the data folder holds.
    CRate& Build(std::uint32_t baseFee = 30);
    CRate& Engine() { return *rate_; }

private:
    testsupport::TempDir dir_;
    std::string data_;
    std::unique_ptr<CRate> rate_;
};

// A ticket as the agent builds it from a bill.
CallTicket Bill(const char* called, std::uint32_t timeSpan, std::uint8_t validFlag = 1);

}  // namespace tarifftest
