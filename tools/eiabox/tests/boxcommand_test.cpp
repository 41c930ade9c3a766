// eiabox's command lines and command line.
#include "boxcommand.h"
#include "eiaboxoptions.h"
#include "netutil.h"

#include <gtest/gtest.h>

namespace {

using V = BoxCommand::Verb;

struct GoodLine {
    const char* line;
    V verb;
    const char* box;
    int port;
    const char* called;
    double seconds;
    const char* text;
};

class EiaboxGoodLine : public testing::TestWithParam<GoodLine> {};

TEST_P(EiaboxGoodLine, Parses) {
    const GoodLine& c = GetParam();
    std::string error;
    const auto command = ParseBoxCommand(c.line, error);
    ASSERT_TRUE(command) << c.line << ": " << error;
    EXPECT_EQ(command->verb, c.verb) << c.line;
    EXPECT_EQ(command->box, c.box) << c.line;
    EXPECT_EQ(command->port, c.port) << c.line;
    EXPECT_EQ(command->called, c.called) << c.line;
    EXPECT_DOUBLE_EQ(command->seconds, c.seconds) << c.line;
    EXPECT_EQ(command->text, c.text) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, EiaboxGoodLine,
    testing::Values(GoodLine{"call BOX-1 3 13800138000 125", V::Call, "BOX-1", 3, "13800138000", 125, ""},
                    GoodLine{"  offhook   BOX-1 64 ", V::OffHook, "BOX-1", 64, "", 0, ""},
                    GoodLine{"onhook B 1", V::OnHook, "B", 1, "", 0, ""},
                    GoodLine{"trace BOX-1 dial  tone on 3  ", V::Trace, "BOX-1", 0, "", 0, "dial  tone on 3"},
                    GoodLine{"wait 0.25", V::Wait, "", 0, "", 0.25, ""},
                    GoodLine{"waitlink BOX-1", V::WaitLink, "BOX-1", 0, "", 30, ""},
                    GoodLine{"waitlink BOX-1 5", V::WaitLink, "BOX-1", 0, "", 5, ""},
                    GoodLine{"silence BOX-1", V::Silence, "BOX-1", 0, "", 0, ""},
                    GoodLine{"# a comment", V::Nothing, "", 0, "", 0, ""},
                    GoodLine{"   ", V::Nothing, "", 0, "", 0, ""},
                    GoodLine{"quit", V::Quit, "", 0, "", 0, ""}));

TEST(EiaboxCommand, StateNamesTheFrameCode) {
    std::string error;
    EXPECT_EQ(ParseBoxCommand("state B online", error)->state, 0x33);
    EXPECT_EQ(ParseBoxCommand("state B offline", error)->state, 0x34);
    EXPECT_EQ(ParseBoxCommand("state B fault", error)->state, 0x35);
}

class EiaboxBadLine : public testing::TestWithParam<const char*> {};

TEST_P(EiaboxBadLine, IsRefusedWithAReason) {
    std::string error;
    EXPECT_FALSE(ParseBoxCommand(GetParam(), error)) << GetParam();
    EXPECT_FALSE(error.empty()) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Lines, EiaboxBadLine,
                         testing::Values("ring BOX-1", "call BOX-1 0 123 10", "call BOX-1 65 123 10",
                                         "call BOX-1 1 12a3 10",
                                         "call BOX-1 1 1234567890123456789012345678 10", "call BOX-1 1 123 0",
                                         "call BOX-1 1 123 1.5", "call BOX-1 1 123", "offhook BOX-1",
                                         "silence", "state B sleepy", "wait", "wait -1", "quit now",
                                         "waitlink BOX-1 5 6"));

TEST(EiaboxOptions, BoxesWithDefaultsAndEveryField) {
    std::string error;
    const auto options = ParseEiaBoxOptions({"--interim", "1.5", "--bill-retry", "2", "BOX-1,127.0.0.2",
                                             "BOX-2,127.0.0.3,4,none,7,-", "BOX-3,127.0.0.4,,19,,SHOP-3"},
                                            error);
    ASSERT_TRUE(options) << error;
    ASSERT_EQ(options->boxes.size(), 3u);
    const BoxSpec& first = options->boxes[0];
    EXPECT_EQ(first.name, "BOX-1");
    EXPECT_EQ(IpText(first.ip), "127.0.0.2");
    EXPECT_EQ(first.ports, 8);
    EXPECT_EQ(first.version, 20);
    EXPECT_EQ(first.number, 1);
    EXPECT_EQ(first.domain, "BOX-1");
    const BoxSpec& second = options->boxes[1];
    EXPECT_EQ(second.ports, 4);
    EXPECT_FALSE(second.version);
    EXPECT_EQ(second.number, 7);
    EXPECT_EQ(second.domain, "") << "- means the box has no configured name";
    EXPECT_EQ(options->boxes[2].number, 3);
    EXPECT_EQ(options->boxes[2].version, 19);
    EXPECT_EQ(options->boxes[2].domain, "SHOP-3");
    EXPECT_EQ(options->timings.interim, std::chrono::milliseconds(1500));
    EXPECT_EQ(options->timings.billRetry, std::chrono::milliseconds(2000));
}

TEST(EiaboxOptions, RefusesWhatCannotBeABox) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {"BOX-1"},
                                               {"BOX-1,127.0.0"},
                                               {"BOX-1,127.0.0.2,65"},
                                               {"BOX-1,127.0.0.2,8,256"},
                                               {"BOX-1,127.0.0.2", "BOX-1,127.0.0.3"},
                                               {"BOX-1,127.0.0.2", "BOX-2,127.0.0.2"},
                                               {"--interim", "0", "BOX-1,127.0.0.2"},
                                               {"--colour", "BOX-1,127.0.0.2"}}) {
        std::string error;
        EXPECT_FALSE(ParseEiaBoxOptions(args, error)) << testing::PrintToString(args);
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
