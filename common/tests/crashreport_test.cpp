#include "common/crashreport.h"

#include "testsupport/testsupport.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <regex>

namespace {

// A fake stack image for the formatter: 3072 bytes at a chosen address.
struct FakeStack {
    static constexpr std::uintptr_t kBase = 0x7ffd1000;
    static inline unsigned char bytes[3072];
    static std::size_t Read(std::uintptr_t address, void* out, std::size_t length) {
        if (address < kBase || address >= kBase + sizeof(bytes)) return 0;
        std::size_t n = std::min(length, static_cast<std::size_t>(kBase + sizeof(bytes) - address));
        memcpy(out, bytes + (address - kBase), n);
        return n;
    }
    static void PutWord(std::uintptr_t at, std::uint64_t value) { memcpy(bytes + (at - kBase), &value, 8); }
};

std::vector<std::string> DumpLines(const std::string& report) {
    std::vector<std::string> lines = testsupport::SplitCrLf(report);
    auto at = std::find(lines.begin(), lines.end(), "Calls Stack:");
    EXPECT_NE(at, lines.end());
    return at == lines.end() ? std::vector<std::string>{} : std::vector<std::string>(at + 1, lines.end());
}

TEST(CrashReport, RecordLinesNameTheCodeOrPrintItsNumber) {
    struct Case {
        std::uint32_t code;
        const char* line;
    };
    const Case cases[] = {
        {0xC0000005, "Exception    Code: EXCEPTION_ACCESS_VIOLATION"},
        {0xC000008E, "Exception    Code: EXCEPTION_FLT_DIVIDE_BY_ZERO"},
        {0xC0000025, "Exception    Code: EXCEPTION_NONCONTINUABLE_EXCEPTION"},
        {0xC0000094, "Exception    Code: 0xc0000094"},
        {0x40000015, "Exception    Code: 0x40000015"},
    };
    for (const Case& c : cases) {
        CrashRecord record{c.code, 0, 0x401a2b};
        char buffer[8192];
        FormatCrashReport(buffer, sizeof(buffer), &record, 1, 0, FakeStack::Read);
        std::string expected =
            std::string("\r\n\r\nException\r\n") + c.line +
            "\r\nException   Flags: 0x00000000\r\nException Address: 0x00401a2b\r\n\r\nCalls Stack:\r\n";
        EXPECT_EQ(std::string(buffer), expected);
    }
}

TEST(CrashReport, SignalsMapToTheirExceptionCodes) {
    EXPECT_EQ(CrashCodeForSignal(SIGFPE, FPE_INTDIV), 0xC0000094u);
    EXPECT_EQ(CrashCodeForSignal(SIGFPE, FPE_FLTDIV), 0xC000008Eu);
    EXPECT_EQ(CrashCodeForSignal(SIGSEGV, SEGV_MAPERR), 0xC0000005u);
    EXPECT_EQ(CrashCodeForSignal(SIGILL, ILL_ILLOPC), 0xC000001Du);
    EXPECT_EQ(CrashCodeForSignal(SIGBUS, BUS_ADRALN), 0x80000002u);
    EXPECT_EQ(CrashCodeForSignal(SIGABRT, 0), 0x40000015u);
}

// The dump shows 192 lines of 16 bytes from the frame pointer; each frame's return address (the
// word after the saved frame pointer) opens with "(" and closes on the byte after it, or on its
// own last byte when that one ends the line.
TEST(CrashReport, StackDumpBracketsTheReturnAddressOfEveryFrame) {
    memset(FakeStack::bytes, 0, sizeof(FakeStack::bytes));
    for (std::size_t i = 0; i < sizeof(FakeStack::bytes); ++i)
        FakeStack::bytes[i] = static_cast<unsigned char>(i);
    const std::uintptr_t f0 = FakeStack::kBase;          // return address at +8: ends its line
    const std::uintptr_t f1 = FakeStack::kBase + 0x28;   // return address at +0x30: begins a line
    const std::uintptr_t f2 = FakeStack::kBase + 0x100;  // chain ends here (saved value 0)
    FakeStack::PutWord(f0, f1);
    FakeStack::PutWord(f0 + 8, 0x401122);
    FakeStack::PutWord(f1, f2);
    FakeStack::PutWord(f1 + 8, 0x401233);
    FakeStack::PutWord(f2, 0);
    FakeStack::PutWord(f2 + 8, 0x401344);

    static char buffer[kCrashReportSize];  // the handler's own size
    CrashRecord record{0xC0000094, 0, 0x401000};
    FormatCrashReport(buffer, sizeof(buffer), &record, 1, f0, FakeStack::Read);
    std::vector<std::string> lines = DumpLines(buffer);
    ASSERT_EQ(lines.size(), 192u);
    const std::regex shape("[0-9a-f]{8,}   ([ ()][0-9a-f]{2}){16}");
    for (const std::string& l : lines) ASSERT_TRUE(std::regex_match(l, shape)) << l;
    EXPECT_EQ(lines[0], "7ffd1000    28 10 fd 7f 00 00 00 00(22 11 40 00 00 00 00)00");
    EXPECT_EQ(lines[1], "7ffd1010    10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f");
    EXPECT_EQ(lines[2], "7ffd1020    20 21 22 23 24 25 26 27 00 11 fd 7f 00 00 00 00");
    EXPECT_EQ(lines[3], "7ffd1030   (33 12 40 00 00 00 00 00)38 39 3a 3b 3c 3d 3e 3f");
    EXPECT_EQ(lines[16], "7ffd1100    00 00 00 00 00 00 00 00(44 13 40 00 00 00 00)00");
    EXPECT_EQ(lines[17].find_first_of("()"), std::string::npos);
    EXPECT_EQ(lines[191].substr(0, 11), "7ffd1bf0   ");
}

// A real stack lies high in memory, so its dump lines carry 12-digit addresses; the handler's
// buffer still takes all 192 of them after the record.
TEST(CrashReport, TheWholeDumpOfARealStackFitsTheHandlersBuffer) {
    auto readAnything = [](std::uintptr_t, void* out, std::size_t length) {
        memset(out, 0xab, length);
        return length;
    };
    static char buffer[kCrashReportSize];
    CrashRecord record{0xC0000094, 0, 0x55d4c3a21b40};
    FormatCrashReport(buffer, sizeof(buffer), &record, 1, 0x7ffc8e3a1f30, readAnything);
    std::vector<std::string> lines = DumpLines(buffer);
    ASSERT_EQ(lines.size(), 192u);
    EXPECT_EQ(lines[191].substr(0, 15), "7ffc8e3a2b20   ");
}

TEST(CrashReport, APieceThatDoesNotFitIsDroppedWhole) {
    memset(FakeStack::bytes, 0, sizeof(FakeStack::bytes));
    CrashRecord record{0xC0000005, 0, 0x401000};
    char small[120];
    std::size_t n = FormatCrashReport(small, sizeof(small), &record, 1, FakeStack::kBase, FakeStack::Read);
    EXPECT_EQ(n, strlen(small));
    EXPECT_LT(n, sizeof(small));
    std::string text(small);
    EXPECT_NE(text.find("EXCEPTION_ACCESS_VIOLATION\r\n"), std::string::npos);
    EXPECT_EQ(text.find("7ffd1000"), std::string::npos) << "a dump line never appears cut";
}

TEST(CrashReport, DumpStopsAtUnreadableMemory) {
    static char buffer[kCrashReportSize];
    CrashRecord record{0xC0000005, 0, 0};
    FormatCrashReport(buffer, sizeof(buffer), &record, 1, FakeStack::kBase + 3072 - 40, FakeStack::Read);
    EXPECT_EQ(DumpLines(buffer).size(), 2u);
}

struct ChildCrash {
    const char* mode;
    const char* name;
    int signal;
    const char* codeLine;
    const char* flagsLine;
    bool deepStack;  // at least 3072 readable bytes above the faulting frame
};

void PrintTo(const ChildCrash& c, std::ostream* os) {
    *os << c.mode;
}

// Runs the probe in a folder of its own and returns its application trace. The sanitizer gives
// every thread a signal stack of its own; it is switched off, so that a thread has only the
// stack the program gives it.
std::string CrashInChild(const char* mode, testsupport::RunResult* result) {
    testsupport::TempDir dir;
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string saved = asan != nullptr ? asan : "";
    setenv("ASAN_OPTIONS", (saved + ":use_sigaltstack=0").c_str(), 1);
    *result = testsupport::RunCopied(COMMON_PROBE, dir.Path(), {mode});
    if (asan != nullptr) {
        setenv("ASAN_OPTIONS", saved.c_str(), 1);
    } else {
        unsetenv("ASAN_OPTIONS");
    }
    return testsupport::ReadFile(dir / "trace/common_probeTrace.txt");
}

std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

class CrashReportInChild : public ::testing::TestWithParam<ChildCrash> {};

// A real fault in a child process leaves one whole report in the application trace, and the
// child ends with the signal.
TEST_P(CrashReportInChild, WritesTheReportToTheTraceAndEnds) {
    testsupport::RunResult r;
    const std::string trace = CrashInChild(GetParam().mode, &r);
    EXPECT_EQ(r.signal, GetParam().signal) << r.output;
    const std::regex entry(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\| \r\n\r\nException\r\n)");
    EXPECT_TRUE(std::regex_search(trace, entry)) << trace.substr(0, 300);
    EXPECT_EQ(Count(trace, "\r\nException\r\n"), 1u) << "one report, however many threads fault";
    EXPECT_NE(trace.find(std::string(GetParam().codeLine) + "\r\n"), std::string::npos)
        << trace.substr(0, 300);
    EXPECT_NE(trace.find(std::string(GetParam().flagsLine) + "\r\n"), std::string::npos)
        << trace.substr(0, 300);
    std::vector<std::string> dump = DumpLines(trace);
    // The entry's own CR LF ends the last dump line's; the empty piece after it is no line.
    while (!dump.empty() && dump.back().empty()) dump.pop_back();
    // The dump ends after 192 lines or where the stack's memory ends.
    if (GetParam().deepStack) {
        EXPECT_EQ(dump.size(), 192u);
    }
    ASSERT_GE(dump.size(), 3u);
    for (const std::string& line : dump) {
        ASSERT_TRUE(std::regex_match(line, std::regex("[0-9a-f]{8,}   ([ ()][0-9a-f]{2}){16}"))) << line;
    }
    // The faulting function's own frame: its return address is bracketed.
    EXPECT_NE(dump[0].find('('), std::string::npos) << dump[0];
    EXPECT_EQ(trace.substr(trace.size() - 2), "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CrashReportInChild,
    ::testing::Values(
        ChildCrash{"divide-by-zero", "DivideByZero", SIGFPE, "Exception    Code: 0xc0000094",
                   "Exception   Flags: 0x00000000", false},
        ChildCrash{"null-write", "NullWrite", SIGSEGV, "Exception    Code: EXCEPTION_ACCESS_VIOLATION",
                   "Exception   Flags: 0x00000000", false},
        ChildCrash{"abort", "Abort", SIGABRT, "Exception    Code: 0x40000015",
                   "Exception   Flags: 0x00000001", false},
        ChildCrash{"thread-overflow", "StackOverflowInAWorkerThread", SIGSEGV,
                   "Exception    Code: EXCEPTION_ACCESS_VIOLATION", "Exception   Flags: 0x00000000", true},
        ChildCrash{"two-faults", "TwoThreadsFaultingAtOnce", SIGSEGV,
                   "Exception    Code: EXCEPTION_ACCESS_VIOLATION", "Exception   Flags: 0x00000000", false}),
    [](const ::testing::TestParamInfo<ChildCrash>& info) { return std::string(info.param.name); });

}  // namespace
