#include "shelltestsupport.h"

#include "cqx_debug.h"
#include "helpindex.h"
#include "settings.h"
#include "tdlgabout.h"
#include "tfrm_settrace.h"
#include "thelpviewer.h"
#include "trace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTextBrowser>

#include <fstream>
#include <sstream>

using Strings = std::vector<std::string>;

namespace {

class ShellDialogs : public ShellTest {};

TEST_F(ShellDialogs, SystemParametersSaveOnlyValidValuesAndReachTheMainWindow) {
    ASSERT_TRUE(settings::SetBase_Fee("30"));
    LogIn("ipdb", "ipdb-pw");
    MessageRecorder messages;
    std::string shownRate;
    WhenModal([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "系统参数设置");
        auto* rate = Control<QLineEdit>(*dialog, "edtRate");
        shownRate = rate->text().toStdString();
        // Keys other than digits and the point never reach the field.
        rate->clear();
        QTest::keyClicks(rate, "-1a.5");
        EXPECT_EQ(rate->text(), "1.5");
        rate->setText("1.2.3");
        Control<QLineEdit>(*dialog, "edtBarName")->setText("东门IP超市");
        QTest::mouseClick(Control<QPushButton>(*dialog, "bsSkinBtnOK"), Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible()) << "a bad rate keeps the dialog open";
        rate->setText("0.5");
        Control<QCheckBox>(*dialog, "cbAutoLock")->setChecked(true);
        QTest::mouseClick(Control<QPushButton>(*dialog, "bsSkinBtnOK"), Qt::LeftButton);
    });
    window_->Action("mnuSysDataSet")->trigger();
    EXPECT_EQ(shownRate, "0.30");
    EXPECT_EQ(messages.shown, Strings{"info:默认费率为非法金额,请重新输入!"});
    EXPECT_EQ(settings::Base_Fee(), "50");
    EXPECT_EQ(settings::SuperName(), "东门IP超市");
    EXPECT_EQ(window_->findChild<QLabel*>("pnlName")->text(), "东门IP超市");
    EXPECT_TRUE(window_->IsAutoLock());
}

TEST_F(ShellDialogs, TraceSettingsApplyToTheRunningProgram) {
    AppTraceAndLog trace;
    SetTraceEnabled(1);
    SetTraceLevel(1);
    {
        Tfrm_setTrace dialog;
        auto* apply = Control<QPushButton>(dialog, "Apply");
        EXPECT_TRUE(Control<QCheckBox>(dialog, "App_CBox")->isChecked());
        EXPECT_FALSE(apply->isEnabled());
        QTest::mouseClick(Control<QCheckBox>(dialog, "App_CBox"), Qt::LeftButton);
        EXPECT_TRUE(apply->isEnabled());
        EXPECT_FALSE(Control<QComboBox>(dialog, "App_CB")->isEnabled());
        QTest::mouseClick(apply, Qt::LeftButton);
        EXPECT_EQ(GetTraceEnabled(), 0);
        EXPECT_FALSE(apply->isEnabled());
        QTest::mouseClick(Control<QCheckBox>(dialog, "App_CBox"), Qt::LeftButton);
        Control<QComboBox>(dialog, "App_CB")->setCurrentIndex(0);
        QTest::mouseClick(Control<QCheckBox>(dialog, "Mem_CBox"), Qt::LeftButton);
        // "确定" applies what is pending.
        QTest::mouseClick(Control<QPushButton>(dialog, "OK"), Qt::LeftButton);
    }
    EXPECT_EQ(GetTraceEnabled(), 1);
    EXPECT_EQ(GetTraceLevel(), 0);
    EXPECT_EQ(GetMemoryTrace(), 1);
    {
        Tfrm_setTrace dialog;
        QTest::mouseClick(Control<QCheckBox>(dialog, "Mem_CBox"), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(dialog, "Cancle"), Qt::LeftButton);
    }
    EXPECT_EQ(GetMemoryTrace(), 1) << "cancel applies nothing";
    SetMemoryTrace(0);
    SetTraceLevel(1);
}

TEST_F(ShellDialogs, EveryIndexedWindowOpensARealHelpPage) {
    THelpViewer& viewer = THelpViewer::Instance();
    ASSERT_TRUE(viewer.OpenBundle(K4200_HELP_FILE));
    std::ifstream index(K4200_HELP_INDEX);
    std::string line;
    int windows = 0;
    while (std::getline(index, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string window = line.substr(0, equals);
        const HelpTarget target = LookUpHelp(K4200_HELP_INDEX, "K4200", window);
        ASSERT_EQ(target.kind, HelpTarget::Kind::kTopic) << window;
        EXPECT_TRUE(viewer.ShowTopic(target.topic)) << window;
        EXPECT_FALSE(viewer.findChild<QTextBrowser*>("tbHelp")->toPlainText().isEmpty()) << window;
        ++windows;
    }
    EXPECT_GT(windows, 0);
    EXPECT_FALSE(viewer.ShowTopic(9999));
    viewer.ShowDefaultTopic();
    EXPECT_EQ(viewer.CurrentPage(), "index.html");
    viewer.close();
}

TEST_F(ShellDialogs, TheAboutBoxNamesTheVersion) {
    TdlgAbout about;
    EXPECT_EQ(about.windowTitle(), "关于K4200 IP超市营业系统");
    EXPECT_EQ(Control<QLabel>(about, "lblVersion")->text(), "版本03.00.08");
    EXPECT_FALSE(Control<QLabel>(about, "imgXChinese")->pixmap().isNull());
}

}  // namespace
