/*
 * Tests CEiaTable: loading names into its fixed entries, lookups by name and by connection, the
 * trace lines lookups write to a RecordingSink, state reports pushed to a CEventQueue, repeat-bill
 * detection by last csn, setters bounded by the table, adding and removing boxes, and reads racing
 * writes from another thread. The fixture loads three names, binds EIA-B (entry 1) to connection 7
 * with middle-frame flag 1, and then clears the trace so each test sees only its own lines.
 */
#include "link/ceiatable.h"

#include "frames/tests/framestestutil.h"
#include "link/ceventqueue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using framestest::RecordingSink;

namespace {

class EiaTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<std::string> names = {"EIA-A", "EIA-B", "EIA-C"};
        table.Load(names);
        ASSERT_TRUE(table.ExistMAC("EIA-B", 7, 1));
        sink.lines.clear();
    }

    std::vector<PortEvent> Drain() {
        std::vector<PortEvent> events;
        queue.Drain([&](PortEvent& e) { events.push_back(std::move(e)); });
        return events;
    }

    RecordingSink sink;
    CEiaTable table{sink};
    CEventQueue queue;
};

TEST_F(EiaTableTest, LoadGivesEveryEntryItsInitialValues) {
    EiaEntry fresh;
    fresh.name = "EIA-C";
    EXPECT_EQ(table.Entry(2), fresh);
    EXPECT_EQ(fresh.conn_no, -1);
    EXPECT_EQ(fresh.eia_no, -1);
    EXPECT_EQ(fresh.state, EIA_STATE_OFFLINE);
    EXPECT_EQ(fresh.middle_frame, 0);
    EXPECT_EQ(fresh.last_csn, -1);
    // Entry 15 lies past the loaded names but inside the table, so it holds default values; index
    // 16 is out of range, as the setter tests show.
    EXPECT_EQ(table.Entry(15), EiaEntry());

    table.SetState(1, EIA_STATE_ONLINE);
    const std::vector<std::string> again = {"EIA-X"};
    table.Load(again);
    EXPECT_EQ(table.Entry(1), EiaEntry()) << "a load resets entries it does not name";
    EXPECT_EQ(table.Entry(0).name, "EIA-X");
}

TEST_F(EiaTableTest, LookupsFindConfiguredBoxesOnly) {
    EXPECT_EQ(table.GetIndexByName("EIA-C"), 2);
    EXPECT_EQ(table.GetIndexByName("eia-c"), -1) << "names compare as exact texts";
    EXPECT_EQ(table.GetIndexByName(""), -1);
    EXPECT_EQ(table.GetIndexByConnNo(7), 1);
    EXPECT_EQ(table.GetIndexByConnNo(8), -1);
    EXPECT_EQ(table.GetIndexByConnNo(-1), -1) << "unlinked boxes are on no connection";
    EXPECT_EQ(table.GetNameByConnNo(7), "EIA-B");
    EXPECT_EQ(table.GetNameByConnNo(9), "");

    const EiaEntry b = table.Entry(1);
    EXPECT_EQ(b.conn_no, 7);
    EXPECT_EQ(b.middle_frame, 1);
    EXPECT_FALSE(table.ExistMAC("EIA-Z", 9, 1));
    EXPECT_EQ(table.GetIndexByConnNo(9), -1);
}

TEST_F(EiaTableTest, LookupsTraceBeginAndEndOnlyWhenNothingIsFound) {
    table.GetIndexByName("EIA-A");
    table.GetIndexByName("none");
    table.GetIndexByConnNo(7);
    table.GetIndexByConnNo(30);
    table.GetNameByConnNo(7);
    table.GetNameByConnNo(30);
    table.ExistMAC("EIA-A", 2, 0);
    table.ExistMAC("none", 2, 0);
    // Each method is called first with a hit and then with a miss. The hit traces only Begin, and
    // the miss traces Begin and then End.
    const std::vector<std::string> expected = {
        "level_00| Begin TFrmPortMgr::GetIndexByName",   "level_00| Begin TFrmPortMgr::GetIndexByName",
        "level_00| End TFrmPortMgr::GetIndexByName",     "level_00| Begin TFrmPortMgr::GetIndexByConnNo",
        "level_00| Begin TFrmPortMgr::GetIndexByConnNo", "level_00| End TFrmPortMgr::GetIndexByConnNo",
        "level_00| Begin TFrmPortMgr::GetNameByConnNo",  "level_00| Begin TFrmPortMgr::GetNameByConnNo",
        "level_00| End TFrmPortMgr::GetNameByConnNo",    "level_00| Begin TFrmPortMgr::ExistMAC",
        "level_00| Begin TFrmPortMgr::ExistMAC",         "level_00| End TFrmPortMgr::ExistMAC",
    };
    EXPECT_EQ(sink.lines, expected);
}

