/*
 * Exercises the operator manager with three operators added in SetUp next to the fixture's "ipdb".
 * One test checks which buttons and edits each selection enables for a logged-in operator. The
 * other runs a full add, modify and delete, checking the database after each save.
 */
#include "admin/ui/tdlgoperatormgr.h"
#include "testsupport/ui/findcontrol.h"

#include "admin/tests/admintestsupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using Strings = std::vector<std::string>;

namespace {

class OperatorMgrWindow : public AdminDbTest {
protected:
    // Two RT001 operators and one RT002 operator, which with "ipdb" makes four rows.
    void SetUp() override {
        AdminDbTest::SetUp();
        AddOperator("boss", "boss-pw", "RT001");
        AddOperator("chief", "chief-pw", "RT001");
        AddOperator("cash", "cash-pw", "RT002");
    }
    static bool Enabled(QWidget& window, const char* name) {
        return Control<QWidget>(window, name)->isEnabled();
    }
};

TEST_F(OperatorMgrWindow, ButtonsAndEditsFollowTheRights) {
    LogInAs("boss", "boss-pw", "RT001");
    MessageRecorder messages;
    TdlgOperatorMgr window(oper_, module_);
    EXPECT_EQ(window.windowTitle(), "操作员管理");
    auto* list = Control<QTreeWidget>(window, "lvOper");
    ASSERT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(list->topLevelItem(0)->text(1), "超级用户");
    EXPECT_FALSE(Enabled(window, "btnModify"));

    struct Case {
        const char* id;
        bool modify, remove, passwords, type;
    };
    // Logged in as boss, these rows expect: boss may change its own password but not its type, and
    // may not delete itself. Another RT001 operator and "ipdb" can't be changed at all. The RT002
    // operator can be changed and deleted.
    const Case cases[] = {
        {"boss", true, false, true, false},
        {"chief", false, false, false, false},
        {"ipdb", false, false, false, false},
        {"cash", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(window.SelectOperator(c.id));
        EXPECT_EQ(Control<QLineEdit>(window, "edtPwd")->text(), "") << "stored passwords are never shown";
        EXPECT_EQ(Enabled(window, "btnModify"), c.modify);
        EXPECT_EQ(Enabled(window, "btnDelete"), c.remove);
        if (!c.modify) continue;
        window.btnModifyClick();
        EXPECT_EQ(Enabled(window, "edtPwd"), c.passwords);
        EXPECT_EQ(Enabled(window, "cbOperType"), c.type);
        // The id is never editable when modifying.
        EXPECT_FALSE(Enabled(window, "edtOperID"));
        // Cancel returns to browsing before the next row is selected.
        window.btnCancelClick();
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(OperatorMgrWindow, AddModifyAndDelete) {
    LogInAs("ipdb", "ipdb-pw", "RT001");
    YesRecorder messages;
    TdlgOperatorMgr window(oper_, module_);
    window.btnAddClick();
    EXPECT_EQ(window.CurrentMode(), TdlgOperatorMgr::Mode::Add);
    Control<QLineEdit>(window, "edtOperID")->setText("till");
    Control<QLineEdit>(window, "edtPwd")->setText("t-pw");
    Control<QLineEdit>(window, "edtConfirmPwd")->setText("t-pw");
    // Save fails while no operator type is chosen, which gives the first recorded box.
    EXPECT_FALSE(window.btnSaveClick());
    Control<QComboBox>(window, "cbOperType")->setCurrentText("收银员");
    ASSERT_TRUE(window.btnSaveClick());
    EXPECT_EQ(window.CurrentMode(), TdlgOperatorMgr::Mode::Browse);
    EXPECT_EQ(Control<QTreeWidget>(window, "lvOper")->topLevelItemCount(), 5);
    EXPECT_EQ(db_.Scalar("select user_autho from tbl_sys_user where user_id='till'"), "RT002");
    EXPECT_TRUE(IsOperatorPasswordHash(Stored("till")));

    // Modify the type only: the password stays.
    const std::string hash = Stored("till");
    ASSERT_TRUE(window.SelectOperator("till"));
    window.btnModifyClick();
    Control<QComboBox>(window, "cbOperType")->setCurrentText("超级用户");
    ASSERT_TRUE(window.btnSaveClick());
    EXPECT_EQ(db_.Scalar("select user_autho from tbl_sys_user where user_id='till'"), "RT001");
    // The password edits stayed empty, so the stored hash is unchanged.
    EXPECT_EQ(Stored("till"), hash);

    ASSERT_TRUE(window.SelectOperator("till"));
    // The delete asks for confirmation first; the row is gone afterwards, so the question was
    // answered yes.
    window.btnDeleteClick();
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_sys_user where user_id='till'"), "0");
    EXPECT_EQ(messages.shown, (Strings{"info:请选择操作员类型", "confirm:是否确认删除?"}));

    // Leaving with unsaved changes asks; Cancel stays.
    window.show();
    window.btnAddClick();
    MessageRecorder cancel;
    window.btnExitClick();
    // Exit in Add mode asks whether to save the added operator.
    EXPECT_EQ(cancel.shown, Strings{"question:是否保存增加的结果?"});
    EXPECT_TRUE(window.isVisible());
}

}  // namespace
