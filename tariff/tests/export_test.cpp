/*
 * Checks the export that writes a shop's three database tables into the engine's fixed-size data
 * files, and the rating that then runs from those files. Each TariffExport test fills its own
 * database in SetUp and builds a CRate over a data folder in a temporary directory. It then either
 * reads the files byte by byte or prices bills through SortingBDR. Later tests drop a table, point
 * the engine at a server that is not there, or block the folder, to show which files stay on disk
 * and which tables get loaded.
 */
#include "tariff/crate.h"
#include "tariff/tests/ratingfixture.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/testsupport.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tarifftest;
using storetest::TestDatabase;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes FileBytes(const std::string& path) {
    const std::string text = ReadFile(path);
    return Bytes(text.begin(), text.end());
}

// Callers must keep from + size within bytes; the tests assert each file's size before slicing it.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t size) {
    return Bytes(bytes.begin() + from, bytes.begin() + from + size);
}

// Names that begin with a dot, such as . and .., are left out, and the rest are sorted so they can
// be compared with fixed lists. A folder that cannot be opened gives an empty list.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A shop's tariff tables in a database of the test's own.
class TariffExport : public ::testing::Test {
protected:
    // In these rows, 021 has an empty group code and 0755 carries a trailing blank. Formula 300
    // has no rule that names it, and formula 7 has type 2. The tests below depend on each of these
    // rows.
    void SetUp() override {
        ASSERT_TRUE(db_.Exec(
            "INSERT INTO tbl_cgrp (user_no, group_no, rate, address) VALUES"
            " ('010', 'TH003', 0.25, '北京'), ('020', 'TH004', 0.25, '广州'), ('021', '', 0.3, '上海'),"
            " ('0755 ', 'TH015', 0.25, '深圳');"
            "INSERT INTO tbl_formula VALUES (1, 180, 1, 0.5, 60, 1, 0.2, 1), (2, 180, 1, 0.5, 60, 1, 0.2, 0),"
            " (300, 60, 1, 0.1, 60, 1, 0.1, 1), (7, 180, 1, 0.5, 60, 1, 0.2, 2);"
            "INSERT INTO tbl_rule VALUES ('TH003', 1), ('TH004', 2), ('TH015', 7);"));
    }

    std::unique_ptr<CRate> Build(const std::string& folder) {
        // The last argument, 30, is the default per-minute rate used when no prefix or group
        // prices a call.
        return std::unique_ptr<CRate>(new CRate(folder, db_.Param(), 30));
    }

    CallTicket Rate(CRate& rate, const char* called, std::uint32_t timeSpan) {
        CallTicket out;
        rate.SortingBDR(Bill(called, timeSpan), out);
        return out;
    }

    TestDatabase db_;
    TempDir dir_;
};

TEST_F(TariffExport, TablesBecomeTheDataFilesRecordByRecord) {
    const std::string data = dir_ / "data/";
    std::unique_ptr<CRate> rate = Build(data);
    ASSERT_TRUE(rate->Connected());
    EXPECT_EQ(FolderEntries(data), (std::vector<std::string>{"FORMULA.DAT", "RULE.DAT", "USR_CGRP.DAT"}));

    const Bytes cgrp = FileBytes(data + "USR_CGRP.DAT");
    // Each prefix row takes 79 bytes, and all four rows are written.
    ASSERT_EQ(cgrp.size(), 4u * 79);
    // Rows come in key order: 010, 020, 021, 0755.
    Bytes shenzhen(79, 0);
    // The expected 0755 row is built over zeros, so every byte not set here must also be zero in
    // the file.
    const Bytes fields = {'0', '7', '5', '5'};  // 0: prefix without its blank
    std::copy(fields.begin(), fields.end(), shenzhen.begin());
    shenzhen[25] = 0x0F;                                                     // 25: group 15 from TH015
    const Bytes rate250 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x6F, 0x40};  // 27: 250.0
    std::copy(rate250.begin(), rate250.end(), shenzhen.begin() + 27);        // 35: four zero bytes
    const std::string place = "深圳";                                        // 39: place name, zero-filled
    std::copy(place.begin(), place.end(), shenzhen.begin() + 39);
    EXPECT_EQ(Slice(cgrp, 3 * 79, 79), shenzhen);
    // The row with an empty group code holds group -1.
    EXPECT_EQ(Slice(cgrp, 2 * 79 + 25, 2), (Bytes{0xFF, 0xFF}));

    // Formula records take 27 bytes and are written in id order 1, 2, 7, 300, although they were
    // inserted in a different order.
    const Bytes formula = FileBytes(data + "FORMULA.DAT");
    ASSERT_EQ(formula.size(), 4u * 27);  // formula 300 is written although it is not loaded
    EXPECT_EQ(Slice(formula, 2 * 27, 27), (Bytes{0x07, 0x00, 0xB4, 0x00, 0x01, 0x00,  // id 7, 180 s, 1
                                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x7F, 0x40,  // 500.0
                                                 0x3C, 0x00, 0x01, 0x00,                          // 60 s, 1
                                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x69, 0x40,  // 200.0
                                                 0x01}));  // type 2 -> 1
    EXPECT_EQ(Slice(formula, 3 * 27, 2), (Bytes{0x2C, 0x01}));
    CRate::WorkRecords work;
    // The loader only keeps formula ids below 255, so formula 300 is in the file but cannot be
    // found.
    EXPECT_EQ(rate->ScanFormulaTable(300, work), 0);

    // Rules are 4-byte records, one for each row of tbl_rule, in group order.
    EXPECT_EQ(FileBytes(data + "RULE.DAT"),
              (Bytes{0x03, 0x00, 0x01, 0x00, 0x04, 0x00, 0x02, 0x00, 0x0F, 0x00, 0x07, 0x00}));
}

