#pragma once

#include "frames/commframe.h"
#include "portwire/tests/support/fakebox.h"
#include "store/database_param.h"
#include "testsupport/childprocess.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/testsupport.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace linktest {

using namespace std::chrono_literals;
constexpr auto kWait = std::chrono::milliseconds(15000);

// An instance laid out in a temporary folder: bin/ with k4200-link (and libportwire.so unless
// left out), its own settings store naming the database, the local IP 127.0.0.1 and finds to
// 127.255.255.255. The process's K4200_REGISTRY points at the store, so k4200-link started
// from here reads it.
class LinkInstance {
public:
    struct Options {
        bool withLibrary = true;
        bool pcClock = false;
    };
    LinkInstance(const database_param& db, const Options& options);
    LinkInstance(const database_param& db) : LinkInstance(db, Options()) {}

    // Starts k4200-link and waits for its "ready" line.
    ChildProcess& Start();
    ChildProcess& Link() { return *link_; }
    std::string Bin() const { return dir_ / "bin"; }
    std::string TraceText() const;

private:
    testsupport::TempDir dir_;
    std::unique_ptr<ChildProcess> link_;
};

// eiabox with the given arguments, waiting until each box is ready.
std::unique_ptr<ChildProcess> StartEiabox(const std::vector<std::string>& args);

// A box played frame by frame by the test, for bills an eiabox would never send.
class ScriptedBox {
public:
    ScriptedBox(const std::string& name, const char* ip, std::uint16_t number = 1);
    // Announces itself, follows the invite and answers the domain-name query with its name.
    bool Link(std::chrono::milliseconds timeout = kWait);
    // Sends a bill frame; ulCsn as given.
    bool SendBill(const CommFrameBill& bill);
    // The ulCsn of the next bill answer, skipping other frames.
    std::optional<std::uint32_t> NextBillAck(std::chrono::milliseconds timeout = kWait);
    FakeBox& Box() { return box_; }

private:
    FakeBox box_;
    std::uint16_t number_;
};

// A bill as a box sends it: 14-digit times from start and span.
CommFrameBill MakeBill(std::uint32_t csn, std::uint32_t serial, std::uint8_t port, std::uint8_t flag,
                       const std::string& called, const std::string& start14, std::uint32_t span);

// A box's 14-digit time "YYYYMMDDhhmmss", hoursBack hours before now.
std::string BoxTime14(int hoursBack = 2);

// Polls until the query gives the expected single value.
bool WaitScalar(storetest::TestDatabase& db, const std::string& sql, const std::string& expected,
                std::chrono::milliseconds timeout = kWait);

// "BOX-01" ... for box index 0 ...
std::string BoxName(int index);

// Milliseconds since midnight of an eiabox line's "HH:MM:SS.mmm" stamp.
long EiaboxStamp(const std::string& line);

}  // namespace linktest