TEST_F(EiaTableTest, StateReportSetsTheStateAndAlwaysPushesTheEvent) {
    table.ReportEiaState("EIA-B", EIA_STATE_ONLINE, queue);
    EXPECT_EQ(table.Entry(1).state, EIA_STATE_ONLINE) << "set at once, before the screen drains";
    table.ReportEiaState("EIA-Z", EIA_STATE_COMMFAULT, queue);
    for (int i = 0; i < CEiaTable::kEntries; ++i) {
        EXPECT_NE(table.Entry(i).state, EIA_STATE_COMMFAULT) << "an unknown box changes no entry";
    }
    const std::vector<PortEvent> events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, PortEventKind::EiaState);
    EXPECT_STREQ(events[0].eia_name, "EIA-B");
    EXPECT_EQ(events[0].eia_state, EIA_STATE_ONLINE);
    EXPECT_STREQ(events[1].eia_name, "EIA-Z");
    EXPECT_EQ(events[1].eia_state, EIA_STATE_COMMFAULT);
}

TEST_F(EiaTableTest, RepeatedBillIsTheSameCsnAsTheLastOne) {
    // last_csn starts at -1, and the reader test compares it as a signed 64-bit value, so no csn
    // equals it. IsRepeatBill also records the csn, which is why the second call is a repeat.
    EXPECT_FALSE(table.IsRepeatBill(1, 0xFFFFFFFFu)) << "no bill yet: even the largest csn is new";
    EXPECT_TRUE(table.IsRepeatBill(1, 0xFFFFFFFFu));
    EXPECT_FALSE(table.IsRepeatBill(1, 5));
    EXPECT_EQ(table.GetLastCsn(1), 5);
    EXPECT_EQ(table.GetLastCsn(0), -1) << "each box has its own last bill";
    // Out-of-range indexes are never repeats.
    EXPECT_FALSE(table.IsRepeatBill(-1, 5));
    EXPECT_FALSE(table.IsRepeatBill(16, 5));
}

TEST_F(EiaTableTest, SettersKeepToTheTable) {
    EXPECT_TRUE(table.SetEiaNo(1, 12));
    EXPECT_TRUE(table.SetLastCsn(1, 99));
    EXPECT_TRUE(table.SetState(1, EIA_STATE_ONLINE));
    EXPECT_FALSE(table.SetEiaNo(16, 1));
    EXPECT_FALSE(table.SetState(-1, 1));
    EXPECT_FALSE(table.SetConnNo(16, 1));
    EXPECT_EQ(table.GetLastCsn(16), -1);

    // ResetLink clears the link fields but keeps the name and eia_no, as the checks below show.
    EXPECT_TRUE(table.ResetLink(1));
    EiaEntry broken = table.Entry(1);
    EXPECT_EQ(broken.state, EIA_STATE_OFFLINE);
    EXPECT_EQ(broken.conn_no, -1);
    EXPECT_EQ(broken.middle_frame, 0);
    EXPECT_EQ(broken.last_csn, -1);
    EXPECT_EQ(broken.eia_no, 12) << "the box keeps its number over a broken link";
    EXPECT_EQ(broken.name, "EIA-B");

    // AddBox returns the entry it used. Entry 3 is the first free one after the three loaded.
    // After entry 0 is removed, EIA-E fills it, and twelve more fill entries 4 to 15, so "full"
    // finds no free entry.
    EXPECT_EQ(table.AddBox("EIA-D"), 3);
    EXPECT_TRUE(table.RemoveBox(0));
    EXPECT_EQ(table.Entry(0), EiaEntry());
    EXPECT_EQ(table.AddBox("EIA-E"), 0) << "a new box takes the first unused entry";
    for (int i = 0; i < 12; ++i) table.AddBox("X" + std::to_string(i));
    EXPECT_EQ(table.AddBox("full"), -1);
}

// The listener raises last_csn through IsRepeatBill from 0 to 19999 while this thread copies entry
// 1. Each copy must show a last_csn no older than the previous one and an intact name.
TEST_F(EiaTableTest, ListenerWritesWhileTheScreenReads) {
    std::thread listener([&] {
        for (std::uint32_t i = 0; i < 20000; ++i) {
            table.IsRepeatBill(1, i);
            table.SetState(1, i % 2 ? EIA_STATE_ONLINE : EIA_STATE_OFFLINE);
            table.SetEiaNo(1, static_cast<std::int16_t>(i % 100));
        }
    });
    std::int64_t last = -1;
    for (int i = 0; i < 20000; ++i) {
        const EiaEntry e = table.Entry(1);
        ASSERT_GE(e.last_csn, last) << "a reader never sees an older bill after a newer one";
        last = e.last_csn;
        ASSERT_EQ(e.name, "EIA-B");
        table.SetConnNo(1, 7);
    }
    listener.join();
    EXPECT_EQ(table.GetLastCsn(1), 19999);
}

}  // namespace
