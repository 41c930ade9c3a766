// The mail library, loaded as the counter loads it, against a real SMTP server on loopback inside
// the test's private network namespace.
#include "mailkit/cmailrequest.h"
#include "mailkit/mailkit.h"
#include "mailkit/tests/smtpsink.h"

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/stat.h>

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Each test gets a fresh fixture: the library loaded by path and its SendEmail looked up by name,
// as the counter does, plus a request to the loopback server with one recipient that the test then
// changes.
class MailkitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here and not
        // in the middle of a test.
        library_ = dlopen(MAILKIT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        // The lookup by name works only because SendEmail is extern "C" and has default
        // visibility.
        send_ = reinterpret_cast<SendEmailFunction>(dlsym(library_, "SendEmail"));
        ASSERT_NE(send_, nullptr) << dlerror();
        request_.Set(mailrequest::kServer, "127.0.0.1");
        request_.Set(mailrequest::kFrom, "counter@shop.test");
        request_.Set(mailrequest::kTo, "support@maker.test");
        request_.Set(mailrequest::kSubject, "K4200");
        request_.Set(mailrequest::kBody, "K4200's BODY");
    }
    // The environment belongs to the whole process, so the short time-out set by one test is
    // removed before the next test runs.
    void TearDown() override {
        if (library_ != nullptr) dlclose(library_);
        unsetenv("MAILKIT_TIMEOUT");
    }

    int Send() { return send_(request_.Data()); }
    // Writes the file into the test's temporary folder and puts its full path in the slot.
    std::string Attach(int slot, const std::string& name, const std::string& bytes) {
        const std::string path = dir_ / name;
        WriteFile(path, bytes);
        request_.SetAttachment(slot, path);
        return path;
    }

    testsupport::TempDir dir_;
    CMailRequest request_;
    void* library_ = nullptr;
    SendEmailFunction send_ = nullptr;
};

// The To list has a leading blank, a named entry, a bare address and a trailing ";"; the Bcc
// address must reach the server as a recipient yet appear nowhere in the mail's bytes.
TEST_F(MailkitTest, NamedRecipientsCcAndBccAreAllAddressedButBccStaysOutOfTheHeader) {
    SmtpSink sink;
    ASSERT_TRUE(sink.Ready());
    request_.Set(mailrequest::kTo, " Li Lei <li@maker.test> ; bob@maker.test;");
    request_.Set(mailrequest::kCc, "Carol Wu <carol@maker.test>");
    request_.Set(mailrequest::kBcc, "dave@maker.test");
    ASSERT_EQ(Send(), 1);
    const std::string mail = sink.WaitMail(1);
    ASSERT_FALSE(mail.empty());
    // The sender comes first, then the recipients in the order To, Cc, Bcc; the empty entry after
    // the last ";" adds nobody.
    EXPECT_EQ(ReadFile(mail + "/envelope"),
              "counter@shop.test\nli@maker.test\nbob@maker.test\ncarol@maker.test\ndave@maker.test");
    // A bare address is written in angle brackets and the entries are joined by ",".
    EXPECT_EQ(ReadFile(mail + "/header-To"), "Li Lei <li@maker.test>,<bob@maker.test>");
    EXPECT_EQ(ReadFile(mail + "/header-Cc"), "Carol Wu <carol@maker.test>");
    EXPECT_EQ(ReadFile(mail + "/header-Subject"), "K4200");
    EXPECT_FALSE(FileExists(mail + "/header-Bcc"));
    EXPECT_EQ(ReadFile(mail + "/raw").find("dave"), std::string::npos);
    // RFC 5322: English names, four-digit year, numeric zone.
    EXPECT_TRUE(std::regex_match(ReadFile(mail + "/header-Date"),
                                 std::regex("(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] "
                                            "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) 2[0-9]{3} "
                                            "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [+-][0-9]{4}")))
        << ReadFile(mail + "/header-Date");
    EXPECT_EQ(ReadFile(mail + "/text"), "K4200's BODY");
}

