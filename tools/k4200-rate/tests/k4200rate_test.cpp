/*
 * Runs the k4200-rate program from a private folder against a seeded test database and checks its
 * two output lines. The fixture seeds prefixes, formulas and rules, points K4200_REGISTRY at its
 * own store and writes the database connection there. Tests may then change the base fee or the
 * socket before calling Run. The first test compares the field line with what a CRate built in
 * process charges for the same call, so the command and the engine must agree. The others cover
 * the default rate from the settings, the fallback to exported files, and rejected arguments with
 * exit code 2.
 */
#include "common/cconfig.h"
#include "common/settings.h"
#include "tariff/crate.h"
#include "tariff/tests/ratingfixture.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/testsupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>

using storetest::TestDatabase;
using testsupport::RunCopied;
using testsupport::RunResult;
using testsupport::TempDir;

namespace {

// The fields of the script line ("name=value ..."; the address runs to the end of the line).
std::map<std::string, std::string> Fields(const std::string& line) {
    std::map<std::string, std::string> fields;
    // The address is split off first because it may contain spaces, as "广州 天河" does. Everything
    // after " address=" (9 characters) is its value, even when that is empty.
    const std::string::size_type address = line.find(" address=");
    std::istringstream in(line.substr(0, address));
    std::string pair;
    while (in >> pair) {
        const std::string::size_type eq = pair.find('=');
        // Tokens without '=' are skipped, and a repeated name keeps its last value.
        if (eq != std::string::npos) fields[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    if (address != std::string::npos) fields["address"] = line.substr(address + 9);
    return fields;
}

std::string Line(const std::string& output, int index) {
    std::istringstream in(output);
    std::string line;
    for (int i = 0; i <= index && std::getline(in, line); ++i) {
    }
    return line;
}

std::string Number(double value) {
    std::ostringstream text;
    // Uses default stream formatting, so 20.0 becomes "20". The field line must carry the same
    // text for the comparisons to pass.
    text << value;
    return text.str();
}

class RateCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db_.Exec(
            "INSERT INTO tbl_cgrp (user_no, group_no, rate, address) VALUES"
            " ('010', 'TH003', 0.25, '北京'), ('020', 'TH004', 0.25, '广州 天河'), ('021', 'TH005', 0.25, "
            "'上海'),"
            " ('0755', '', 0.25, '深圳'), ('0139', 'TH006', 0.15, '移动'), ('0571', 'TH008', 0.125, '杭州');"
            "INSERT INTO tbl_formula VALUES (1, 180, 1, 0.5, 60, 1, 0.2, 1), (2, 180, 1, 0.5, 60, 1, 0.2, 0),"
            " (3, 60, 1, 0.1, 60, 1, 0, 1);"
            "INSERT INTO tbl_rule VALUES ('TH003', 1), ('TH004', 2), ('TH006', 3), ('TH008', 9);"));
        // This is set before PointSettingsAt so the values written there land in this fixture's
        // own store.
        setenv("K4200_REGISTRY", registry_.Path().c_str(), 1);
        PointSettingsAt(db_.Socket());
    }

    void PointSettingsAt(const std::string& socket) {
        CConfig config;
        // Each database value is written on its own, and the password is written as an empty
        // string.
        ASSERT_EQ(config.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 1), 1);
        ASSERT_TRUE(settings::Write(config, settings::values::DataBase, db_.Name()));
        ASSERT_TRUE(settings::Write(config, settings::values::Unix_Socket, socket));
        ASSERT_TRUE(settings::Write(config, settings::values::UserName, db_.Server().user));
        ASSERT_TRUE(settings::Write(config, settings::values::Password, std::string()));
    }

    void SetBaseFee(const std::string& fen) {
        CConfig config;
        ASSERT_EQ(config.Open(HKEY_LOCAL_MACHINE, kK4200MainKey, 1), 1);
        ASSERT_TRUE(settings::Write(config, settings::values::Base_Fee, fen));
    }

    RunResult Run(const std::vector<std::string>& args) {
        // Every run uses program_ as the program folder, so the data/ files exported by one run
        // remain for the next; the fallback test relies on this.
        return RunCopied(K4200_RATE, program_.Path(), args);
    }

    TestDatabase db_;
    TempDir registry_;
    TempDir program_;
};

