// The tariff editor driven as the shop owner drives it; a tariff engine started afterwards
// prices calls by what was entered.
// The tariff engine first: its headers use a name that Qt's headers define as a keyword.
#include "tariff/crate.h"
#include "testsupport/ui/findcontrol.h"

#include "tariffset/ui/tfrmmobile.h"
#include "tariffset/ui/tfrmtariffset.h"
#include "tariffset/ui/tfrmtypelist.h"

#include "store/cdboper.h"
#include "tariff/tests/ratingfixture.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using storetest::Rows;
using storetest::TestDatabase;
using Strings = std::vector<std::string>;

namespace {

// Passed to CDBOper as its service-start callback; it returns 0 and does nothing else.
int NoServiceStart(std::string*) {
    return 0;
}

// Records each confirmation as MessageRecorder does and always answers yes. The import prompt
// therefore goes through, and the exit reminder starts the tariff switch when one is set.
class Answering : public MessageRecorder {
public:
    bool Confirm(const std::string& text) override {
        MessageRecorder::Confirm(text);
        return true;
    }
};

// Members are built in declaration order: the database, the CDBOper bound to it, the recorder and
// then the editor for RT001. They are destroyed in reverse order, so the recorder and database
// outlive the window.
class TariffEditor : public ::testing::Test {
protected:
    void SetUp() override {
        // The editor ignores tab changes until it has been shown, so ToTab only updates the
        // buttons after this wait.
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    // A click on a disabled button does nothing, which is why the tests also assert which buttons
    // are enabled.
    void Click(const char* button) {
        QTest::mouseClick(Control<QPushButton>(window_, button), Qt::LeftButton);
    }
    // The field is cleared first, so the given text replaces whatever a copied row or an earlier
    // step left there.
    void Type(const char* edit, const char* text) {
        auto* field = Control<QLineEdit>(window_, edit);
        field->clear();
        // Typed key by key where a keyboard can (so the key filters act), else as input methods do.
        const QString value = QString::fromUtf8(text);
        bool ascii = true;
        // ASCII means every UTF-16 unit is below 128; any Chinese name falls to the insert branch.
        for (QChar c : value) ascii = ascii && c.unicode() < 128;
        if (ascii) {
            QTest::keyClicks(field, value);
        } else {
            // Insert bypasses the key event filter, just as a paste or input method does.
            field->insert(value);
        }
    }
    void Choose(const char* combo, const char* text) {
        auto* box = Control<QComboBox>(window_, combo);
        // findText gives -1 for a missing text, which leaves the combo with no selection rather
        // than failing.
        box->setCurrentIndex(box->findText(QString::fromUtf8(text)));
    }
    // The tests use index 1 for prefixes, 2 for formulas, 3 for rules and 4 for mobile segments; 0
    // is call types.
    void ToTab(int index) { Control<QTabWidget>(window_, "pcTariff")->setCurrentIndex(index); }
    // Runs what the next modal dialog should do once it is up.
    void WhenModal(std::function<void(QWidget&)> act) {
        // A zero timer fires once the event loop runs, which first happens inside the modal exec()
        // opened by the next click. Call this before that click, and run nothing in between.
        QTimer::singleShot(0, [act] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            act(*modal);
        });
    }
    // The price of a call by a tariff engine started now, as after a restart of the counter.
    CallTicket Priced(const char* called, std::uint32_t seconds) {
        testsupport::TempDir data;
        CRate engine(data / "data/", db_.Param(), 30);
        CallTicket priced;
        engine.SortingBDR(tarifftest::Bill(called, seconds), priced);
        return priced;
    }
    // Joins the captions of the enabled buttons with single spaces, in this fixed order. It
    // returns an empty string when none is enabled. The apply-tariff button is not included.
    std::string Enabled() {
        std::string text;
        for (const char* name :
             {"btnAdd", "btnModify", "btnDelete", "btnSave", "btnCancel", "btnMMod", "btnQry", "btnExit"}) {
            auto* button = Control<QPushButton>(window_, name);
            if (button->isEnabled()) text += (text.empty() ? "" : " ") + button->text().toStdString();
        }
        return text;
    }