TEST_F(TariffExport, EngineBuiltFromTheDatabaseRatesTheShopsCalls) {
    std::unique_ptr<CRate> rate = Build(dir_ / "data/");
    // Under formula 1, a 250 s call costs 50 fen for the 180 s opening at 0.50. The remaining 70 s
    // take two 60 s blocks at 0.20, which is 40 fen, so the total is 90.
    const CallTicket local = Rate(*rate, "0101234567", 250);
    EXPECT_EQ(local.total_fee, 90);
    EXPECT_STREQ(local.call_type, "TH003");
    EXPECT_STREQ(local.address, "北京");
    EXPECT_EQ(Rate(*rate, "0201234567", 250).total_fee, 190);
    // An empty group code becomes group -1, which is rated by the default path: valid_flag 0 and
    // call type TH002.
    const CallTicket noGroup = Rate(*rate, "0211234567", 250);
    EXPECT_EQ(noGroup.valid_flag, 0);
    EXPECT_STREQ(noGroup.call_type, "TH002");
    // The prefix was stored without its blank, so it matches 0755. Formula 7's type 2 is exported
    // as 1, so it prices like formula 1.
    EXPECT_EQ(Rate(*rate, "07551234567", 250).total_fee, 90);
}

TEST_F(TariffExport, SecondRuleOfAGroupIsLeftOutAndTheRulesAfterItLoad) {
    // Rows come in key order: TH003, TH004, TH03 (group 3 again), TH1.
    ASSERT_TRUE(db_.Exec("INSERT INTO tbl_rule VALUES ('TH03', 2), ('TH1', 1)"));
    std::unique_ptr<CRate> rate = Build(dir_ / "data/");
    // The export writes all five rows; only the loading step drops the duplicate.
    EXPECT_EQ(FileBytes(dir_ / "data/RULE.DAT").size(), 5u * 4);
    CRate::WorkRecords work;
    ASSERT_EQ(rate->ScanRuleTableIndex(3, work), 1);
    EXPECT_EQ(work.m_pRule_data.formulaid, 1);
    EXPECT_EQ(rate->ScanRuleTableIndex(4, work), 1);
    // TH1 comes after the skipped duplicate and still loads.
    ASSERT_EQ(rate->ScanRuleTableIndex(1, work), 1);
    EXPECT_EQ(work.m_pRule_data.formulaid, 1);
}

TEST_F(TariffExport, WithoutTheDatabaseTheLastExportedFilesRateTheCalls) {
    const std::string data = dir_ / "data/";
    // This first, connected engine writes the files and is destroyed at once.
    Build(data).reset();
    // No server listens on this socket path, so the connection fails and the engine reads the
    // files already in the folder.
    const database_param nowhere = SocketDbParam(dir_ / "no-server.sock", "", db_.Name());
    CRate offline(data, nowhere, 30);
    EXPECT_FALSE(offline.Connected());
    EXPECT_EQ(Rate(offline, "0101234567", 250).total_fee, 90);
    EXPECT_EQ(Rate(offline, "0201234567", 250).total_fee, 190);
}