TEST_F(RateCommand, ChargesWhatTheEngineCharges) {
    TempDir own;
    // The in-process engine gets a base fee of 30 and its own data folder, so its exports never
    // touch program_.
    CRate engine(own / "data/", db_.Param(), 30);
    const struct {
        const char* called;
        const char* seconds;
        const char* readable;  // a piece of the readable line
    } calls[] = {
        {"0101234567", "250",
         "话单类型 TH003 国际长途，地区 北京，费率 0.20 元，费用 0.90 元，计费单位 3（字冠 010，计费公式 "
         "1）"},
        {"0201234567", "250", "，地区 广州 天河，费率 0.20 元，费用 1.90 元，计费单位 5"},
        {"0211234567", "61",
         "费用 0.50 元，计费单位 2（字冠 021，该话单类型没有计费规则，按字冠费率每分钟计费）"},
        {"05711234567", "61",
         "费率 0.125 元，费用 0.25 元，计费单位 2（字冠 0571，计费公式 9 不存在，按字冠费率每分钟计费）"},
        {"13912345678", "130", "话单类型 TH006 外地手机，地区 移动，费率 0.15 元，费用 0.40 元"},
        {"9991234", "250",
         "话单类型 TH002 国内长途，费率 0.30 元，费用 1.50 元，计费单位 5（没有找到被叫 9991234 "
         "的字冠，按默认费率每分钟计费）"},
        {"07551234", "0", "（字冠 0755 没有话单类型，按默认费率每分钟计费）"},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.called);
        const RunResult r = Run({c.called, c.seconds});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(Line(r.output, 0).find(c.readable), std::string::npos) << r.output;

        CallTicket expected;
        engine.SortingBDR(tarifftest::Bill(c.called, static_cast<std::uint32_t>(std::stoul(c.seconds))),
                          expected);
        const std::map<std::string, std::string> fields = Fields(Line(r.output, 1));
        EXPECT_EQ(fields.at("call_type"), expected.call_type);
        EXPECT_EQ(fields.at("valid_flag"), std::to_string(expected.valid_flag));
        EXPECT_EQ(fields.at("rate"), Number(expected.rate));
        EXPECT_EQ(fields.at("counter"), std::to_string(expected.counter));
        EXPECT_EQ(fields.at("total_fee"), Number(expected.total_fee));
        // An address is expected only on valid tickets; a ticket with valid_flag 0 must show it
        // empty.
        EXPECT_EQ(fields.at("address"), expected.valid_flag != 0 ? expected.address : "");
    }
    // The worked example in the exact form scripts read.
    EXPECT_EQ(Line(Run({"0101234567", "250"}).output, 1),
              "call_type=TH003 valid_flag=1 rate=20 counter=3 total_fee=90 address=北京");
}

TEST_F(RateCommand, DefaultRateComesFromTheSettings) {
    SetBaseFee("45");
    // 9991234 matches no prefix, so the base fee is the rate: 250 s makes 5 started minutes, and 5
    // × 45 = 225.
    const RunResult r = Run({"9991234", "250"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Line(r.output, 1), "call_type=TH002 valid_flag=0 rate=45 counter=5 total_fee=225 address=");
}

TEST_F(RateCommand, WithoutTheDatabaseTheLastExportedFilesAnswer) {
    ASSERT_EQ(Run({"0101234567", "250"}).exitCode, 0);
    EXPECT_TRUE(testsupport::FileExists(program_ / "data/USR_CGRP.DAT"));
    // The first run exported the data files. With a socket that has no server behind it, the
    // second run falls back to those files and must still charge the same.
    PointSettingsAt(program_ / "no-server.sock");
    const RunResult r = Run({"0101234567", "250"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("连接数据库失败, 按上次导出的费率文件 " + program_.Path() + "/data/ 计费"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("call_type=TH003 valid_flag=1 rate=20 counter=3 total_fee=90 address=北京"),
              std::string::npos)
        << r.output;
}

TEST_F(RateCommand, RejectsWrongArguments) {
    // Covers too few and too many arguments, non-numeric text, a negative value, 4294967296 (one
    // past the largest uint32), a trailing unit, and an empty number; each must exit with 2 and
    // print the usage.
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"0101234567"},
                                                 {"0101234567", "abc"},
                                                 {"0101234567", "-5"},
                                                 {"0101234567", "4294967296"},
                                                 {"0101234567", "12s"},
                                                 {"0101234567", ""},
                                                 {"010", "60", "extra"}}) {
        const RunResult r = Run(args);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find("usage: k4200-rate CALLED SECONDS"), std::string::npos) << r.output;
    }
}

}  // namespace
