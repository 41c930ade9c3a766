#pragma once

#include "testsupport/testsupport.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// An installation for the update service in a temporary folder: <root>/bin, <root>/update, a
// settings store of its own pointing at a download server on 127.0.0.1:port, and a server folder
// <root>/srv to fill.
class FetchInstance {
public:
    explicit FetchInstance(std::uint16_t port = 4965);
    ~FetchInstance();

    const std::string& Root() const { return dir_.Path(); }
    std::string Bin() const { return dir_ / "bin"; }
    std::string Update() const { return dir_ / "update"; }
    std::string Server() const { return dir_ / "srv"; }
    std::uint16_t Port() const { return port_; }

    // A file in the server folder (mode as given).
    void Serve(const std::string& name, const std::string& content, unsigned mode = 0644);
    std::string NewVersion() const;

    // Runs the service body in this process with short periods until done() holds (or it ends by
    // itself, or timeout passes); then asks it to stop. True when it ended by itself.
    bool RunInProcess(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // Every file under the root except the service's own log, trace, lock and settings, with
    // its content: what an update may have changed.
    std::map<std::string, std::string> Snapshot() const;

private:
    testsupport::TempDir dir_;
    std::uint16_t port_;
};