// The contents cover empty, one byte, the sizes around one 54-byte base64 line, a size of exactly
// three lines, and every byte value, together with body lines that start with a dot.
TEST_F(MailkitTest, AttachmentsOfEverySizeAndDottedTextArriveIdentical) {
    SmtpSink sink;
    ASSERT_TRUE(sink.Ready());
    std::string everyByte;
    for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
    // Around the 54-byte piece of one base64 line, and three whole lines.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty.bin", ""},
        {"one.bin", "x"},
        {"53.bin", std::string(53, 'a')},
        {"54.bin", std::string(54, 'b')},
        {"55.bin", std::string(55, 'c')},
        {"162.bin", std::string(162, '.')},
        {"every byte.bin", everyByte},
    };
    // Index i is also slot i, so the sink's att-i must hold files[i]; the empty file is expected
    // as att-0 with no content.
    for (std::size_t i = 0; i < files.size(); ++i)
        Attach(static_cast<int>(i), files[i].first, files[i].second);
    // The lines an SMTP server would take as the end of the data or lose a dot of.
    request_.Set(mailrequest::kBody, "first\r\n.\r\n.x\r\n..\r\n.\r\n.\r\nlast");
    ASSERT_EQ(Send(), 1);
    const std::string mail = sink.WaitMail(1);
    ASSERT_FALSE(mail.empty());
    // Without dot-stuffing, each lone "." line would end the DATA early and ".." would lose a dot.
    EXPECT_EQ(ReadFile(mail + "/text"), "first\r\n.\r\n.x\r\n..\r\n.\r\n.\r\nlast");
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string att = mail + "/att-" + std::to_string(i);
        EXPECT_EQ(ReadFile(att + ".name"), files[i].first);
        EXPECT_EQ(ReadFile(att), files[i].second) << files[i].first;
    }
    // Seven files give att-0 to att-6 and nothing more.
    EXPECT_FALSE(FileExists(mail + "/att-7"));
    // Three full lines of 72 characters for the 162 bytes.
    std::string dotsLine;
    // 18 groups of four make a 72-character line, the base64 of 54 bytes; 162 = 3 × 54, so the
    // encoding is exactly three full lines.
    for (int i = 0; i < 18; ++i) dotsLine += "Li4u";
    const std::string raw = ReadFile(mail + "/raw");
    // The empty line right after the third line shows that no fourth, short line was written.
    EXPECT_NE(raw.find("\r\n" + dotsLine + "\r\n" + dotsLine + "\r\n" + dotsLine + "\r\n\r\n"),
              std::string::npos);
}

// All ten slots are filled, so an offset error would show up as a missing file, an extra att-10,
// or a changed body.
TEST_F(MailkitTest, TenFilledAttachmentSlotsAreReadWithinTheBlock) {
    SmtpSink sink;
    ASSERT_TRUE(sink.Ready());
    for (int i = 0; i < mailrequest::kAttachmentSlots; ++i)
        Attach(i, "file" + std::to_string(i), std::to_string(i));
    ASSERT_EQ(Send(), 1);
    const std::string mail = sink.WaitMail(1);
    ASSERT_FALSE(mail.empty());
    for (int i = 0; i < mailrequest::kAttachmentSlots; ++i) {
        EXPECT_EQ(ReadFile(mail + "/att-" + std::to_string(i)), std::to_string(i));
    }
    EXPECT_FALSE(FileExists(mail + "/att-10"));
    EXPECT_EQ(ReadFile(mail + "/text"), "K4200's BODY") << "the text slot is no attachment";
}

TEST_F(MailkitTest, AnAttachmentThatCannotBeReadIsLeftOutNamedInTheTextAndTheRestGo) {
    SmtpSink sink;
    ASSERT_TRUE(sink.Ready());
    Attach(0, "Log.arj", "log archive");
    // This file is never created.
    const std::string missing = dir_ / "Trace.arj";
    request_.SetAttachment(1, missing);
    // A folder opens like a file and fails only when read.
    const std::string folder = dir_ / "folder.arj";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    request_.SetAttachment(2, folder);
    Attach(3, "last.txt", "last");
    ASSERT_EQ(Send(), 1);
    const std::string mail = sink.WaitMail(1);
    ASSERT_FALSE(mail.empty());
    EXPECT_EQ(ReadFile(mail + "/att-0.name"), "Log.arj");
    EXPECT_EQ(ReadFile(mail + "/att-0"), "log archive");
    // Left-out files take no number, so last.txt in slot 3 arrives as the second attachment,
    // att-1.
    EXPECT_EQ(ReadFile(mail + "/att-1.name"), "last.txt");
    EXPECT_EQ(ReadFile(mail + "/att-1"), "last");
    EXPECT_FALSE(FileExists(mail + "/att-2"));
    // The text lines are wrapped at blanks: read them as one line.
    const std::string text = std::regex_replace(ReadFile(mail + "/text"), std::regex("\r\n"), " ");
    // The messages after each path are the system's error texts; the two blanks after the body are
    // two line breaks, so the notes start below it.
    EXPECT_EQ(text, "K4200's BODY  未附上无法读取的附件 " + missing +
                        ": No such file or directory 未附上无法读取的附件 " + folder + ": Is a directory");
}

