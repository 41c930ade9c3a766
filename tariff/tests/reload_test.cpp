// Switching the engine to new tables while calls are rated, against a real database.
#include "tariff/crate.h"
#include "tariff/tests/ratingfixture.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/testsupport.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace tarifftest;
using storetest::TestDatabase;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

// Skips every name starting with '.', which covers hidden files as well as the dot entries. Sorts
// the rest so they compare directly with kDataFiles. A folder that cannot be opened gives an empty
// list.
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

// Kept in sorted order to match FolderEntries; any extra file left in the data folder makes the
// comparison fail.
const std::vector<std::string> kDataFiles = {"FORMULA.DAT", "RULE.DAT", "USR_CGRP.DAT"};

// 010 is priced by formula 1 (local-call charging): a 250-second call costs 50 for its opening
// block and 2 x 20 for the rest, 90 fen; once the opening price is 1 yuan, 140 fen.
struct Shop {
    Shop() {
        // The remaining 250 - 180 = 70 s rounds up to two 60-second blocks. The rows go in before
        // the CRate is built because the first fee of 90 is expected without any Reload.
        EXPECT_TRUE(db.Exec(
            "INSERT INTO tbl_cgrp (user_no, group_no, rate, address) VALUES"
            " ('010', 'TH003', 0.25, '北京'), ('020', 'TH004', 0.25, '广州');"
            "INSERT INTO tbl_formula VALUES (1, 180, 1, 0.5, 60, 1, 0.2, 1), (2, 180, 1, 0.5, 60, 1, 0.2, 0);"
            "INSERT INTO tbl_rule VALUES ('TH003', 1), ('TH004', 2);"));
        // The engine is built after the inserts, so it starts from these tables; 30 is its base
        // fee argument.
        rate = std::make_unique<CRate>(data, db.Param(), 30);
        EXPECT_TRUE(rate->Connected());
    }

    // Always rates the same 250-second call to 010. With tables, the call is rated against a set
    // taken earlier by CurrentTables; without, against whatever set the engine holds now.
    double Fee(const CTariffTables* tables = nullptr) const {
        CallTicket out;
        if (tables != nullptr) {
            rate->SortingBDR(*tables, Bill("0101234567", 250), out);
        } else {
            rate->SortingBDR(Bill("0101234567", 250), out);
        }
        return out.total_fee;
    }

    TestDatabase db;
    TempDir dir;
    std::string data = dir / "data/";
    std::unique_ptr<CRate> rate;
};

TEST(TariffReload, NewCallsTakeTheNewPricesAndAHeldCallKeepsItsOwn) {
    Shop shop;
    CRate* rate = shop.rate.get();
    const std::string& data = shop.data;
    auto Fee = [&shop](const CTariffTables* tables = nullptr) { return shop.Fee(tables); };
    ASSERT_EQ(Fee(), 90);
    // Holding this set keeps it in use across the switch, as a call in progress would.
    CRate::Tables running = rate->CurrentTables();  // a call in progress
    const std::string oldFormulas = ReadFile(data + "FORMULA.DAT");
    ASSERT_TRUE(
        shop.db.Exec("UPDATE tbl_formula SET starttariff = 1.0 WHERE formulaid = 1;"
                     "INSERT INTO tbl_cgrp VALUES ('021', 'TH003', 0.3, '上海')"));

    // Formula 1's opening price is now 1 yuan, so the fee is 100 + 2 x 20 = 140. The 021 row makes
    // three prefixes while the rules stay two.
    const TariffReloadResult result = rate->Reload();
    ASSERT_TRUE(result.switched) << result.reason;
    EXPECT_EQ(result.prefixes, 3u);
    EXPECT_EQ(result.rules, 2u);
    EXPECT_EQ(Fee(), 140) << "a call that starts after the switch";
    EXPECT_EQ(Fee(running.get()), 90) << "the call that started before it";

    // The files are the new ones, with nothing of the switch left beside them.
    EXPECT_NE(ReadFile(data + "FORMULA.DAT"), oldFormulas);
    EXPECT_EQ(FolderEntries(data), kDataFiles);
    // The old set lives while its call does, and goes once it has ended.
    EXPECT_EQ(rate->RetiredCount(), 1u);
    // CollectRetired frees only sets that nothing still holds, so it is called after the reset.
    running.reset();
    rate->CollectRetired();
    EXPECT_EQ(rate->RetiredCount(), 0u);
}

TEST(TariffReload, AFailedSwitchKeepsTheOldTablesAndFilesAndSaysWhy) {
    const struct {
        const char* what;
        const char* breaks;
        const char* reason;
    } cases[] = {
        {"a table that cannot be read", "RENAME TABLE tbl_rule TO tbl_rule_gone", "读表tbl_rule失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Shop shop;
        std::vector<std::string> before;
        for (const std::string& name : kDataFiles) before.push_back(ReadFile(shop.data + name));
        ASSERT_TRUE(shop.db.Exec("UPDATE tbl_formula SET starttariff = 1.0 WHERE formulaid = 1"));
        // The price change comes first, so a fee of 90 afterwards shows that none of the newly
        // read tables took effect.
        ASSERT_TRUE(shop.db.Exec(c.breaks));

        const TariffReloadResult result = shop.rate->Reload();
        EXPECT_FALSE(result.switched);
        EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
        // The old set has two prefixes, 010 and 020.
        EXPECT_EQ(result.prefixes, 2u) << "the counts of the tables still in use";
        EXPECT_EQ(shop.Fee(), 90);
        EXPECT_EQ(shop.rate->RetiredCount(), 0u);
        EXPECT_EQ(FolderEntries(shop.data), kDataFiles);
        for (std::size_t i = 0; i < kDataFiles.size(); ++i)
            EXPECT_EQ(ReadFile(shop.data + kDataFiles[i]), before[i]) << kDataFiles[i];
    }
}

// A second thread rates without pause while the main thread changes the opening price six times.
// Any fee other than the two valid prices counts as wrong.
TEST(TariffReload, RatingGoesOnWhileTheTablesAreSwitchedBackAndForth) {
    Shop shop;
    std::atomic<bool> stop{false};
    std::atomic<long> rated{0}, wrong{0};
    std::thread rater([&] {
        while (!stop) {
            const double fee = shop.Fee();
            if (fee != 90 && fee != 140) ++wrong;
            ++rated;
        }
    });
    // Even i sets 1 yuan (140) and odd i sets 0.5 yuan (90), so after i = 5 the price is back at
    // 0.5.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(shop.db.Exec(std::string("UPDATE tbl_formula SET starttariff = ") +
                                 (i % 2 == 0 ? "1.0" : "0.5") + " WHERE formulaid = 1"));
        const TariffReloadResult result = shop.rate->Reload();
        ASSERT_TRUE(result.switched) << result.reason;
        EXPECT_EQ(shop.Fee(), i % 2 == 0 ? 140 : 90);
    }
    stop = true;
    rater.join();
    EXPECT_GT(rated.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    // Once the rater has joined, no set is held by anything, so every retired set can be freed.
    shop.rate->CollectRetired();
    EXPECT_EQ(shop.rate->RetiredCount(), 0u);
}

}  // namespace
