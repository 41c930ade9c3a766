// The whole error report: the real archiver, the mail library loaded from the program folder and
// a real SMTP server, inside the test's private network namespace.
#include "common/programpath.h"
#include "common/settings.h"
#include "mailkit/tests/smtpsink.h"
#include "maint/cerrorreport.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/systemdstandin.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::WriteFile;
using Strings = std::vector<std::string>;

namespace {

// Collects the entry names of one folder in the order readdir returns them, skipping every name
// that starts with a dot, so "." and ".." never appear. A folder that cannot be opened gives an
// empty list. Callers only join the files' contents, so the unsorted order does not matter.
Strings Files(const std::string& folder) {
    Strings names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        }
        closedir(d);
    }
    return names;
}

// Each test gets a fresh temporary folder holding the settings store, the mail settings and a
// program folder, so no test sees another's files or settings.
class ErrorReport : public ::testing::Test {
protected:
    void SetUp() override {
        // The store location must be set before the first settings call below, or the settings
        // would be written to the default store instead of the test's folder.
        setenv("K4200_REGISTRY", (dir_ / "registry").c_str(), 1);
        testsupport::PointSystemBusNowhere(dir_.Path());
        ASSERT_TRUE(settings::SetLoginUser("ipdb"));  // makes the main key
        // The report mails to this loopback address, where each test starts its SmtpSink before
        // sending.
        ASSERT_TRUE(settings::SetSMTPServer("127.0.0.1"));
        // This sender becomes the first line of the envelope checked in the first test.
        ASSERT_TRUE(settings::SetFromEmail("counter@shop.test"));
        // The program folder with the library, today's log and two trace files, one of them in a
        // subfolder.
        program_ = dir_ / "bin";
        // Parents come before children ("" is the program folder itself, "/trace" before
        // "/trace/old"), because mkdir makes only one level at a time.
        for (const char* folder : {"", "/log", "/trace", "/trace/old"})
            mkdir((program_ + folder).c_str(), 0755);
        // The built library is linked in under the name the report loads from the program folder;
        // one test removes the link to see a report fail.
        ASSERT_EQ(symlink(MAILKIT_LIBRARY, (program_ + "/libmailkit.so").c_str()), 0);
        // The log archive must list this file by name.
        WriteFile(program_ + "/log/20261213.log", "2026/12/13 05:00:00 发送失败！\r\n");
        // A 5000-byte trace file, which the trace archive must list.
        WriteFile(program_ + "/trace/K4200Trace.txt", std::string(5000, 't'));
        // It sits one level down, so the trace archive must take in subfolders too.
        WriteFile(program_ + "/trace/old/K4200Memo.txt", "memo");
    }
    // Only one test sets the mail timeout; unsetting it here keeps every later test on the
    // library's own timeout.
    void TearDown() override { unsetenv("MAILKIT_TIMEOUT"); }

    // The names of the files in an archive that arrived, as the archiver lists them.
    std::string Listing(const std::string& received) {
        // The attachment is copied to a file in the temporary folder and listed with the system's
        // arj tool; callers search the listing text for file names.
        const std::string archive = dir_ / "received.arj";
        WriteFile(archive, ReadFile(received));
        return testsupport::Run("/usr/bin/arj", {"l", archive}).output;
    }

    testsupport::TempDir dir_;
    std::string program_;
};