    TestDatabase db_;
    CDBOper oper_{db_.Param(), NoServiceStart};
    Answering messages_;
    TFrmTariffSet window_{oper_, "RT001"};
};

TEST_F(TariffEditor, WhatTheOwnerEntersPricesCallsAfterARestart) {
    // Only add, query and close are enabled before anything is chosen.
    EXPECT_EQ(window_.windowTitle(), "计费策略");
    EXPECT_EQ(Enabled(), "增加 查询 关闭");

    // A call type.
    Click("btnAdd");
    Type("edtCallTypeCode", "TH011");
    Type("edtCallType", "海岛长途");
    Click("btnSave");
    ASSERT_EQ(messages_.shown, Strings{});
    // A saved call type leaves modify and delete enabled for the row just written.
    EXPECT_EQ(Enabled(), "增加 修改 删除 查询 关闭");

    // A prefix of that type; the rate field takes no letters.
    ToTab(1);
    // On the prefix tab the batch button is enabled and captioned 批改 rather than 导入.
    EXPECT_EQ(Enabled(), "增加 批改 查询 关闭");
    Click("btnAdd");
    Type("edtAreaCode", "0898");
    Choose("cbCallType", "海岛长途");
    Type("edtRate", "0.7x");
    // The rate field's key filter dropped the x.
    EXPECT_EQ(Control<QLineEdit>(window_, "edtRate")->text(), "0.7");
    Type("edtAddress", "海口");
    Click("btnSave");
    ASSERT_EQ(messages_.shown, Strings{});
    ASSERT_EQ(Control<QTreeWidget>(window_, "lvCalledGrp")->topLevelItemCount(), 1);
    EXPECT_EQ(Control<QTreeWidget>(window_, "lvCalledGrp")->topLevelItem(0)->text(1), "海岛长途");

    // A formula: one minute 0.60, each further minute 0.40.
    ToTab(2);
    Click("btnAdd");
    for (const auto& [edit, text] : {std::pair{"edtFormulaID", "200"},
                                     {"edtStartDur", "60"},
                                     {"edtStartCount", "1"},
                                     {"edtStartTariff", "0.6"},
                                     {"edtDur", "60"},
                                     {"edtCount", "1"},
                                     {"edtTariff", "0.4"}})
        Type(edit, text);
    Click("btnSave");
    ASSERT_EQ(messages_.shown, Strings{});

    // A rule binding them.
    ToTab(3);
    Click("btnAdd");
    Choose("cbCallTypeR", "海岛长途");
    Choose("cbFormulaIDR", "200");
    Click("btnSave");
    ASSERT_EQ(messages_.shown, Strings{});
    // Binds the new type TH011 to formula 200.
    EXPECT_EQ(db_.Query("select * from tbl_rule"), (Rows{{"TH011", "200"}}));

    const CallTicket call = Priced("089812345", 130);
    EXPECT_STREQ(call.call_type, "TH011");
    // 130 seconds: the first 60 cost 0.60, and the remaining 70 start two 60-second units at 0.40
    // each. That totals 1.40, counted in hundredths.
    EXPECT_EQ(call.total_fee, 140) << "0.60 for the first minute and 2 x 0.40";

    // Close: the restart reminder.
    Click("btnExit");
    // No switch is set on this window, so closing after a change only shows the restart reminder
    // and then closes.
    EXPECT_EQ(messages_.shown, Strings{"info:启用新资费请重启K4200"});
    EXPECT_FALSE(window_.isVisible());
}

// At a shop that prices by its chain's tariff the editor says where the tariff is edited and keeps
// every table as it is.
TEST_F(TariffEditor, AShopFollowingItsChainsTariffIsToldAndChangesNothing) {
    ASSERT_TRUE(db_.Exec("INSERT INTO tbl_mobile VALUES ('013901','北京')"));
    // A mobile row is seeded so that the later query finds one segment for the import to refuse.
    window_.SetFollowsChain(true);
    auto* note = window_.findChild<QLabel*>("lblChainTariff");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text().toStdString(), kChainTariffText);

