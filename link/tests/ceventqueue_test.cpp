/*
 * Tests CEventQueue. Each Push method fills only its kind's fields; Drain hands records over in
 * push order and frees their checked copies; pushes from another thread during a drain wait for
 * the next drain; and WaitForData's signal resets once it is taken or the queue is drained.
 * CQX_Debug::MemNum tracks the checked blocks held by queued records.
 */
#include "link/ceventqueue.h"

#include "common/cqx_debug.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

CallTicket Ticket(std::uint32_t csn) {
    CallTicket t;
    t.csn = csn;
    SetFieldText(t.called, "01066778899");
    return t;
}

// What a handler saw of one record, kept beyond the drain that freed it.
struct Seen {
    PortEventKind kind;
    std::int16_t conn_no;
    std::string name;
    std::uint8_t middle_frame;
    int eia_state, lock_kind;
    std::uint8_t port, result_flag;
    bool ticket, port_status, lock_result;
    std::uint32_t csn;
    int phone_id;
};

// Copies the plain fields and records only whether each owned copy exists. The ticket's csn is
// read while the record is still alive, and is 0 when there is no ticket.
Seen See(const PortEvent& e) {
    return {e.kind,
            e.conn_no,
            e.eia_name,
            e.middle_frame,
            e.eia_state,
            e.lock_kind,
            e.port,
            e.result_flag,
            e.ticket != nullptr,
            e.port_status != nullptr,
            e.lock_result != nullptr,
            e.ticket ? e.ticket->csn : 0u,
            e.phone_id};
}

std::vector<Seen> DrainAll(CEventQueue& queue) {
    std::vector<Seen> seen;
    queue.Drain([&](PortEvent& e) { seen.push_back(See(e)); });
    return seen;
}

TEST(EventQueue, EachKindCarriesItsOwnFieldsAndFreshValuesElsewhere) {
    CEventQueue queue;
    CommFramePortStatus status;
    status.m_nPort_NUM = 5;
    CommFrameEiaLockResult result;
    result.m_nLockKind = PORT_LOCKED;
    const std::string longName(60, 'n');

    ASSERT_TRUE(queue.PushEiaFound("EIA-1", 3, 1));
    ASSERT_TRUE(queue.PushEiaConnected(3, "EIA-1", 1));
    // A 60-character name checks that names are cut short.
    ASSERT_TRUE(queue.PushEiaBroken(longName));
    ASSERT_TRUE(queue.PushCallStart(3, Ticket(11)));
    ASSERT_TRUE(queue.PushCallMiddle(3, Ticket(12)));
    ASSERT_TRUE(queue.PushCallEnd(3, Ticket(13)));
    ASSERT_TRUE(queue.PushEiaState("EIA-1", EIA_STATE_COMMFAULT));
    ASSERT_TRUE(queue.PushLockAnswer("EIA-1", LOCK_KIND_CLOSE, 6, 1));
    ASSERT_TRUE(queue.PushPortStatus("EIA-1", status));
    ASSERT_TRUE(queue.PushLockResult("EIA-1", result));
    ASSERT_TRUE(queue.PushMiddleFrameTimeout(42));
    // Eleven pushes are made. Kind 4 (Unused) is never produced, so the drained kinds run from 1
    // to 12 without 4.
    EXPECT_EQ(queue.Pending(), 11u);

    std::vector<std::uint8_t> kinds;
    std::vector<Seen> seen;
    std::uint32_t statusCount = 0;
    std::uint8_t resultKind = 0;
    queue.Drain([&](PortEvent& e) {
        seen.push_back(See(e));
        if (e.port_status) statusCount = e.port_status->m_nPort_NUM;
        if (e.lock_result) resultKind = e.lock_result->m_nLockKind;
    });
    ASSERT_EQ(seen.size(), 11u);
    for (const Seen& s : seen) kinds.push_back(static_cast<std::uint8_t>(s.kind));
    EXPECT_EQ(kinds, (std::vector<std::uint8_t>{1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12}));

    EXPECT_EQ(seen[0].name, "EIA-1");
    EXPECT_EQ(seen[0].conn_no, 3);
    EXPECT_EQ(seen[0].middle_frame, 1);
    EXPECT_EQ(seen[1].name, "EIA-1");
    EXPECT_EQ(seen[1].conn_no, 3);
    EXPECT_EQ(seen[1].middle_frame, 1);
    EXPECT_EQ(seen[2].name, std::string(49, 'n')) << "names are cut to 49 characters";
    // Kinds that carry no connection keep the fresh value -1.
    EXPECT_EQ(seen[2].conn_no, -1);
    for (int i : {3, 4, 5}) {
        EXPECT_TRUE(seen[i].ticket);
        EXPECT_EQ(seen[i].csn, 11u + static_cast<std::uint32_t>(i - 3));
        EXPECT_EQ(seen[i].conn_no, 3);
        EXPECT_FALSE(seen[i].port_status || seen[i].lock_result);
    }
    EXPECT_EQ(seen[6].eia_state, EIA_STATE_COMMFAULT);
    EXPECT_EQ(seen[7].lock_kind, LOCK_KIND_CLOSE);
    EXPECT_EQ(seen[7].port, 6);
    EXPECT_EQ(seen[7].result_flag, 1);
    EXPECT_TRUE(seen[8].port_status && !seen[8].ticket);
    EXPECT_EQ(statusCount, 5u);
    EXPECT_TRUE(seen[9].lock_result && !seen[9].ticket);
    EXPECT_EQ(resultKind, PORT_LOCKED);
    EXPECT_EQ(seen[10].phone_id, 42);
    EXPECT_EQ(seen[10].conn_no, -1);
    EXPECT_EQ(queue.Pending(), 0u);
}

