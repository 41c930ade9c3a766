#pragma once

#include "chain/csqlsession.h"
#include "store/database_param.h"
#include "tariff/tariffreload.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// A shop's side of the chain's tariff while its program runs: on its own clock it looks whether
// the channel has brought a newer version than the one in the shop's tariff tables, moves it in
// and has the running engine switch to it (the switch of 立即启用新资费: calls that began before it
// finish by the tables they began with). The head office never learns of it but through the
// shop's own data.
class CChainTariffFollower {
public:
    // Starts the engine's switch and returns; done may be called on any thread, also after the
    // follower has gone. It is called on the follower's thread until Stop has returned.
    using Switch = std::function<void(TariffReloadDone done)>;
    // One line for the program's log or screen.
    using Report = std::function<void(const std::string& line)>;

    CChainTariffFollower(const database_param& shop, std::chrono::milliseconds period, Switch engineSwitch,
                         Report report);
    ~CChainTariffFollower();
    CChainTariffFollower(const CChainTariffFollower&) = delete;
    CChainTariffFollower& operator=(const CChainTariffFollower&) = delete;

    void Start();
    // Returns once the thread has ended; a switch it started may still be finishing.
    void Stop();

    // What a switch's outcome reaches, which may outlive the follower.
    struct Outcome {
        Report report;
        std::atomic<bool> retry{false};  // the engine kept its tables: switch again on the next look
    };

private:
    void Run();
    void Look();
    void SwitchEngine(int version);
    void Say(const std::string& line);

    database_param shop_;
    std::chrono::milliseconds period_;
    Switch switch_;
    std::shared_ptr<Outcome> outcome_;
    CSqlSession session_;  // the follower thread's own
    bool connected_ = false;
    bool switchDue_ = false;  // the tables hold a version the engine has not taken up
    int version_ = 0;
    std::string lastError_;  // said once until it changes

    std::mutex lock_;  // guards stop_
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};
