/*
 * Tests the paper type store: loading the types, and choosing one, which copies that type's report
 * files from its folder into the report folder and stores the choice as the PS001 parameter. It
 * also covers the refused and failing cases. SetUp starts with no stored choice, adds a type whose
 * folder name is a path leading out of the report folder, and lays out A5's files beside A4's.
 */
#include "reports/cpapertypestore.h"
#include "reports/tests/reportsdbtest.h"

#include <filesystem>

using Strings = std::vector<std::string>;

namespace {

class PaperTypes : public ReportsDbTest {
protected:
    void SetUp() override {
        ReportsDbTest::SetUp();
        // The seed's A4, A5, B5 and the two roll types; A5 has its folder, B5 none, and one type
        // names a path.
        ASSERT_TRUE(
            db_.Exec("delete from tbl_param_code where param_code='PS001';"
                     "insert tbl_param_code values('PT009','逃逸','../../etc')"));
        std::filesystem::create_directories(report_ + "/A5/sub");
        testsupport::WriteFile(report_ + "/A5/Charge.qrp", "A5 receipt");
        testsupport::WriteFile(report_ + "/A5/Stat.qrp", "A5 income");
        testsupport::WriteFile(report_ + "/Charge.qrp", "A4 receipt");
        ASSERT_TRUE(store_.Load());
    }
    std::string Current() {
        // The stored choice: the code kept under PS001.
        return db_.Scalar("select param_value from tbl_param_code where param_code='PS001'");
    }

    std::string report_ = dir_ / "report";
    QString folder_ = QString::fromStdString(report_);
    CPaperTypeStore store_{oper_};
};

TEST_F(PaperTypes, ChoosingCopiesTheTypesFilesAndStoresTheChoice) {
    // Six types: the five seeded and the added PT009.
    ASSERT_EQ(store_.Types().size(), 6u);
    EXPECT_EQ(store_.CurrentName(), "");
    EXPECT_EQ(store_.Choose("A5纸", folder_, "RT001"), CPaperTypeStore::Result::kStored);
    EXPECT_EQ(testsupport::ReadFile(report_ + "/Charge.qrp"), "A5 receipt");
    EXPECT_EQ(testsupport::ReadFile(report_ + "/Stat.qrp"), "A5 income");
    // Only files are copied; A5's sub folder is left behind.
    EXPECT_FALSE(std::filesystem::exists(report_ + "/sub"));
    EXPECT_EQ(Current(), "PT002");
    EXPECT_EQ(store_.CurrentName(), "A5纸");
    // A second choice updates the row.
    EXPECT_EQ(store_.Choose("B5纸", folder_, "RT001"), CPaperTypeStore::Result::kStored);
    EXPECT_EQ(Current(), "PT003");
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_param_code where param_code='PS001'"), "1");
    // B5 has no folder, so its copy fails with the reinstall message, yet the choice is still
    // stored.
    EXPECT_EQ(messages_.shown, Strings{"error:系统文件出错,请重新安装系统!"});
}

TEST_F(PaperTypes, AFolderNameThatIsAPathIsNeverFollowed) {
    std::filesystem::create_directories(dir_ / "etc");
    testsupport::WriteFile(dir_ / "etc/secret", "x");
    // The path in PT009's folder name is not followed: nothing is copied, the error is shown and
    // the choice is still stored.
    EXPECT_EQ(store_.Choose("逃逸", folder_, "RT001"), CPaperTypeStore::Result::kStored);
    EXPECT_FALSE(std::filesystem::exists(report_ + "/secret"));
    EXPECT_EQ(messages_.shown, Strings{"error:系统文件出错,请重新安装系统!"});
    EXPECT_EQ(Current(), "PT009");
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "/abs"})
        EXPECT_FALSE(CPaperTypeStore::IsFolderName(bad)) << bad;
    EXPECT_TRUE(CPaperTypeStore::IsFolderName("A4"));
}

TEST_F(PaperTypes, AFileThatCannotBeCopiedIsReportedAndTheChoiceStored) {
    // A folder where the copy of one file should go: it cannot be replaced by that file.
    std::filesystem::create_directories(report_ + "/Stat.qrp");
    // Charge.qrp is still copied, and the message names only the file that failed.
    EXPECT_EQ(store_.Choose("A5纸", folder_, "RT001"), CPaperTypeStore::Result::kStored);
    EXPECT_EQ(testsupport::ReadFile(report_ + "/Charge.qrp"), "A5 receipt");
    EXPECT_EQ(messages_.shown, Strings{"error:复制报表文件失败: Stat.qrp"});
    EXPECT_EQ(Current(), "PT002");
}

TEST_F(PaperTypes, NothingChosenOrTheCashierProfileIsRefused) {
    EXPECT_EQ(store_.Choose("", folder_, "RT001"), CPaperTypeStore::Result::kRefused);
    // RT002 is a profile without the right to change paper. Neither call writes PS001 or copies a
    // file.
    EXPECT_EQ(store_.Choose("A5纸", folder_, "RT002"), CPaperTypeStore::Result::kRefused);
    EXPECT_EQ(messages_.shown, (Strings{"info:请先选择纸张大小!", "info:当前操作员没有修改纸张设置的权限!"}));
    EXPECT_EQ(Current(), "<none>");
    EXPECT_EQ(testsupport::ReadFile(report_ + "/Charge.qrp"), "A4 receipt");
}

}  // namespace
