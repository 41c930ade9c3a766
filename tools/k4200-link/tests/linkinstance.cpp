/*
 * Test helpers that set up a k4200-link instance in a temporary folder and play the boxes it talks
 * to. LinkInstance copies the program, and by option the library, into bin/. It points
 * K4200_REGISTRY at a private settings store and writes the database and network settings there.
 * Start then launches the program and waits for its ready line. ScriptedBox wraps a FakeBox: Link
 * must succeed before SendBill and NextBillAck, and the tests pair each bill with an
 * acknowledgement by its ulCsn. The free functions build bill inputs, poll the database and parse
 * eiabox output.
 */
#include "tools/k4200-link/tests/linkinstance.h"

#include "common/cconfig.h"
#include "common/settings.h"
#include "frames/framecodec.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace linktest {

LinkInstance::LinkInstance(const database_param& db, const Options& options) {
    namespace fs = std::filesystem;
    fs::create_directories(dir_ / "bin");
    fs::copy_file(K4200_LINK_PROGRAM, dir_ / "bin/k4200-link");
    if (options.withLibrary) fs::copy_file(PORTWIRE_LIBRARY, dir_ / "bin/libportwire.so");
    const std::string registry = dir_ / "registry";
    // Overwriting the variable changes the whole test process, so a later LinkInstance replaces
    // the store of any earlier one.
    setenv("K4200_REGISTRY", registry.c_str(), 1);
    CConfig main;
    EXPECT_EQ(main.Open(HKEY_LOCAL_MACHINE, kK4200MainKey, 1), 1);
    main.Close();
    EXPECT_TRUE(settings::SetDataBase(db.database));
    EXPECT_TRUE(settings::SetUnix_Socket(db.unix_socket));
    EXPECT_TRUE(settings::SetUserName(db.user));
    EXPECT_TRUE(settings::SetSocketIP("127.0.0.1"));
    EXPECT_TRUE(settings::SetBroadcastIP("127.255.255.255"));
    EXPECT_TRUE(settings::SetSysDateTime(options.pcClock));
    // "30" is the same per-minute fee that MakeBill uses for ulTotalFee, so the bills it builds
    // agree with this default rate.
    EXPECT_TRUE(settings::SetBase_Fee("30"));
}

ChildProcess& LinkInstance::Start() {
    link_ = std::make_unique<ChildProcess>(Bin() + "/k4200-link", std::vector<std::string>{});
    // A missing ready line fails the test without aborting it after kWait (15 s), and the output
    // is attached so the failure shows what the program printed.
    EXPECT_TRUE(link_->WaitLine(" ready ", kWait)) << link_->Output();
    return *link_;
}

std::string LinkInstance::TraceText() const {
    const std::string path = Bin() + "/trace/k4200-linkTrace.txt";
    // Gives an empty string when no trace file exists, so tests can search the text without
    // checking for the file first.
    return testsupport::FileExists(path) ? testsupport::ReadFile(path) : std::string();
}

std::unique_ptr<ChildProcess> StartEiabox(const std::vector<std::string>& args) {
    auto box = std::make_unique<ChildProcess>(EIABOX_PROGRAM, args);
    for (const std::string& arg : args) {
        // Only arguments containing a comma name a box, and the text before the first comma is the
        // name waited on: "BOX-01,x" waits for the line "BOX-01 ! ready".
        if (arg.find(',') == std::string::npos) continue;
        EXPECT_TRUE(box->WaitLine(arg.substr(0, arg.find(',')) + " ! ready", kWait)) << box->Output();
    }
    return box;
}

ScriptedBox::ScriptedBox(const std::string& name, const char* ip, std::uint16_t number)
    : box_(name, ip), number_(number) {}

