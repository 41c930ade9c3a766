/*
 * Tests the checked allocator and its counters, both in this process and, for reports written to
 * the memory trace, in the probe run as a child. In-process tests read MemNum, MemSum and NewTimes
 * before they start and compare differences, since other allocations may already be counted. Child
 * tests read only the trace's last lines; each line's first 21 characters are the "YYYY-MM-DD
 * HH:MM:SS| " stamp, which substr(21) drops.
 */
#include "common/cqx_debug.h"

#include "testsupport/testsupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <thread>

using testsupport::ReadFile;
using testsupport::RunCopied;
using testsupport::TempDir;

namespace {

// Runs the probe in a folder of its own and returns its memory trace.
std::string ProbeMemoTrace(const std::string& mode, testsupport::RunResult* result = nullptr) {
    TempDir dir;
    testsupport::RunResult r = RunCopied(COMMON_PROBE, dir.Path(), {mode});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Copied only on request, so callers that need just the trace can leave the result out.
    if (result != nullptr) *result = r;
    return ReadFile(dir / "trace/common_probeMemo.txt");
}

TEST(CheckedAlloc, BlockCarriesGuardsAndSizeAndIsCounted) {
    const int num = CQX_Debug::MemNum(), sum = CQX_Debug::MemSum(), times = CQX_Debug::NewTimes();
    const int slotNum = CQX_Debug::SlotMemNum();
    auto* p = static_cast<unsigned char*>(CheckedAlloc(10));
    ASSERT_NE(p, nullptr);
    std::uint32_t head, size, tail;
    // The eight bytes before the caller's pointer hold the head guard and then the size; the tail
    // guard starts right after the last caller byte, at p + 10 here.
    memcpy(&head, p - 8, 4);
    memcpy(&size, p - 4, 4);
    memcpy(&tail, p + 10, 4);
    EXPECT_EQ(head, 0xAA55AA55u);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(tail, 0xAA55AA55u);
    EXPECT_EQ(CQX_Debug::MemNum(), num + 1);
    EXPECT_EQ(CQX_Debug::MemSum(), sum + 10);
    EXPECT_EQ(CQX_Debug::NewTimes(), times + 1);
    EXPECT_EQ(CQX_Debug::SlotMemNum(), slotNum + 1);
    CheckedFree(p);
    EXPECT_EQ(CQX_Debug::MemNum(), num);
    EXPECT_EQ(CQX_Debug::MemSum(), sum);
    // NewTimes counts allocations made, not live ones, so a release leaves it one higher.
    EXPECT_EQ(CQX_Debug::NewTimes(), times + 1);

    // A zero-byte request returns null, and releasing null changes no counter.
    EXPECT_EQ(CheckedAlloc(0), nullptr);
    CheckedFree(nullptr);
    EXPECT_EQ(CQX_Debug::MemNum(), num);
}

// Every fourth block stays live while the threads run, so the counters must add up both with
// blocks outstanding and after they are all released.
TEST(CheckedAlloc, CountersStayExactAcrossThreads) {
    const int num = CQX_Debug::MemNum(), sum = CQX_Debug::MemSum(), times = CQX_Debug::NewTimes();
    constexpr int kThreads = 4, kBlocks = 2000;
    std::vector<std::vector<void*>> kept(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&kept, t] {
            for (int i = 0; i < kBlocks; ++i) {
                void* p = CheckedAlloc(static_cast<std::size_t>(1 + i % 64));
                if (i % 4 == 0) {
                    kept[t].push_back(p);
                } else {
                    CheckedFree(p);
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    int keptBytes = 0;
    // Kept sizes repeat 1, 5, …, 61 every 64 steps: 31 full cycles of 496 bytes plus 1+5+9+13 give
    // 15404 bytes per thread, 61616 for all four.
    for (int i = 0; i < kBlocks; i += 4) keptBytes += kThreads * (1 + i % 64);
    EXPECT_EQ(CQX_Debug::MemNum(), num + kThreads * kBlocks / 4);
    EXPECT_EQ(CQX_Debug::MemSum(), sum + keptBytes);
    EXPECT_EQ(CQX_Debug::NewTimes(), times + kThreads * kBlocks);
    for (std::vector<void*>& blocks : kept) {
        for (void* p : blocks) CheckedFree(p);
    }
    EXPECT_EQ(CQX_Debug::MemNum(), num);
    EXPECT_EQ(CQX_Debug::MemSum(), sum);
}

struct Counted : CQXChecked<Counted> {
    char bytes[24];
};

TEST(CheckedAlloc, OwnClassesUseTheCheckedOperators) {
    const int num = CQX_Debug::MemNum(), sum = CQX_Debug::MemSum();
    Counted* one = new Counted;
    Counted* many = new Counted[3];
    EXPECT_EQ(CQX_Debug::MemNum(), num + 2);
    // The array of three is one block of 72 bytes, so two blocks in all.
    EXPECT_EQ(CQX_Debug::MemSum(), sum + 24 + 72);
    delete one;
    delete[] many;
    EXPECT_EQ(CQX_Debug::MemNum(), num);
    EXPECT_EQ(CQX_Debug::MemSum(), sum);
}

TEST(CheckedAlloc, ASecondReleaseIsReportedAndChangesNothing) {
    testsupport::RunResult r;
    // The probe frees a 16-byte block twice with memory tracing on and prints the counters
    // afterwards.
    std::vector<std::string> lines = testsupport::SplitCrLf(ProbeMemoTrace("double-release", &r));
    // The first release freed the block, the second one only reports.
    EXPECT_NE(r.output.find("MemNum=0 MemSum=0"), std::string::npos) << r.output;
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2].substr(21), "重复删除无效指针 !!!");
    // After the first release the header reads as zero, which the report prints.
    EXPECT_EQ(lines[lines.size() - 1].substr(21), "Head = 0x0, Size = 0x0");
}

TEST(CheckedAlloc, AnOverrunIsReportedAndTheBlockIsLeftAlone) {
    testsupport::RunResult r;
    std::vector<std::string> lines = testsupport::SplitCrLf(ProbeMemoTrace("overrun", &r));
    // Not freed: still counted as live.
    EXPECT_NE(r.output.find("MemNum=1 MemSum=16"), std::string::npos) << r.output;
    ASSERT_GE(lines.size(), 3u);
    // The probe wrote 0x11 into the first byte after the block, the low byte of the little-endian
    // tail guard, so it reads 0xAA55AA11; Size 0x10 is the 16 bytes asked for.
    EXPECT_EQ(lines[lines.size() - 2].substr(21), "内存有泄漏 !!!");
    EXPECT_TRUE(std::regex_match(lines.back().substr(21),
                                 std::regex("Head = 0xAA55AA55,Tail=0xAA55AA11, Size = 0x10,Address =0x[0-9A-F]+")))
        << lines.back();
}

TEST(CQX_Debug, ExitReportListsTheLiveBlocksWhenTracingIsOn) {
    std::vector<std::string> lines = testsupport::SplitCrLf(ProbeMemoTrace("exit-report"));
    std::vector<std::string> texts;
    for (const std::string& l : lines) {
        if (!l.empty()) texts.push_back(l.substr(21));
    }
    // One 20-byte object stays live and one was created and deleted, giving two allocations and
    // one live block; a note with a pointer adds its size, a null one does not.
    const std::vector<std::string> expected = {
        "new kept,usize is 20",
        "plain note",
        "(EXIT)MEMDEBUG : MemSum=20,MemNum=1,NewTimes=2,MessageBuf=0",
        "(EXIT)MEMDEBUG : FrameNum=0,NewFrameTimes=0,LargeFrameNum=0",
        "MEM(APP=87):MemSum=20,MemNum=1,NewTimes=2",
    };
    EXPECT_EQ(texts, expected);
}

TEST(CQX_Debug, NoExitReportWhenTracingIsOff) {
    std::string memo = ProbeMemoTrace("exit-quiet");
    // With tracing off nothing is written after the CR LF added when the trace opens.
    EXPECT_EQ(memo, "\r\n") << "the memory trace is created at start and stays empty";
}

}  // namespace
