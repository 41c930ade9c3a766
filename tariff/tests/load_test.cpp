/*
 * Loads the engine from hand-made data files through EngineOverFiles and checks which prefix, rule
 * and formula records survive. Duplicates and prefixes the tree cannot hold are skipped while
 * loading goes on. Formula slots only take ids below 255, a cut-off last record is ignored, and
 * missing files leave empty tables. Place and FormulaOf read results back through the engine's
 * scan methods.
 */
#include "tariff/crate.h"
#include "tariff/tests/ratingfixture.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>
#include <string>

using namespace tarifftest;

namespace {

// The place name of the prefix record a key finds, or "-" for none.
std::string Place(const CRate& rate, const char* key) {
    CRate::WorkRecords work;
    // ScanTariffTableIndex returns nonzero when it finds a prefix of the key, and it fills work
    // with that record.
    return rate.ScanTariffTableIndex(key, work) ? work.m_ptariff_data.address : "-";
}

// The formula a group's rule names, or -1 for none.
int FormulaOf(const CRate& rate, const char* group) {
    CRate::WorkRecords work;
    // The rule index is keyed by group number, so the code is converted first.
    return rate.ScanRuleTableIndex(GroupNumberFromCode(group), work) ? work.m_pRule_data.formulaid : -1;
}

TEST(TariffLoad, DuplicatePrefixIsSkippedAndTheFirstRecordWins) {
    EngineOverFiles files;
    CRate& rate =
        files.Load({Prefix("010", "TH003", "0.25", "first"), Prefix("010", "TH004", "0.30", "second"),
                    Prefix("020", "TH004", "0.25", "after")},
                   {}, {});
    EXPECT_EQ(Place(rate, "0101234"), "first");
    EXPECT_EQ(Place(rate, "0201234"), "after");
    // Leaving out the duplicate still counts as a successful index build.
    EXPECT_EQ(rate.CreateTariffTableIndex(), 1);
}

TEST(TariffLoad, APrefixTheTreeCannotHoldWholeIsLeftOutAndTheLoadGoesOn) {
    // "05a9" and "075 1" would be indexed as "05" and "075" and price every number under them.
    for (const char* bad : {"A20", " 020", "", "05a9", "075 1"}) {
        EngineOverFiles files;
        CRate& rate =
            files.Load({Prefix("010", "TH003", "0.25", "before"), Prefix(bad, "TH004", "0.90", "bad"),
                        Prefix("021", "TH004", "0.25", "after"), Prefix("075", "TH004", "0.25", "075")},
                       {}, {});
        SCOPED_TRACE(std::string("bad prefix \"") + bad + "\"");
        EXPECT_EQ(Place(rate, "0101234"), "before");
        EXPECT_EQ(Place(rate, "0211234"), "after");
        // 05 must stay unindexed, and 0751... must still reach the real 075 row.
        EXPECT_EQ(Place(rate, "0591234"), "-");
        EXPECT_EQ(Place(rate, "07511234"), "075");
        EXPECT_EQ(rate.CreateTariffTableIndex(), 1);
    }
}

TEST(TariffLoad, ASecondRuleOfAGroupIsLeftOutAndTheRulesAfterItLoad) {
    EngineOverFiles files;
    // TH02A reads as group 2, like TH002.
    CRate& rate = files.Load(
        {}, {}, {Rule("TH003", 1), Rule("TH002", 2), Rule("XX003", 5), Rule("TH02A", 6), Rule("TH005", 1)});
    // XX003 is group 3 again and TH02A is group 2 again, so their formulas 5 and 6 are dropped.
    EXPECT_EQ(FormulaOf(rate, "TH003"), 1);  // the first rule of the group stays
    EXPECT_EQ(FormulaOf(rate, "TH002"), 2);
    EXPECT_EQ(FormulaOf(rate, "TH005"), 1);
    EXPECT_EQ(rate.CreateRuleTableIndex(), 1);
}

TEST(TariffLoad, RuleLookupMatchesWholeGroupsOnly) {
    EngineOverFiles files;
    CRate& rate = files.Load({}, {}, {Rule("TH655", 4), Rule("", 6)});
    EXPECT_EQ(FormulaOf(rate, "TH655"), 4);
    // TH065 is group 65, which has no rule of its own.
    EXPECT_EQ(FormulaOf(rate, "TH065"), -1);
    // The empty group is -1, keyed as 65535; it must not find the rule of group 655.
    EXPECT_EQ(FormulaOf(rate, ""), 6);
    CRate::WorkRecords work;
    // 6553 is a leading part of 65535, but it is not a whole stored group.
    EXPECT_EQ(rate.ScanRuleTableIndex(6553, work), 0);
}

TEST(TariffLoad, FormulaSlotsTakeIdsBelow255AndTheLastRowOfAnId) {
    EngineOverFiles files;
    // Ids 300, 255 and -1 fall outside the slots, and id 7 appears twice.
    CRate& rate = files.Load(
        {},
        {Formula(7, 60, 1, "0.10", 60, 1, "0.10", 1), Formula(300, 60, 1, "0.10", 60, 1, "0.10", 1),
         Formula(255, 60, 1, "0.10", 60, 1, "0.10", 1), Formula(7, 30, 2, "0.20", 30, 1, "0.10", 0),
         Formula(-1, 60, 1, "0.10", 60, 1, "0.10", 1), Formula(0, 10, 1, "0.10", 10, 1, "0.10", 0)},
        {});
    CRate::WorkRecords work;
    ASSERT_EQ(rate.ScanFormulaTable(7, work), 1);
    EXPECT_EQ(work.m_pFormula_data.startdur, 30);  // the later row of id 7
    // The price 0.20 is held as 200, in mills.
    EXPECT_EQ(work.m_pFormula_data.starttariff, 200);
    EXPECT_EQ(rate.ScanFormulaTable(0, work), 1);
    EXPECT_EQ(work.m_pFormula_data.startdur, 10);
    // Id 254 is within range, but no row filled its slot.
    EXPECT_EQ(rate.ScanFormulaTable(254, work), 0);
    EXPECT_EQ(rate.ScanFormulaTable(255, work), 0);
    EXPECT_EQ(rate.ScanFormulaTable(300, work), 0);
}

TEST(TariffLoad, FilesAreReadUpToTheirLastWholeRecord) {
    EngineOverFiles files;
    WriteDataFiles(files.DataFolder(), {Prefix("010", "TH003", "0.25", "whole")},
                   {Formula(1, 60, 1, "0.10", 60, 1, "0.10", 1)}, {Rule("TH003", 1)});
    for (const char* name : {"USR_CGRP.DAT", "FORMULA.DAT", "RULE.DAT"}) {
        const std::string path = files.DataFolder() + name;
        // A second record cut short: every byte but the last.
        std::string bytes = testsupport::ReadFile(path);
        // Each file holds one record, so appending every byte of it but the last leaves a second
        // record one byte short.
        testsupport::WriteFile(path, bytes + bytes.substr(0, bytes.size() - 1));
    }
    CRate& rate = files.Build();
    EXPECT_EQ(rate.TariffCount(), 1u);
    EXPECT_EQ(rate.RuleCount(), 1u);
    EXPECT_EQ(Place(rate, "0101"), "whole");
    CallTicket out;
    rate.SortingBDR(Bill("0101234", 250), out);
    EXPECT_STREQ(out.call_type, "TH003");
    // Under formula 1, a 250 s call costs 10 fen for the 60 s opening, then four 60 s blocks at 10
    // fen for the remaining 190 s.
    EXPECT_EQ(out.total_fee, 10 + 4 * 10);  // formula 1 applies
}

TEST(TariffLoad, MissingOrEmptyFilesLeaveEmptyTablesAndDefaultRating) {
    EngineOverFiles missing;
    // The folder holds no files, and 30 is the default per-minute rate.
    CRate& none = missing.Build(30);
    EXPECT_EQ(none.CreateTariffTableIndex(), 1);
    EXPECT_EQ(none.CreateRuleTableIndex(), 1);
    // The loaders still return 1 when their files are missing.
    EXPECT_EQ(none.LoadFormulaTable(), 1);
    EXPECT_EQ(none.TariffCount(), 0u);
    CallTicket out;
    EXPECT_EQ(none.SortingBDR(Bill("0101234", 61), out), 0);
    // 61 s is two started minutes at 30 fen.
    EXPECT_EQ(out.total_fee, 60);

    EngineOverFiles empty;
    CRate& nothing = empty.Load({}, {}, {});
    EXPECT_EQ(nothing.SortingBDR(Bill("0101234", 61), out), 0);
    EXPECT_EQ(nothing.TariffIndex()->KeyCount(), 0);
}

}  // namespace