// In the "multiline" mode the sink answers with replies of several lines; a client that read only
// one line would take the rest as the answer to its next command. The second mail is checked as
// folder 2.
TEST_F(MailkitTest, RepliesOfSeveralLinesAreReadWhole) {
    SmtpSink sink("multiline");
    ASSERT_TRUE(sink.Ready());
    EXPECT_EQ(Send(), 1);
    EXPECT_FALSE(sink.WaitMail(1).empty());
    EXPECT_EQ(Send(), 1) << "nothing of the first mail's replies is left over";
    EXPECT_FALSE(sink.WaitMail(2).empty());
}

TEST_F(MailkitTest, RefusedOrSilentServersFailTheMailWithinTheTimeOut) {
    // Two seconds per step; the ten-second bound shows that the time-out was applied rather than
    // the default of 60.
    setenv("MAILKIT_TIMEOUT", "2", 1);
    // The server refuses the sender, refuses DATA, or stops answering.
    for (const char* mode : {"reject-mail", "reject-data", "stall"}) {
        SmtpSink sink(mode);
        ASSERT_TRUE(sink.Ready()) << mode;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Send(), 0) << mode;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << mode;
        // No mail was accepted in any mode.
        EXPECT_EQ(sink.Count(), 0) << mode;
    }
    // Nobody listening.
    const auto start = std::chrono::steady_clock::now();
    // Each sink was stopped when its loop pass ended, so nothing listens on port 25 now.
    EXPECT_EQ(Send(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(MailkitTest, RequestsThatCannotBeSentAsWrittenAreRefusedBeforeSending) {
    SmtpSink sink;
    ASSERT_TRUE(sink.Ready());
    struct Case {
        const char* what;
        std::size_t slot;
        std::string text;
    };
    // Line breaks in the subject, a recipient or the sender would add a header or a command of
    // their own; " ; " parses to no recipient at all.
    const std::vector<Case> cases = {
        {"a line break in the subject", mailrequest::kSubject, "K4200\r\nBcc: victim@elsewhere.test"},
        {"a line break in a recipient", mailrequest::kTo, "a@maker.test\nRCPT TO:<b@elsewhere.test>"},
        {"a line break in the sender", mailrequest::kFrom, "a@shop.test\r\nRSET"},
        {"no recipient at all", mailrequest::kTo, " ; "},
    };
    for (const Case& c : cases) {
        // The block is restored after each case, so each case changes exactly one slot.
        CMailRequest saved = request_;
        request_.Set(c.slot, c.text);
        EXPECT_EQ(Send(), 0) << c.what;
        request_ = saved;
    }
    // A slot without its terminator.
    CMailRequest broken = request_;
    // The whole subject slot is filled with no terminating zero, so Read must reject the block.
    std::fill_n(broken.Data() + mailrequest::kSubject, mailrequest::kSlotSize, 'S');
    EXPECT_EQ(send_(broken.Data()), 0);
    // None of the refused requests reached the server.
    EXPECT_EQ(sink.Count(), 0);
    // The request itself still goes.
    EXPECT_EQ(Send(), 1);
}

// To is expected at 2048 and attachment 1 at 7168. The 1500-character server comes back as 1023
// characters. Attachments set out of order are read back in slot order.
TEST(MailRequestBlock, SlotsSitAtTheirOffsetsAndLongTextsAreCut) {
    CMailRequest request;
    request.Set(mailrequest::kServer, std::string(1500, 's'));
    request.Set(mailrequest::kTo, "to@maker.test");
    request.SetAttachment(1, "/tmp/Trace.arj");
    request.SetAttachment(0, "/tmp/Log.arj");
    const unsigned char* block = request.Data();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + 2048)), "to@maker.test");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + 7168)), "/tmp/Trace.arj");
    std::optional<CMailRequest::Fields> fields = CMailRequest::Read(block);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->server, std::string(1023, 's'));
    EXPECT_EQ(fields->attachments, (std::vector<std::string>{"/tmp/Log.arj", "/tmp/Trace.arj"}));
}

}  // namespace
