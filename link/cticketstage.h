#pragma once

#include "frames/callticket.h"
#include "store/cdatabase.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Stores ended calls off the link loop. The loop hands each ended call's ticket in and goes on
// with the other boxes; the stage's thread takes whatever has come meanwhile, up to a group's
// bound, stores it in one transaction on its database (StoreTickets: stored, or held in the
// journal), and then runs each ticket's completion with its result, in the order handed in. The
// completion answers the bill, so a bill is answered only once its ticket is durable.
//
// What the loop would have done after an ended call (the answer to the next bill, the news of a
// break) must not overtake it: such steps are handed in too and run in their turn. With nothing
// waiting a step runs at once on the caller's thread, which is then the same order.
//
// One thread hands in (the link loop, or the agent's owner once the loop has ended).
class CTicketStage {
public:
    using Done = std::function<void(int result)>;
    using Step = std::function<void()>;

    // db must outlive the stage; groupLimit tickets at most go into one transaction, queueLimit
    // tickets at most wait.
    CTicketStage(CDatabase& db, std::size_t groupLimit, std::size_t queueLimit);
    // Stores and completes everything handed in, then ends the thread.
    ~CTicketStage();
    CTicketStage(const CTicketStage&) = delete;
    CTicketStage& operator=(const CTicketStage&) = delete;

    // False when queueLimit tickets are waiting already: nothing was taken, done is never called.
    bool Store(const CallTicket& ticket, const std::string& boxName, Done done);
    // Runs step after everything handed in before it.
    void InTurn(Step step);
    // Waits until everything handed in so far has run.
    void WaitIdle();

private:
    struct Item {
        bool isTicket = false;
        CDatabase::GroupTicket ticket;
        Done done;
        Step step;
    };

    void Run();

    CDatabase& db_;
    const std::size_t groupLimit_;
    const std::size_t queueLimit_;
    std::mutex lock_;  // guards everything below
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Item> queue_;
    std::size_t waitingTickets_ = 0;  // tickets in queue_
    std::size_t unfinished_ = 0;      // items handed in and not yet run
    bool stopping_ = false;
    std::thread thread_;
};