    ToTab(1);
    Click("btnAdd");
    Type("edtAreaCode", "0898");
    Choose("cbCallType", "国内长途");
    Type("edtRate", "0.7");
    Type("edtAddress", "海口");
    Click("btnSave");
    Click("btnCancel");
    ToTab(4);
    Control<QCheckBox>(window_, "lblMobile")->setChecked(true);
    Type("edtMobile", "01390");
    Click("btnQry");
    Click("btnMMod");  // the import would open a dialog; the refusal comes first
    const std::string refusal = std::string("info:") + kChainTariffText;
    // One refusal comes from the prefix save and one from the import button; the query shows none.
    EXPECT_EQ(messages_.shown, (Strings{refusal, refusal}));
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_cgrp"), "0");
    // No import dialog was left open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(TariffEditor, APastedPrefixWithLettersAndACodeTheRatingCannotTellApartAreRefused) {
    Click("btnAdd");
    Type("edtCallTypeCode", "TH02A");
    Type("edtCallType", "新长途");
    Click("btnSave");
    // TH02A is refused because the code must be TH plus three digits.
    EXPECT_EQ(messages_.shown, Strings{"error:通话类型编码必须为TH加3位数字"});

    messages_.shown.clear();
    ToTab(1);
    Click("btnAdd");
    // Pasted: the key filter never sees it.
    Control<QLineEdit>(window_, "edtAreaCode")->insert("05a9");
    Choose("cbCallType", "国内长途");
    Type("edtRate", "0.9");
    Type("edtAddress", "某地");
    Click("btnSave");
    // A pasted prefix with a letter is refused at save even though the key filter never saw it.
    EXPECT_EQ(messages_.shown, Strings{"error:被叫区号只能为数字"});
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_cgrp"), "0");
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_param_code where param_code='TH02A'"), "0");
    // 60 seconds at the default rate cost 30, so no TH02A type or 05a9 prefix reached the rating.
    EXPECT_EQ(Priced("0591234", 60).total_fee, 30) << "05 numbers keep the default rate";
}

TEST_F(TariffEditor, ImportedMobileSegmentsOfTwoCitiesArePricedAtTheImportedRate) {
    ASSERT_TRUE(
        db_.Exec("INSERT INTO tbl_mobile VALUES ('013901','北京'),('013902','上海'),('013801','广州')"));
    ToTab(4);
    // On the mobile tab only query and close are enabled, and the batch button reads 导入.
    EXPECT_EQ(Enabled(), "查询 关闭");
    EXPECT_EQ(Control<QPushButton>(window_, "btnMMod")->text(), "导入");
    Control<QCheckBox>(window_, "lblMobile")->setChecked(true);
    Type("edtMobile", "0139");
    Click("btnQry");
    // 0139 is too short: the query needs a 0 followed by at least four digits.
    EXPECT_EQ(messages_.shown, Strings{"info:请输入前面加0的4位以上的手机号段"});
    Type("edtMobile", "01390");
    Click("btnQry");
    // 01390 matches 013901 and 013902 but not 013801.
    EXPECT_EQ(Control<QTreeWidget>(window_, "lvMobile")->topLevelItemCount(), 2);
    // A query that found rows enables the import.
    EXPECT_EQ(Enabled(), "导入 查询 关闭");

    messages_.shown.clear();
    WhenModal([](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "手机号段导入被叫区号");
        // The dialog opens with its default rate of 0.3.
        EXPECT_EQ(Control<QLineEdit>(dialog, "edtRate")->text(), "0.3");
        Control<QLineEdit>(dialog, "edtRate")->setText("0.8");
        auto* type = Control<QComboBox>(dialog, "cbCallType");
        type->setCurrentIndex(type->findText("外地手机"));
        QTest::mouseClick(Control<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    });
    Click("btnMMod");
    // The import asks for confirmation first, and Answering says yes.
    EXPECT_EQ(messages_.shown,
              (Strings{"confirm:是否要把这些手机号段导入被叫区号表?", "info:导入被叫号码表成功"}));
    EXPECT_EQ(db_.Query("select user_no, group_no, rate, address from tbl_cgrp order by user_no"),
              (Rows{{"013901", "TH006", "0.8", "北京"}, {"013902", "TH006", "0.8", "上海"}}));

    for (const char* called : {"01390112345", "01390254321"}) {
        const CallTicket call = Priced(called, 60);
        EXPECT_STREQ(call.call_type, "TH006") << called;
        // 60 seconds at the imported 0.80 a minute give 80.
        EXPECT_EQ(call.total_fee, 80) << called << ": one minute at 0.80";
    }

    // An import asks for a restart as well.
    messages_.shown.clear();
    Click("btnExit");
    EXPECT_EQ(messages_.shown, Strings{"info:启用新资费请重启K4200"});
}