TEST_F(TariffExport, AFailedExportKeepsTheOldFileOnDiskButNeverRatesByIt) {
    const std::string data = dir_ / "data/";
    Build(data).reset();
    const Bytes rules = FileBytes(data + "RULE.DAT");
    ASSERT_TRUE(
        db_.Exec("DROP TABLE tbl_rule; UPDATE tbl_cgrp SET address = '北京市' WHERE user_no = '010'"));

    std::unique_ptr<CRate> rate = Build(data);
    EXPECT_TRUE(rate->ExportFailed());
    // Rules only come from this run's export; once that export fails, the RULE.DAT written earlier
    // is not loaded.
    EXPECT_EQ(rate->RuleCount(), 0u) << "the rules of an older export were loaded";
    // The file stays for a start without the database.
    EXPECT_EQ(FileBytes(data + "RULE.DAT"), rules);
    EXPECT_EQ(FolderEntries(data), (std::vector<std::string>{"FORMULA.DAT", "RULE.DAT", "USR_CGRP.DAT"}));
    const CallTicket local = Rate(*rate, "0101234567", 250);
    // With no rule for group 3, the call is priced per minute instead of by formula 1.
    EXPECT_NE(local.total_fee, 90) << "priced by the rule of the last good export";
    EXPECT_STREQ(local.address, "北京市");

    // Once the table is back, the next start uses it again.
    ASSERT_TRUE(db_.Exec("CREATE TABLE tbl_rule (group_no VARCHAR(8), formula_id INT);"
                         "INSERT INTO tbl_rule VALUES ('TH003', 1)"));
    // With the table back, rebuilding exports and loads the rule again, so the call returns to 90
    // fen.
    rate = Build(data);
    EXPECT_FALSE(rate->ExportFailed());
    EXPECT_EQ(Rate(*rate, "0101234567", 250).total_fee, 90);
}

TEST_F(TariffExport, DataFolderThatCannotBeWrittenFailsTheExports) {
    // A plain file named blocked makes blocked/data/ impossible to create, while the database
    // stays reachable.
    testsupport::WriteFile(dir_ / "blocked", "a file where the data folder should be");
    std::unique_ptr<CRate> rate = Build(dir_ / "blocked/data/");
    EXPECT_TRUE(rate->Connected());
    EXPECT_EQ(rate->Recreate_usrcgrp_data(), 0);
    EXPECT_EQ(rate->Recreate_formula_data(), 0);
    EXPECT_EQ(rate->Recreate_rule_data(), 0);
    // Nothing is loaded, so a 250 s call is five started minutes at the default 30.
    EXPECT_EQ(rate->TariffCount(), 0u);
    EXPECT_EQ(Rate(*rate, "0101234567", 250).total_fee, 150);  // the default rate, 30 a minute
}

TEST_F(TariffExport, DataFolderIsCreatedWithItsParents) {
    const std::string data = dir_ / "instance/bin/data/";
    std::unique_ptr<CRate> rate = Build(data);
    EXPECT_EQ(FolderEntries(data).size(), 3u);
    // All four SetUp prefixes load from the newly created folder.
    EXPECT_EQ(rate->TariffCount(), 4u);
}

// The tariff scripts/run gives a new instance reads right: Beijing and Guangzhou are domestic
// long-distance calls, priced by that type's formula.
TEST(DemoTariff, BeijingAndGuangzhouAreDomesticLongDistanceCalls) {
    TestDatabase db;
    ASSERT_TRUE(db.Exec(ReadFile(K4200_DEMO_TARIFF)));
    TempDir dir;
    CRate rate(dir / "data/", db.Param(), 30);
    for (const char* called : {"01088886666", "02066668888"}) {
        CallTicket out;
        rate.SortingBDR(Bill(called, 25), out);
        // The call type code is looked up in tbl_param_code, and its name is compared with the
        // domestic long-distance entry.
        EXPECT_EQ(db.Scalar("select param_name from tbl_param_code where param_code='" +
                            std::string(out.call_type) + "'"),
                  "国内长途")
            << called;
        EXPECT_EQ(out.total_fee, 50) << called << ": the opening 0.50 of formula 1";
    }
}

}  // namespace