// Wait's true means the send ended within the given milliseconds, and LastResult gives 1 for a
// mail the server took, while Sending is false once it has ended.
TEST_F(ErrorReport, OneMailCarriesBothArchivesWithEveryFile) {
    SmtpSink sink;
    ASSERT_TRUE(sink.Ready());
    CErrorReport report(program_);
    ASSERT_TRUE(report.Send("support@maker.test"));
    ASSERT_TRUE(report.Wait(60000));
    EXPECT_EQ(report.LastResult(), 1);
    EXPECT_FALSE(report.Sending());

    // WaitMail(1) gives the folder of the first mail received, or an empty string if none came.
    const std::string mail = sink.WaitMail(1);
    ASSERT_FALSE(mail.empty());
    EXPECT_EQ(sink.Count(), 1);
    // The envelope holds the sender and the recipient, one per line.
    EXPECT_EQ(ReadFile(mail + "/envelope"), "counter@shop.test\nsupport@maker.test");
    EXPECT_EQ(ReadFile(mail + "/header-Subject"), ProgramBaseName());
    EXPECT_EQ(ReadFile(mail + "/text"), "K4200's BODY");
    EXPECT_EQ(ReadFile(mail + "/att-0.name"), "Log.arj");
    EXPECT_EQ(ReadFile(mail + "/att-1.name"), "Trace.arj");
    const std::string log = Listing(mail + "/att-0");
    EXPECT_NE(log.find("20261213.log"), std::string::npos) << log;
    const std::string trace = Listing(mail + "/att-1");
    EXPECT_NE(trace.find("K4200Trace.txt"), std::string::npos) << trace;
    EXPECT_NE(trace.find("K4200Memo.txt"), std::string::npos) << trace;
    // The archives are built in the program folder, so their absence shows that both were deleted
    // once sent.
    EXPECT_FALSE(FileExists(program_ + "/Log.arj")) << "the archives are removed after sending";
    EXPECT_FALSE(FileExists(program_ + "/Trace.arj"));
}

TEST_F(ErrorReport, ASecondRequestWhileSendingIsRefused) {
    // A stalling server with a 3-second timeout keeps the first send running long enough to try a
    // second one, and then makes it end in failure.
    setenv("MAILKIT_TIMEOUT", "3", 1);
    SmtpSink sink("stall");
    ASSERT_TRUE(sink.Ready());
    MessageRecorder messages;
    CErrorReport report(program_);
    ASSERT_TRUE(report.Send("support@maker.test"));
    EXPECT_TRUE(report.Sending());
    EXPECT_FALSE(report.Send("other@maker.test"));
    // The refused request shows exactly one message, an info-level notice that a report is already
    // being sent.
    EXPECT_EQ(messages.shown, Strings{"info:正在发送错误信息,请稍后!"});
    ASSERT_TRUE(report.Wait(60000));
    EXPECT_EQ(report.LastResult(), 0) << "the silent server fails the mail";
    EXPECT_FALSE(report.Sending());
    EXPECT_TRUE(report.Send("support@maker.test")) << "a new report once the first has ended";
    // This wait also keeps the second send from outliving the test and its temporary folder.
    ASSERT_TRUE(report.Wait(60000));
}

TEST_F(ErrorReport, WithoutTheLibraryNothingIsSent) {
    SmtpSink sink;
    ASSERT_TRUE(sink.Ready());
    // Without the library, Send still accepts the request; the failure shows only in LastResult 0,
    // in a sink that got nothing, and in no Log.arj left behind.
    unlink((program_ + "/libmailkit.so").c_str());
    CErrorReport report(program_);
    ASSERT_TRUE(report.Send("support@maker.test"));
    ASSERT_TRUE(report.Wait(60000));
    EXPECT_EQ(report.LastResult(), 0);
    EXPECT_EQ(sink.Count(), 0);
    EXPECT_FALSE(FileExists(program_ + "/Log.arj"));
}

// The daily log of a program that sends the report: the reason a library did not load, and a
// mail the server refused.
TEST_F(ErrorReport, FailuresAreNotedInTheDailyLog) {
    SmtpSink sink("reject-mail");
    ASSERT_TRUE(sink.Ready());
    // The probe runs as its own process, copied into the program folder, so that its program
    // folder and its daily log folder are the test's ones.
    testsupport::RunResult r = testsupport::RunCopied(ERRORREPORT_PROBE, program_, {"support@maker.test"});
    EXPECT_NE(r.output.find("result=0"), std::string::npos) << r.output;
    // The second run has no library, so the daily log should hold the loader's error text for the
    // missing file.
    unlink((program_ + "/libmailkit.so").c_str());
    r = testsupport::RunCopied(ERRORREPORT_PROBE, program_, {"support@maker.test"});
    EXPECT_NE(r.output.find("result=0"), std::string::npos) << r.output;

    std::string log;
    // Every file in the log folder is read, because the daily log's name depends on the date of
    // the run.
    for (const std::string& name : Files(program_ + "/log")) log += ReadFile(program_ + "/log/" + name);
    EXPECT_NE(log.find("发送失败！"), std::string::npos) << log;
    EXPECT_NE(log.find("libmailkit.so失败: " + program_ + "/libmailkit.so: cannot open shared object file"),
              std::string::npos)
        << log;
}

}  // namespace