TEST_F(TariffEditor, ABatchChangeByCallTypeSetsTheRateOfEveryPrefixOfThatType) {
    ASSERT_TRUE(
        db_.Exec("INSERT INTO tbl_cgrp VALUES ('010','TH003',0.25,'北京'),('020','TH003',0.25,'广州'),"
                 "('021','TH004',0.25,'上海')"));
    ToTab(1);
    // The type list comes up modal from the batch button; choosing by call type and pressing its
    // exit returns that choice.
    WhenModal([](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "类型选择");
        Control<QRadioButton>(dialog, "rbCallType")->setChecked(true);
        QTest::mouseClick(Control<QPushButton>(dialog, "btnExit"), Qt::LeftButton);
    });
    Click("btnMMod");
    // A batch change is an open modify, so only save, cancel and close are enabled.
    EXPECT_EQ(Enabled(), "保存 取消 关闭");
    // A change by call type alters only the type and rate, so the prefix and address stay locked.
    EXPECT_FALSE(Control<QLineEdit>(window_, "edtAreaCode")->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(window_, "edtAddress")->isEnabled());
    Choose("cbCallType", "国际长途");
    Type("edtRate", "0.35");
    Click("btnSave");
    EXPECT_EQ(messages_.shown, Strings{});
    // Only the two TH003 rows get the new rate; the TH004 row keeps 0.25.
    EXPECT_EQ(db_.Query("select user_no, rate from tbl_cgrp order by user_no"),
              (Rows{{"010", "0.35"}, {"020", "0.35"}, {"021", "0.25"}}));
    EXPECT_EQ(Control<QTreeWidget>(window_, "lvCalledGrp")->topLevelItemCount(), 2);

    // Deleting alone asks for no restart... but the change above does.
    Click("btnExit");
    EXPECT_EQ(messages_.shown, Strings{"info:启用新资费请重启K4200"});
}

TEST_F(TariffEditor, ClosingAfterOnlyDeletingShowsNoReminder) {
    // Item 9 is the tenth seeded call type, TH010.
    Control<QTreeWidget>(window_, "lvCallType")
        ->setCurrentItem(Control<QTreeWidget>(window_, "lvCallType")->topLevelItem(9));
    window_.lvCallTypeClick();
    EXPECT_EQ(Control<QLineEdit>(window_, "edtCallTypeCode")->text(), "TH010");
    Click("btnDelete");
    // Ten TH call types are seeded, so nine remain after the delete.
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_param_code where param_code like 'TH%'"), "9");
    EXPECT_EQ(Enabled(), "增加 查询 关闭");
    Click("btnExit");
    // A delete alone marks nothing to restart for, so closing shows no message.
    EXPECT_EQ(messages_.shown, Strings{});
}