bool ScriptedBox::Link(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The program looks for its boxes by name; a box answers every find.
    while (!box_.Linked() && std::chrono::steady_clock::now() < deadline) {
        box_.Announce(20);
        // The deadline is checked only between rounds, so a round begun just before it can run
        // past it.
        box_.AcceptInvite(1000ms);
    }
    if (!box_.Linked()) return false;
    // Both phases share one deadline: time spent linking is taken from the wait for the
    // domain-name query.
    while (std::chrono::steady_clock::now() < deadline) {
        const auto frame = box_.ReadFrame(1000ms);
        if (!frame) continue;
        const auto cmd = DecodeCmd(*frame);
        // Frames that fail to decode or carry another command are dropped, not kept for later
        // reads.
        if (!cmd || cmd.value.ucCmd != CMD_DOMAIN_NAME_QUERY) continue;
        CommFrameDomainName body;
        body.m_nEIA_NO = number_;
        SetFieldText(body.m_cDomain_Name, box_.Name());
        const CommFrameLayer3 head{number_, MPE_PORTCMD, HOST_PROCESSOR_ID, MPE_HOST, 0};
        const CommFrameCmd answer{SINGLE_COMMAND, SINGLE_COMMAND, CMD_DOMAIN_NAME_ANSWER};
        // Returns on the first query answered, with whatever SendPacket reports.
        return box_.SendPacket(EncodeDomainNameFrame(head, answer, body, ByteOrder::Network));
    }
    return false;
}

bool ScriptedBox::SendBill(const CommFrameBill& bill) {
    const CommFrameLayer3 head{number_, MPE_BILL, HOST_PROCESSOR_ID, MPE_HOST, 0};
    const CommFrameCmd cmd{SINGLE_COMMAND, SINGLE_COMMAND, CMD_BILL};
    return box_.SendPacket(EncodeBillFrame(head, cmd, bill, ByteOrder::Network));
}

std::optional<std::uint32_t> ScriptedBox::NextBillAck(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto frame = box_.ReadFrame(200ms);
        if (!frame) continue;
        const auto ack = DecodeBillAck(*frame, ByteOrder::Network);
        // Every frame that does not decode as a bill ack is discarded, so the ack is not matched
        // to a particular bill; callers compare the returned ulCsn themselves.
        if (ack) return ack.value.ulCsn;
    }
    return std::nullopt;
}

CommFrameBill MakeBill(std::uint32_t csn, std::uint32_t serial, std::uint8_t port, std::uint8_t flag,
                       const std::string& called, const std::string& start14, std::uint32_t span) {
    CommFrameBill bill;
    bill.ulCsn = csn;
    bill.ulBillCsn = serial;
    bill.usEIA_no = 1;
    bill.usPortNo = port;
    bill.usValidFlag = flag;
    SetFieldText(bill.szCaller, "101");
    SetFieldText(bill.szCalled, called);
    SetFieldText(bill.stStartTime, start14);
    // The box's end time: start plus span, on the box's own clock.
    std::tm start{};
    strptime(start14.c_str(), "%Y%m%d%H%M%S", &start);
    // A value of -1 lets mktime work out daylight saving for the parsed local time instead of
    // assuming none.
    start.tm_isdst = -1;
    const std::time_t end = std::mktime(&start) + span;
    std::tm endLocal{};
    localtime_r(&end, &endLocal);
    char text[16] = {};
    std::strftime(text, sizeof(text), "%Y%m%d%H%M%S", &endLocal);
    SetFieldText(bill.stEndTime, text);
    bill.ulTimeSpan = span;
    // Started minutes, rounded up: span 61 gives (61+59)/60 = 2 and a fee of 60, while span 0
    // gives 0 and a fee of 0.
    bill.ulTotalCount = (span + 59) / 60;
    bill.ulTotalFee = bill.ulTotalCount * 30;
    return bill;
}

std::string BoxTime14(int hoursBack) {
    // With hoursBack 1, the result is the local time one hour ago, so a bill's start lies in the
    // past.
    const std::time_t when = std::time(nullptr) - hoursBack * 3600;
    std::tm local{};
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof(text), "%Y%m%d%H%M%S", &local);
    return text;
}

bool WaitScalar(storetest::TestDatabase& db, const std::string& sql, const std::string& expected,
                std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // This is an exact text match, so a count must be given as its text form, such as "3".
        if (db.Scalar(sql) == expected) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

std::string BoxName(int index) {
    char name[16];
    // Index 0 gives "BOX-01" and index 11 gives "BOX-12".
    std::snprintf(name, sizeof(name), "BOX-%02d", index + 1);
    return name;
}

long EiaboxStamp(const std::string& line) {
    int h = 0, m = 0, s = 0, ms = 0;
    std::sscanf(line.c_str(), "%d:%d:%d.%d", &h, &m, &s, &ms);
    // "01:02:03.004" gives ((1*60+2)*60+3)*1000+4 = 3723004. Any part that sscanf fails to read
    // stays 0.
    return ((h * 60L + m) * 60L + s) * 1000L + ms;
}

}  // namespace linktest
