/*
 * Checks that the message functions hand each text, in call order, to the sink installed by
 * SetMessageSink and return its answers. Also checks that with no sink, a separate probe process
 * writes every text to its trace file and prints the answers it got.
 */
#include "common/messages.h"

#include "common/tests/storefixture.h"

using testsupport::ReadFile;
using testsupport::RunCopied;
using testsupport::RunResult;
using testsupport::TempDir;

namespace {

// Records every text prefixed by its kind, and answers Confirm with true and YesNoCancel with
// cancel, so both answers differ from a plain refusal.
class RecordingSink : public IMessageSink {
public:
    void Info(const std::string& text) override { shown.push_back("info:" + text); }
    void Error(const std::string& text) override { shown.push_back("error:" + text); }
    bool Confirm(const std::string& text) override {
        shown.push_back("confirm:" + text);
        return true;
    }
    int YesNoCancel(const std::string& text) override {
        shown.push_back("choice:" + text);
        return kAnswerCancel;
    }
    std::vector<std::string> shown;
};

TEST(Messages, AnInstalledSinkShowsEveryBoxAndGivesTheAnswer) {
    RecordingSink sink;
    // SetMessageSink returns the sink it replaces; putting that one back returns ours, which
    // proves ours was in place.
    IMessageSink* before = SetMessageSink(&sink);
    ShowInfo("数据库恢复成功！");
    ShowError("写注册表失败!");
    EXPECT_TRUE(ShowConfirm("是否退出K4200系统"));
    EXPECT_EQ(ShowYesNoCancel("该话机正在通话中"), kAnswerCancel);
    EXPECT_EQ(SetMessageSink(before), &sink);
    EXPECT_EQ(sink.shown, (std::vector<std::string>{"info:数据库恢复成功！", "error:写注册表失败!",
                                                    "confirm:是否退出K4200系统", "choice:该话机正在通话中"}));
}

TEST(Messages, WithoutASinkTheTextGoesToTheTraceAndTheAnswerIsNo) {
    TempDir dir;
    // The probe runs as a child so its trace file lands in the temporary folder; each text must
    // appear there as a line ending in CRLF.
    RunResult r = RunCopied(SETTINGS_PROBE, dir.Path(), {"headless"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "confirm=0\nyesnocancel=7\n");
    std::string trace = ReadFile(dir / "trace/settings_probeTrace.txt");
    for (const char* text :
         {"| probe info\r\n", "| probe error\r\n", "| probe confirm\r\n", "| probe choice\r\n"}) {
        EXPECT_NE(trace.find(text), std::string::npos) << text << " in\n" << trace;
    }
}

}  // namespace
