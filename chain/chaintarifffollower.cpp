/*
 * Polls the shop's database on a thread of its own. Each look connects if needed and asks
 * ApplyChainTariff to move in a newer received version. Once a version is moved in, or the engine
 * refused an earlier switch, it asks the engine to switch through the Switch callback. The
 * session, connection flag, pending-switch flag, version and last error are used only by the
 * follower's thread. The shared Outcome carries the report callback and the retry flag to switch
 * results that may arrive after the follower is gone.
 */
#include "chain/chaintarifffollower.h"

#include "chain/chaintariff.h"

CChainTariffFollower::CChainTariffFollower(const database_param& shop, std::chrono::milliseconds period,
                                           Switch engineSwitch, Report report)
    : shop_(shop), period_(period), switch_(std::move(engineSwitch)), outcome_(std::make_shared<Outcome>()) {
    outcome_->report = std::move(report);
}

CChainTariffFollower::~CChainTariffFollower() {
    Stop();
}

void CChainTariffFollower::Start() {
    // A running thread is left alone; after Stop has joined, the thread is no longer joinable, so
    // Start may begin a new one.
    if (thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = false;
    }
    thread_ = std::thread([this] { Run(); });
}

void CChainTariffFollower::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    // Notifying after stop_ is set wakes a waiting loop at once instead of after the rest of
    // period_.
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void CChainTariffFollower::Run() {
    std::unique_lock<std::mutex> guard(lock_);
    while (!stop_) {
        // The lock is released around Look so Stop can set stop_ while a look is busy with the
        // database.
        guard.unlock();
        Look();
        guard.lock();
        wake_.wait_for(guard, period_, [this] { return stop_; });
    }
}

void CChainTariffFollower::Say(const std::string& line) {
    if (outcome_->report) outcome_->report(line);
}

void CChainTariffFollower::Look() {
    std::string error;
    if (!connected_) {
        connected_ = session_.Connect(shop_);
        if (!connected_) error = "the shop's database cannot be opened: " + session_.Error();
    }
    if (connected_) {
        int version = 0;
        switch (chain::ApplyChainTariff(session_, &version, &error)) {
            case chain::ApplyOutcome::kApplied:
                Say("chain tariff " + std::to_string(version) + " moved into the shop's tariff tables");
                version_ = version;
                switchDue_ = true;
                break;
            case chain::ApplyOutcome::kNothingNew:
                break;
            case chain::ApplyOutcome::kFailed:
                // A lost connection is opened anew on the next look.
                connected_ = session_.Exec("DO 1");
                error = "the chain's tariff could not be moved in: " + error;
                break;
        }
    }
    if (error.empty()) {
        lastError_.clear();
    } else if (error != lastError_) {
        lastError_ = error;
        Say(error);
    }
    // exchange reads and clears the retry flag in one step, so each refusal from the engine causes
    // one more switch attempt.
    if (outcome_->retry.exchange(false)) switchDue_ = true;
    if (switchDue_) SwitchEngine(version_);
}

void CChainTariffFollower::SwitchEngine(int version) {
    switchDue_ = false;
    if (!switch_) return;
    // The callback captures the shared Outcome and the version by value, not this, so it stays
    // valid if the engine calls it after the follower is destroyed.
    switch_([outcome = outcome_, version](const TariffReloadResult& result) {
        std::string line = "chain tariff " + std::to_string(version);
        if (result.switched) {
            line += " in use: prefixes=" + std::to_string(result.prefixes) +
                    " rules=" + std::to_string(result.rules);
        } else {
            outcome->retry = true;
            line += " not in use yet: " + result.reason;
        }
        if (outcome->report) outcome->report(line);
    });
}
