/*
 * Checks CTicketJournal, the file that holds call tickets while the database cannot take them.
 * EncodeLine turns a ticket and its box name into one tab-separated line that ends in a CRC-32
 * checksum and a newline. DecodeLine reads a line back without its newline and refuses damaged
 * ones. Append adds lines to the file. Replay offers each entry in order to a callback whose
 * Outcome decides whether the entry is dropped, moved to the rejected file, or kept along with
 * everything after it. Several objects and threads may use one path at the same time.
 */
#include "store/cticketjournal.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

using storetest::SampleTicket;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// A ticket with hard fields: numbers near or at the top of common unsigned ranges; tabs,
// backslashes, newlines, carriage returns and quotes in the text; and fees like 0.1 and 1/3 that
// no short decimal text holds exactly.
CallTicket Awkward() {
    CallTicket t = SampleTicket(4000000000u);
    strcpy(t.caller, "a\tb\\c\nd");
    strcpy(t.called, "0755\r'\"");
    strcpy(t.call_type, "TH010");
    t.rate = 0.1;
    t.total_fee = 1.0 / 3.0;
    t.eia_no = 65535;
    t.port_no = 255;
    t.valid_flag = 6;
    strcpy(t.box_end_time, "2001-01-01 08:00:00");
    return t;
}

// Compares only the fields the journal stores. Fees are compared with ==, so any rounding in the
// text form fails the test.
void ExpectSameStoredFields(const CallTicket& a, const CallTicket& b) {
    EXPECT_EQ(a.csn, b.csn);
    EXPECT_EQ(a.eia_no, b.eia_no);
    EXPECT_EQ(a.port_no, b.port_no);
    EXPECT_EQ(a.valid_flag, b.valid_flag);
    EXPECT_STREQ(a.caller, b.caller);
    EXPECT_STREQ(a.called, b.called);
    EXPECT_STREQ(a.start_time, b.start_time);
    EXPECT_STREQ(a.end_time, b.end_time);
    EXPECT_EQ(a.time_span, b.time_span);
    EXPECT_STREQ(a.stime_span, b.stime_span);
    EXPECT_STREQ(a.call_type, b.call_type);
    EXPECT_EQ(a.rate, b.rate);  // exactly: the journal must not round fees
    EXPECT_EQ(a.counter, b.counter);
    EXPECT_EQ(a.total_fee, b.total_fee);
    EXPECT_STREQ(a.box_end_time, b.box_end_time);  // the duplicate key of a replayed ticket
}

TEST(TicketJournal, LineKeepsEveryStoredFieldExactly) {
    const CallTicket in = Awkward();
    // The box name carries a tab as well, which has to be escaped like the ticket's fields.
    const std::string line = CTicketJournal::EncodeLine(in, "盒子\t1");
    ASSERT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "a field's newline must not split the line";
    CallTicket out;
    std::string box;
    // DecodeLine takes the line without its final newline.
    ASSERT_TRUE(CTicketJournal::DecodeLine(std::string_view(line).substr(0, line.size() - 1), &out, &box));
    EXPECT_EQ(box, "盒子\t1");
    ExpectSameStoredFields(in, out);
}

TEST(TicketJournal, ALineOfTheOlderFormWithoutTheBoxsEndTimeIsStillRead) {
    // Written by the previous version: tag T1, no box end time.
    const std::string body =
        "T1\tbox\t7\t3\t2\t1\t8001\t0101234\t2024-05-06 10:10:25\t2024-05-06 10:12:30\t125\t"
        "00:02:05\tTH003\t0.25\t3\t90";
    char crc[16];
    // The checksum: CRC-32 of the line before it.
    std::uint32_t value = 0xFFFFFFFFu;
    // Standard reflected CRC-32: start from all ones, xor each byte into the low bits, then do
    // eight shifts that each xor in 0xEDB88320 when the bit shifted out was 1. The expression 0u -
    // (value & 1u) is all ones or zero, so the polynomial is chosen without a branch.
    for (unsigned char byte : body) {
        value ^= byte;
        for (int bit = 0; bit < 8; ++bit) value = (value >> 1) ^ (0xEDB88320u & (0u - (value & 1u)));
    }
    // Inverted and printed as eight lower-case hex digits, the form the last field must take for
    // the line to decode.
    snprintf(crc, sizeof(crc), "%08x", ~value);
    CallTicket t;
    std::string box;
    // A line without the box end time still decodes, leaving that field empty.
    ASSERT_TRUE(CTicketJournal::DecodeLine(body + "\t" + crc, &t, &box));
    EXPECT_EQ(t.csn, 7u);
    EXPECT_STREQ(t.end_time, "2024-05-06 10:12:30");
    EXPECT_STREQ(t.box_end_time, "");
    EXPECT_EQ(t.total_fee, 90);
}

TEST(TicketJournal, DamagedLinesAreRecognised) {
    std::string line = CTicketJournal::EncodeLine(SampleTicket(5), "box");
    line.pop_back();
    CallTicket t;
    std::string box;
    std::string flipped = line;
    // Flipping one bit keeps the length and the field count, so only the checksum can catch the
    // change.
    flipped[10] ^= 1;
    const std::string cases[] = {
        flipped,                          // a byte changed
        line.substr(0, line.size() - 3),  // cut short
        "",
        "T1\tonly\tfew\tfields\t00000000",
    };
    for (const std::string& c : cases) EXPECT_FALSE(CTicketJournal::DecodeLine(c, &t, &box)) << c;
}

