/*
 * Tests LookUpHelp against a help index in INI form. Each program reads only its own section,
 * section and key names match regardless of letter case, and the value written under the key
 * decides the result.
 */
#include "shell/helpindex.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: a key with the kind and topic expected for it.
struct Case {
    const char* key;
    HelpTarget::Kind kind;
    int topic;
};

TEST(HelpIndex, TheWindowsTopicOrTheDefaultOrNothing) {
    testsupport::TempDir dir;
    const std::string index = dir / "K4200Help.dat";
    testsupport::WriteFile(index,
                           "[deskset]\r\nTFrmMain=9\r\n"
                           "[k4200]\r\n"
                           "TFrmMain = 3\r\n"
                           "TFrmEmpty=\r\n"
                           "TFrmWord=abc\r\n"
                           "TFrmZero=0\r\n"
                           "TFrmLong=123456789123\r\n"
                           "TFrmSpaced=   7   \r\n"
                           "TFrmMinus=-4x\r\n");
    // A missing key or an empty value gives kDefault. A value that is not a positive number
    // ("abc", "0", "-4x") gives kNothing. Spaces around a number are ignored, and "123456789123"
    // is read only up to its ninth character, giving 123456789.
    const Case cases[] = {
        {"TFrmMain", HelpTarget::Kind::kTopic, 3},
        {"tfrmmain", HelpTarget::Kind::kTopic, 3},  // names match without letter case
        {"TFrmMissing", HelpTarget::Kind::kDefault, 0},
        {"TFrmEmpty", HelpTarget::Kind::kDefault, 0},
        {"TFrmWord", HelpTarget::Kind::kNothing, 0},
        {"TFrmZero", HelpTarget::Kind::kNothing, 0},
        {"TFrmLong", HelpTarget::Kind::kTopic, 123456789},  // nine characters count
        {"TFrmSpaced", HelpTarget::Kind::kTopic, 7},
        {"TFrmMinus", HelpTarget::Kind::kNothing, 0},
    };
    for (const Case& c : cases) {
        const HelpTarget target = LookUpHelp(index, "K4200", c.key);
        EXPECT_EQ(target.kind, c.kind) << c.key;
        EXPECT_EQ(target.topic, c.topic) << c.key;
    }
    EXPECT_EQ(LookUpHelp(index, "deskset", "TFrmMain").topic, 9) << "each program reads its own section";
    // An index file that does not exist gives kDefault, not kNothing.
    EXPECT_EQ(LookUpHelp(dir / "none.dat", "K4200", "TFrmMain").kind, HelpTarget::Kind::kDefault);
}

}  // namespace
