// eiabox's command lines and command line.
#include "tools/eiabox/boxcommand.h"
#include "portwire/netutil.h"
#include "tools/eiabox/eiaboxoptions.h"

#include <gtest/gtest.h>

namespace {

using V = BoxCommand::Verb;

// One case for ParseBoxCommand: the input line and every field it should yield; fields a verb does
// not use are expected empty or zero.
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

// Each field is checked on its own and tagged with the line, so a failing case names itself; the
// parser's error is shown only when parsing fails.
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

// Ports 0 and 63 are the accepted ends, and \xHH takes hex digits in either case. Extra spaces
// between and around words are dropped, but trace keeps the spaces inside its text and loses only
// the trailing ones. Waitlink without seconds expects 30, and a comment or blank line parses to
// Nothing instead of failing.
INSTANTIATE_TEST_SUITE_P(
    Lines, EiaboxGoodLine,
    testing::Values(GoodLine{"call BOX-1 3 13800138000 125", V::Call, "BOX-1", 3, "13800138000", 125, ""},
                    // The first port is 0; \xHH puts any byte into the called number.
                    GoodLine{"call BOX-1 0 138\\xFF0001 60", V::Call, "BOX-1", 0,
                             "138\xFF"
                             "0001",
                             60, ""},
                    GoodLine{"call 话吧 5 *\\xb1\\xB1# 1", V::Call, "话吧", 5, "*\xB1\xB1#", 1, ""},
                    GoodLine{"  offhook   BOX-1 63 ", V::OffHook, "BOX-1", 63, "", 0, ""},
                    GoodLine{"onhook B 0", V::OnHook, "B", 0, "", 0, ""},
                    GoodLine{"trace BOX-1 dial  tone on 3  ", V::Trace, "BOX-1", 0, "", 0, "dial  tone on 3"},
                    GoodLine{"wait 0.25", V::Wait, "", 0, "", 0.25, ""},
                    GoodLine{"waitlink BOX-1", V::WaitLink, "BOX-1", 0, "", 30, ""},
                    GoodLine{"waitlink BOX-1 5", V::WaitLink, "BOX-1", 0, "", 5, ""},
                    GoodLine{"silence BOX-1", V::Silence, "BOX-1", 0, "", 0, ""},
                    GoodLine{"# a comment", V::Nothing, "", 0, "", 0, ""},
                    GoodLine{"   ", V::Nothing, "", 0, "", 0, ""},
                    GoodLine{"quit", V::Quit, "", 0, "", 0, ""}));

// The three state words give the codes 0x33, 0x34 and 0x35, in the order online, offline, fault.
TEST(EiaboxCommand, StateNamesTheFrameCode) {
    std::string error;
    EXPECT_EQ(ParseBoxCommand("state B online", error)->state, 0x33);
    EXPECT_EQ(ParseBoxCommand("state B offline", error)->state, 0x34);
    EXPECT_EQ(ParseBoxCommand("state B fault", error)->state, 0x35);
}

class EiaboxBadLine : public testing::TestWithParam<const char*> {};

// A refused line must both fail and leave a non-empty reason, so no refusal is silent.
TEST_P(EiaboxBadLine, IsRefusedWithAReason) {
    std::string error;
    EXPECT_FALSE(ParseBoxCommand(GetParam(), error)) << GetParam();
    EXPECT_FALSE(error.empty()) << GetParam();
}

// Refused are an unknown verb, ports -1 and 64, a letter in the called number, a \x with one digit
// or a non-hex digit, other escapes, \x00, a 28-digit called number, a zero or fractional
// duration, missing or extra arguments, an unknown state word, and a missing or negative wait.
INSTANTIATE_TEST_SUITE_P(Lines, EiaboxBadLine,
                         testing::Values("ring BOX-1", "call BOX-1 -1 123 10", "call BOX-1 64 123 10",
                                         "call BOX-1 1 12a3 10", "call BOX-1 1 12\\xF 10",
                                         "call BOX-1 1 12\\xG0 10", "call BOX-1 1 12\\00 10",
                                         "call BOX-1 1 12\\x00 10", "offhook BOX-1 64",
                                         "call BOX-1 1 1234567890123456789012345678 10", "call BOX-1 1 123 0",
                                         "call BOX-1 1 123 1.5", "call BOX-1 1 123", "offhook BOX-1",
                                         "silence", "state B sleepy", "wait", "wait -1", "quit now",
                                         "waitlink BOX-1 5 6"));

// Box specs are name,ip,ports,version,number,domain, and empty fields take defaults: 8 ports,
// version 20, and a domain equal to the name. The number follows the list position, 1 for the
// first and 3 for the third. "none" clears the version and "-" leaves the domain empty, while
// timing options in decimal seconds become milliseconds, so 1.5 gives 1500.
TEST(EiaboxOptions, BoxesWithDefaultsAndEveryField) {
    std::string error;
    // Names are given in UTF-8 and sent in GBK, whose 31-byte limit takes 15 Chinese characters.
    const auto options = ParseEiaBoxOptions(
        {"--interim", "1.5", "--bill-retry", "2", "BOX-1,127.0.0.2", "BOX-2,127.0.0.3,4,none,7,-",
         "BOX-3,127.0.0.4,,19,,SHOP-3", "话吧,127.0.0.5,,,,一二三四五六七八九十一二三四五"},
        error);
    ASSERT_TRUE(options) << error;
    ASSERT_EQ(options->boxes.size(), 4u);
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
    EXPECT_EQ(options->boxes[2].gbkDomain, "SHOP-3");
    const BoxSpec& chinese = options->boxes[3];
    EXPECT_EQ(chinese.name, "话吧");
    // The UTF-8 name is kept as given, and gbkName holds the two GBK bytes for each of its
    // characters.
    EXPECT_EQ(chinese.gbkName, "\xBB\xB0\xB0\xC9");
    // Fifteen characters at two bytes each make 30 bytes, inside the 31-byte limit; the
    // sixteen-character name below needs 32 and is refused.
    EXPECT_EQ(chinese.gbkDomain.size(), 30u);
    EXPECT_EQ(options->timings.interim, std::chrono::milliseconds(1500));
    EXPECT_EQ(options->timings.billRetry, std::chrono::milliseconds(2000));
}

// Each list must fail with a reason: no boxes, a missing or partial IP, 65 or 0 ports, a name with
// no GBK form or not in UTF-8, a name over 31 GBK bytes, a domain with no GBK form, version 256, a
// repeated name, a repeated IP, a zero interim and an unknown option.
TEST(EiaboxOptions, RefusesWhatCannotBeABox) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {"BOX-1"},
                                               {"BOX-1,127.0.0"},
                                               {"BOX-1,127.0.0.2,65"},
                                               {"BOX-1,127.0.0.2,0"},
                                               {"\xF0\x9F\x93\x9E,127.0.0.2"},  // no GBK for it
                                               {"BOX\xFF,127.0.0.2"},           // not UTF-8
                                               {"一二三四五六七八九十一二三四五六,127.0.0.2"},
                                               {"BOX-1,127.0.0.2,8,20,1,\xF0\x9F\x93\x9E"},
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