// A counter running while the owner edits: its engine switched by the editor's action on a
// thread of its own, as the agent does.
class LiveTariffEditor : public TariffEditor {
protected:
    // The switch hook starts a thread that reloads engine_ and passes the result to the window's
    // callback. "ipdb" is the operator written to the log.
    void SetUp() override {
        TariffEditor::SetUp();
        window_.SetTariffSwitch(
            [this](TariffReloadDone done) {
                // The thread is started per call and kept in switcher_ so that TearDown can wait
                // for it.
                switcher_ = std::thread([this, done] { done(engine_.Reload()); });
            },
            "ipdb");
    }
    void TearDown() override {
        // Destroying a joinable std::thread calls std::terminate, so any switch thread is joined
        // before engine_ and the fixture go away.
        if (switcher_.joinable()) switcher_.join();
    }
    // Adds the prefix 0898 at 0.70 yuan a minute (no rule: priced per started minute).
    void AddHainan() {
        ToTab(1);
        Click("btnAdd");
        Type("edtAreaCode", "0898");
        Choose("cbCallType", "国内长途");
        Type("edtRate", "0.7");
        Type("edtAddress", "海口");
        Click("btnSave");
        ASSERT_EQ(messages_.shown, Strings{});
    }
    // With tables given, the call is priced against that snapshot, as a call already in progress
    // would be. Without them, it uses whatever engine_ holds now. 130 seconds is three started
    // minutes, so 0.30 gives 90 and 0.70 gives 210.
    double Fee(const CTariffTables* tables = nullptr) {
        CallTicket priced;
        if (tables != nullptr) {
            engine_.SortingBDR(*tables, tarifftest::Bill("089812345", 130), priced);
        } else {
            engine_.SortingBDR(tarifftest::Bill("089812345", 130), priced);
        }
        return priced.total_fee;
    }
    // Each entry is the user id and memo of a CM010 log row.
    Strings Log() {
        Strings memos;
        for (const auto& row :
             db_.Query("select concat(user_id,' ',memo) from tbl_sys_log where oper_type='CM010'"))
            memos.push_back(row.at(0));
        return memos;
    }

    // data_ is declared before engine_, so the directory exists while the engine is built and is
    // removed only after it.
    testsupport::TempDir data_;
    CRate engine_{data_ / "data/", db_.Param(), 30};
    std::thread switcher_;
};

TEST_F(LiveTariffEditor, TheActionPutsTheSavedPricesToUseAtOnceAndCallsInProgressKeepTheirs) {
    // Holding the tables object keeps this snapshot in use after the engine switches to new
    // tables.
    const CRate::Tables running = engine_.CurrentTables();  // a call that began before the change
    AddHainan();
    // The saved prefix is not used by the running engine until the switch.
    EXPECT_EQ(Fee(), 90) << "the default rate until the switch";

    auto* action = Control<QPushButton>(window_, "btnApplyTariff");
    ASSERT_TRUE(action->isVisible());
    Click("btnApplyTariff");
    EXPECT_FALSE(action->isEnabled()) << "one switch at a time";
    // Waits up to 15 seconds for the switch thread to report back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_.Switching(); }, 15000));

    ASSERT_EQ(messages_.shown.size(), 1u);
    // rfind with position 0 checks only the start of the message.
    EXPECT_EQ(messages_.shown[0].rfind("info:新资费已启用(被叫区号1条)", 0), 0u) << messages_.shown[0];
    EXPECT_TRUE(action->isEnabled());
    EXPECT_EQ(Fee(), 210) << "a call that starts now: 3 minutes at 0.70";
    EXPECT_EQ(Fee(running.get()), 90) << "the call in progress keeps its prices";
    EXPECT_EQ(Log(), (Strings{"ipdb 立即启用新资费成功: 被叫区号1条, 计费规则0条"}));

    // Nothing is left to restart for.
    Click("btnExit");
    EXPECT_EQ(messages_.shown.size(), 1u);
    EXPECT_FALSE(window_.isVisible());
}

TEST_F(LiveTariffEditor, TheReminderOffersTheSwitchAndAFailedOneKeepsThePricesAndSaysWhy) {
    AddHainan();
    // Renaming the rule table makes the reload fail while reading it.
    ASSERT_TRUE(db_.Exec("RENAME TABLE tbl_rule TO tbl_rule_gone"));
    // The reminder is a confirmation because a switch is set, and Answering says yes.
    Click("btnExit");  // the owner answers Yes: switch now rather than restart
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].rfind("confirm:启用新资费请重启K4200", 0), 0u) << messages_.shown[0];
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_.Switching(); }, 15000));

    ASSERT_EQ(messages_.shown.size(), 2u);
    EXPECT_EQ(messages_.shown[1].rfind("error:新资费未能启用, 仍按原资费计费。\n原因: 读表tbl_rule失败", 0),
              0u)
        << messages_.shown[1];
    // The failed switch left the old prices in place: 3 minutes at 0.30.
    EXPECT_EQ(Fee(), 90);
    const Strings log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("ipdb 立即启用新资费失败: 读表tbl_rule失败", 0), 0u) << log[0];
    EXPECT_FALSE(window_.isVisible()) << "closed as the owner asked";
}

}  // namespace