TEST(TicketJournal, ReplayGoesInOrderAndKeepsTheRestFromTheFirstStop) {
    TempDir dir;
    CTicketJournal journal(dir / "tickets.journal");
    for (std::uint32_t csn = 1; csn <= 5; ++csn) ASSERT_TRUE(journal.Append(SampleTicket(csn), "box"));

    std::vector<std::uint32_t> offered;
    // Ticket 2 is refused for good and goes to the rejected file with its reason. Ticket 3 asks to
    // stop, so it and everything after it stay in the journal.
    auto storeUntil3 = [&](const CallTicket& t, const std::string&, std::string* why) {
        offered.push_back(t.csn);
        if (t.csn == 2) {
            *why = "refused for good";
            return CTicketJournal::Outcome::Rejected;
        }
        return t.csn == 3 ? CTicketJournal::Outcome::Stop : CTicketJournal::Outcome::Stored;
    };
    // Replay returns the number of entries left, here 3, and offers nothing after the stop.
    EXPECT_EQ(journal.Replay(storeUntil3), 3);
    EXPECT_EQ(offered, (std::vector<std::uint32_t>{1, 2, 3}));
    std::vector<std::uint32_t> left;
    for (const auto& e : journal.Entries()) left.push_back(e.ticket.csn);
    EXPECT_EQ(left, (std::vector<std::uint32_t>{3, 4, 5}));
    EXPECT_NE(ReadFile(journal.RejectedPath()).find("refused for good"), std::string::npos);

    offered.clear();
    // A second replay starts again at ticket 3. Once everything is stored it returns 0 and the
    // journal file is gone.
    EXPECT_EQ(journal.Replay([&](const CallTicket& t, const std::string&, std::string*) {
        offered.push_back(t.csn);
        return CTicketJournal::Outcome::Stored;
    }),
              0);
    EXPECT_EQ(offered, (std::vector<std::uint32_t>{3, 4, 5}));
    EXPECT_FALSE(journal.HasEntries());
    EXPECT_FALSE(testsupport::FileExists(journal.Path()));
}

TEST(TicketJournal, ALineCutShortByACrashIsDroppedAndDoesNotSpoilTheNextAppend) {
    TempDir dir;
    CTicketJournal journal(dir / "tickets.journal");
    ASSERT_TRUE(journal.Append(SampleTicket(1), "box"));
    std::string torn = CTicketJournal::EncodeLine(SampleTicket(2), "box");
    // Adds the first half of an encoded line with no newline, as a crash partway through a write
    // would leave it.
    WriteFile(journal.Path(), ReadFile(journal.Path()) + torn.substr(0, torn.size() / 2));
    // Ticket 3's line must still decode even though it follows the torn bytes. The torn half fails
    // its checksum and is skipped without stopping the replay.
    ASSERT_TRUE(journal.Append(SampleTicket(3), "box"));

    std::vector<std::uint32_t> offered;
    EXPECT_EQ(journal.Replay([&](const CallTicket& t, const std::string&, std::string*) {
        offered.push_back(t.csn);
        return CTicketJournal::Outcome::Stored;
    }),
              0);
    EXPECT_EQ(offered, (std::vector<std::uint32_t>{1, 3}));
}

TEST(TicketJournal, AppendsFromManyThreadsAndObjectsAreAllKept) {
    TempDir dir;
    const std::string path = dir / "tickets.journal";
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread uses its own object on the shared path and makes 50 appends with csn
        // t*1000+i, so every ticket is distinct.
        threads.emplace_back([&, t] {
            CTicketJournal own(path);
            for (std::uint32_t i = 0; i < 50; ++i) own.Append(SampleTicket(t * 1000 + i), "box");
        });
    }
    // A replay running at the same time must neither lose nor repeat any append.
    std::vector<std::uint32_t> stored;
    CTicketJournal replayer(path);
    // Twenty replays run while the threads are still appending, and every csn offered is
    // collected.
    for (int round = 0; round < 20; ++round) {
        replayer.Replay([&](const CallTicket& t, const std::string&, std::string*) {
            stored.push_back(t.csn);
            return CTicketJournal::Outcome::Stored;
        });
    }
    for (std::thread& th : threads) th.join();
    // A last replay after the joins collects whatever the earlier replays did not reach.
    replayer.Replay([&](const CallTicket& t, const std::string&, std::string*) {
        stored.push_back(t.csn);
        return CTicketJournal::Outcome::Stored;
    });
    // Once sorted, the collected csns must equal the 200 appended, each exactly once: a lost
    // append would leave a gap, and a repeated one a duplicate.
    std::sort(stored.begin(), stored.end());
    std::vector<std::uint32_t> expected;
    for (std::uint32_t t = 0; t < 4; ++t) {
        for (std::uint32_t i = 0; i < 50; ++i) expected.push_back(t * 1000 + i);
    }
    EXPECT_EQ(stored, expected);
}

}  // namespace
