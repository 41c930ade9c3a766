/*
 * Runs one worker thread that stores call tickets in groups and runs ordered steps between them.
 * Store and InTurn append items to queue_ under lock_. Run takes a batch off the front of the
 * queue, releases the lock, stores the batch's tickets in a single StoreTickets call, and then
 * runs each completion and step in the order they were handed in. unfinished_ falls only after a
 * whole batch has run, and both WaitIdle and the direct path of InTurn depend on that. After the
 * destructor sets stopping_, Run still works through the queue until it is empty.
 */
#include "link/cticketstage.h"

#include "common/crashreport.h"

#include <utility>
#include <vector>

CTicketStage::CTicketStage(CDatabase& db, std::size_t groupLimit, std::size_t queueLimit)
    : db_(db), groupLimit_(groupLimit > 0 ? groupLimit : 1), queueLimit_(queueLimit > 0 ? queueLimit : 1) {
    // The thread starts in the body, after every member that Run reads has been initialised.
    thread_ = std::thread([this] { Run(); });
}

CTicketStage::~CTicketStage() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Setting the flag under the lock means Run cannot miss it between checking its wait
        // predicate and going to sleep.
        stopping_ = true;
    }
    wake_.notify_all();
    // Run breaks out only on an empty queue, so this join lasts until every queued ticket has been
    // stored and completed.
    if (thread_.joinable()) thread_.join();
}

bool CTicketStage::Store(const CallTicket& ticket, const std::string& boxName, Done done) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Only tickets count toward queueLimit_, so InTurn never refuses a step.
        if (waitingTickets_ >= queueLimit_) return false;
        Item item;
        item.isTicket = true;
        item.ticket = CDatabase::GroupTicket{ticket, boxName};
        item.done = std::move(done);
        queue_.push_back(std::move(item));
        ++waitingTickets_;
        ++unfinished_;
    }
    wake_.notify_one();
    return true;
}

void CTicketStage::InTurn(Step step) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The check uses unfinished_ rather than queue_ because a batch already taken off the
        // queue may still be running; while it runs, unfinished_ stays above zero and the step is
        // queued behind it.
        if (unfinished_ != 0) {
            Item item;
            item.step = std::move(step);
            queue_.push_back(std::move(item));
            ++unfinished_;
            wake_.notify_one();
            return;
        }
    }
    // Nothing handed in is unfinished, and only this thread hands in: no step of the stage's
    // thread can run meanwhile.
    step();
}

void CTicketStage::WaitIdle() {
    std::unique_lock<std::mutex> guard(lock_);
    idle_.wait(guard, [this] { return unfinished_ == 0; });
}

void CTicketStage::Run() {
    InstallThreadCrashStack();
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
        // The queue can be empty here only when stopping_ is set.
        if (queue_.empty()) break;
        // Steps at the head wait for nothing; otherwise every ticket waiting up to the bound goes
        // into one group, with the steps between them.
        std::vector<Item> batch;
        std::size_t tickets = 0;
        const bool stepsOnly = !queue_.front().isTicket;
        while (!queue_.empty()) {
            Item& next = queue_.front();
            // For example, with groupLimit_ 2 and a queue of T,S,T,T the batch is T,S,T and the
            // last T waits for the next round. With a queue of S,S,T the batch is S,S only,
            // because steps at the head never wait for a ticket.
            if (next.isTicket && (stepsOnly || tickets == groupLimit_)) break;
            if (next.isTicket) ++tickets;
            batch.push_back(std::move(next));
            queue_.pop_front();
        }
        waitingTickets_ -= tickets;
        guard.unlock();

        std::vector<CDatabase::GroupTicket> group;
        group.reserve(tickets);
        for (Item& item : batch) {
            if (item.isTicket) group.push_back(std::move(item.ticket));
        }
        // The tickets go into group in batch order, so the next counter below matches each ticket
        // to its result.
        const std::vector<int> results = group.empty() ? std::vector<int>() : db_.StoreTickets(group);
        std::size_t next = 0;
        for (Item& item : batch) {
            if (item.isTicket) {
                item.done(results[next++]);
            } else {
                item.step();
            }
        }

        guard.lock();
        // The count drops only after every completion and step in the batch has run, which is what
        // WaitIdle waits for.
        unfinished_ -= batch.size();
        if (unfinished_ == 0) idle_.notify_all();
    }
}
