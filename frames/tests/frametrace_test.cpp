// The frame code writes through the process-wide trace: levelled lines only at or above the
// threshold, the rejection line always.
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The probe's trace lines without their time stamps.
std::vector<std::string> ProbeTrace(const std::string& threshold) {
    testsupport::TempDir dir;
    testsupport::RunResult r = testsupport::RunCopied(FRAMES_PROBE, dir.Path(), {threshold});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> lines;
    for (const std::string& line :
         testsupport::SplitCrLf(testsupport::ReadFile(dir / "trace/frames_probeTrace.txt"))) {
        if (line.size() > 21) lines.push_back(line.substr(21));  // "YYYY-MM-DD hh:mm:ss| "
    }
    return lines;
}

TEST(FrameTrace, ReceivedFrameIsConvertedDumpedAndRejectedInTheProgramTrace) {
    const std::vector<std::string> expected = {
        "level_00| Begin ConvertToHostBYTEs",
        "level_00| Begin ConvertPortToHostBYTEs",
        "level_00| End ConvertPortToHostBYTEs",
        "level_00| End ConvertToHostBYTEs",
        "level_00| CommFrameLayer3 is..",
        "level_00| srcMpe is 53,srcProcessorId is 1,ulSize is 7,dstMpe is 53,dstProcessorId is 9",
        "level_00| 命令是 ..",
        "level_00| ucBoardType is 255,ucCmdCsn is 255,ucCmd is 35",
        "level_00| 接收端口命令帧",
        "level_00| 接收端口闭锁指令执行成功与否..",
        "level_00| m_nEIA_NO is 2,m_nPortNo is 5,m_nValidFlag is 0",
        "帧记录不是提交给K4200系统，已删除",
    };
    EXPECT_EQ(ProbeTrace("0"), expected);
    EXPECT_EQ(ProbeTrace("1"), std::vector<std::string>{"帧记录不是提交给K4200系统，已删除"});
}

}  // namespace