TEST(EventQueue, DrainFreesTheOwnedCopies) {
    const int before = CQX_Debug::MemNum();
    {
        CEventQueue queue;
        queue.PushCallEnd(1, Ticket(1));
        queue.PushPortStatus("EIA-1", CommFramePortStatus{});
        queue.PushLockResult("EIA-1", CommFrameEiaLockResult{});
        // Each of the three pushes holds one owned copy, and so one checked block.
        EXPECT_EQ(CQX_Debug::MemNum(), before + 3);
        int afterFirstHandler = -1;
        int handled = 0;
        queue.Drain([&](PortEvent&) {
            // When the second record is handed over, the first has been freed, leaving one block
            // fewer.
            if (++handled == 2) afterFirstHandler = CQX_Debug::MemNum();
        });
        EXPECT_EQ(afterFirstHandler, before + 2) << "each record is freed once handled";
        EXPECT_EQ(CQX_Debug::MemNum(), before);
        EXPECT_EQ(DrainAll(queue).size(), 0u);

        // This record is still queued when the queue is destroyed; the check after the scope shows
        // its block was freed.
        queue.PushCallStart(1, Ticket(2));  // still queued when the queue goes away
        EXPECT_EQ(CQX_Debug::MemNum(), before + 1);
    }
    EXPECT_EQ(CQX_Debug::MemNum(), before);
}

TEST(EventQueue, EventsPushedDuringADrainArriveInTheNextDrainInOrder) {
    const int before = CQX_Debug::MemNum();
    CEventQueue queue;
    for (std::uint32_t i = 0; i < 3; ++i) queue.PushCallMiddle(1, Ticket(i));

    std::vector<std::uint32_t> first;
    std::thread listener;
    // The drain hands over only the three records queued before it; the 100 pushed from inside the
    // first handler wait for the next drain.
    queue.Drain([&](PortEvent& e) {
        if (first.empty()) {
            // The listener thread pushes while the screen is still handling: its pushes must
            // complete without waiting for the drain to end.
            listener = std::thread([&] {
                for (std::uint32_t i = 100; i < 200; ++i) queue.PushCallEnd(2, Ticket(i));
            });
            // The join happens inside the handler, so the test would hang if Push waited for the
            // drain to end.
            listener.join();
        }
        first.push_back(e.ticket->csn);
    });
    EXPECT_EQ(first, (std::vector<std::uint32_t>{0, 1, 2}));

    std::vector<Seen> second = DrainAll(queue);
    ASSERT_EQ(second.size(), 100u);
    for (std::size_t i = 0; i < second.size(); ++i) {
        EXPECT_EQ(second[i].kind, PortEventKind::CallEnd);
        EXPECT_EQ(second[i].csn, 100 + i);
    }
    EXPECT_EQ(CQX_Debug::MemNum(), before);
}

// The listener alternates tickets (even i) and timeouts (odd i), so the order can be checked
// across kinds by the value each one carries.
TEST(EventQueue, NothingIsLostOrReorderedUnderConcurrentPushes) {
    const int before = CQX_Debug::MemNum();
    CEventQueue queue;
    constexpr std::uint32_t kCount = 5000;
    std::atomic<bool> done{false};
    std::thread listener([&] {
        for (std::uint32_t i = 0; i < kCount; ++i) {
            if (i % 2 == 0)
                queue.PushCallMiddle(1, Ticket(i));
            else
                queue.PushMiddleFrameTimeout(static_cast<int>(i));
        }
        done = true;
    });
    std::vector<std::uint32_t> order;
    // Loops until the listener is done and nothing is pending. The 5 ms timeout keeps the loop
    // draining even when no new signal arrives.
    while (!done || queue.Pending() > 0) {
        queue.WaitForData(std::chrono::milliseconds(5));
        queue.Drain([&](PortEvent& e) {
            order.push_back(e.ticket ? e.ticket->csn : static_cast<std::uint32_t>(e.phone_id));
        });
    }
    listener.join();
    ASSERT_EQ(order.size(), kCount);
    for (std::uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(order[i], i);
    EXPECT_EQ(CQX_Debug::MemNum(), before);
}

TEST(EventQueue, DataSignalResetsWhenTakenOrDrained) {
    using std::chrono::milliseconds;
    CEventQueue queue;
    // Nothing has been pushed yet, so the signal is unset.
    EXPECT_FALSE(queue.WaitForData(milliseconds(0)));
    queue.PushEiaConnected(1);
    EXPECT_TRUE(queue.WaitForData(milliseconds(0)));
    EXPECT_FALSE(queue.WaitForData(milliseconds(0))) << "the signal resets itself once taken";
    queue.PushEiaConnected(2);
    EXPECT_EQ(DrainAll(queue).size(), 2u);
    EXPECT_FALSE(queue.WaitForData(milliseconds(0))) << "a drain resets the signal";

    // A push 20 ms later must wake a waiter whose timeout is 5 s.
    std::thread late([&] {
        std::this_thread::sleep_for(milliseconds(20));
        queue.PushEiaConnected(3);
    });
    EXPECT_TRUE(queue.WaitForData(milliseconds(5000)));
    late.join();
}

}  // namespace
