/*
 * Drives the shell's dialogs through the main window's menu actions and checks what reaches the
 * settings store, the database, the port monitor and the running program. Each test arms WhenModal
 * before it triggers a menu action, because the modal dialog runs its own event loop and the
 * trigger call returns only after that dialog closes. The assertions after a trigger therefore see
 * the dialog's final outcome. MessageRecorder collects the message boxes shown meanwhile. The file
 * dialog test chains WhenModal window by window through WalkToFileDialog and Step values built by
 * Pressing and Typing.
 */
#include "shell/ui/tests/shelltestsupport.h"

#include "common/cqx_debug.h"
#include "common/settings.h"
#include "common/trace.h"
#include "reports/creportpainter.h"
#include "reports/trptcharge.h"
#include "reports/ui/tdlgreportpreview.h"
#include "shell/helpindex.h"
#include "shell/ui/tdlgabout.h"
#include "shell/ui/tfrm_settrace.h"
#include "shell/ui/thelpviewer.h"
#include "testsupport/ui/filedialogprobe.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTextBrowser>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using Strings = std::vector<std::string>;

namespace {

class ShellDialogs : public ShellTest {};

// The fee is stored in hundredths: "30" is shown as "0.30", and "0.5" typed is saved as "50".
TEST_F(ShellDialogs, SystemParametersSaveOnlyValidValuesAndReachTheMainWindow) {
    ASSERT_TRUE(settings::SetBase_Fee("30"));
    LogIn("ipdb", "ipdb-pw");
    MessageRecorder messages;
    std::string shownRate;
    WhenModal([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "系统参数设置");
        auto* rate = Control<QLineEdit>(*dialog, "edtRate");
        // Read before the field is cleared, so this is the stored value as the dialog loaded it.
        shownRate = rate->text().toStdString();
        // Keys other than digits and the point never reach the field.
        rate->clear();
        QTest::keyClicks(rate, "-1a.5");
        EXPECT_EQ(rate->text(), "1.5");
        // setText bypasses the key filter, so "1.2.3" does reach the field; it is rejected only by
        // OK, which gives the single info message expected below.
        rate->setText("1.2.3");
        Control<QLineEdit>(*dialog, "edtBarName")->setText("东门IP超市");
        QTest::mouseClick(Control<QPushButton>(*dialog, "bsSkinBtnOK"), Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible()) << "a bad rate keeps the dialog open";
        rate->setText("0.5");
        Control<QCheckBox>(*dialog, "cbAutoLock")->setChecked(true);
        QTest::mouseClick(Control<QPushButton>(*dialog, "bsSkinBtnOK"), Qt::LeftButton);
    });
    // Returns only after the modal dialog has closed, so every value checked below is already
    // final.
    window_->Action("mnuSysDataSet")->trigger();
    EXPECT_EQ(shownRate, "0.30");
    EXPECT_EQ(messages.shown, Strings{"info:默认费率为非法金额,请重新输入!"});
    EXPECT_EQ(settings::Base_Fee(), "50");
    EXPECT_EQ(settings::SuperName(), "东门IP超市");
    // The new name reaches the main window's label while the program runs, not only the settings
    // store.
    EXPECT_EQ(window_->findChild<QLabel*>("pnlName")->text(), "东门IP超市");
    EXPECT_TRUE(window_->IsAutoLock());
}

// The prepaid guard is switched on in 系统参数 and the port monitor guards from then on.
TEST_F(ShellDialogs, ThePrepaidGuardIsSetInTheSystemParametersAndReachesThePortMonitor) {
    LogIn("ipdb", "ipdb-pw");
    ASSERT_NE(monitor_, nullptr);
    EXPECT_FALSE(monitor_->guard.on) << "off until switched on";
    MessageRecorder messages;
    WhenModal([&](QWidget* dialog) {
        auto* guard = Control<QCheckBox>(*dialog, "cbPrepaidGuard");
        auto* minutes = Control<QSpinBox>(*dialog, "spnWarnMinutes");
        EXPECT_FALSE(guard->isChecked());
        EXPECT_EQ(minutes->value(), 1);
        // The spin box stays disabled while the guard is unchecked, so it cannot hold a warning
        // time for a guard that is off.
        EXPECT_FALSE(minutes->isEnabled()) << "no warning time without the guard";
        // On its box: the check box is as wide as the dialog, its text is not.
        QTest::mouseClick(guard, Qt::LeftButton, {}, QPoint(6, guard->height() / 2));
        EXPECT_TRUE(minutes->isEnabled());
        minutes->setValue(3);
        QTest::mouseClick(Control<QPushButton>(*dialog, "bsSkinBtnOK"), Qt::LeftButton);
    });
    window_->Action("mnuSysDataSet")->trigger();
    // No message box means both the guard and the 3 minutes passed validation.
    EXPECT_EQ(messages.shown, Strings{});
    EXPECT_TRUE(settings::PrepaidGuard());
    EXPECT_EQ(settings::PrepaidWarnMinutes(), 3);
    EXPECT_TRUE(monitor_->guard.on);
    EXPECT_EQ(monitor_->guard.warningMinutes, 3);

    // Shown again as saved.
    WhenModal([&](QWidget* dialog) {
        EXPECT_TRUE(Control<QCheckBox>(*dialog, "cbPrepaidGuard")->isChecked());
        EXPECT_EQ(Control<QSpinBox>(*dialog, "spnWarnMinutes")->value(), 3);
        // Unchecking and saving must switch the monitor's guard off again, not only the stored
        // setting.
        Control<QCheckBox>(*dialog, "cbPrepaidGuard")->setChecked(false);
        QTest::mouseClick(Control<QPushButton>(*dialog, "bsSkinBtnOK"), Qt::LeftButton);
    });
    window_->Action("mnuSysDataSet")->trigger();
    EXPECT_FALSE(monitor_->guard.on);
}

// The paper types of the seed data, chosen through 打印设置 as the menu opens it, on an instance
// just laid out by the install (its paper folders; the whole install is install_layout's).
TEST_F(ShellDialogs, EveryPaperTypeCanBeChosenOnAFreshlyInstalledInstance) {
    const std::string root = dir_ / "instance";
    // Paths are single-quoted for the shell. reportFolder_ must be set before LogIn, because
    // Services() reads it when the main window is made.
    const std::string install = std::string("'") + K4200_CMAKE + "' --install '" + K4200_BUILD_DIR +
                                "' --component paper --prefix '" + root + "' >/dev/null";
    // Any nonzero status from the install command stops the test before a login on a half-built
    // instance.
    ASSERT_EQ(std::system(install.c_str()), 0) << install;
    reportFolder_ = root + "/report";
    LogIn("ipdb", "ipdb-pw");
    // Each paper name shown in the combo box must store its code under PS001.
    for (const auto& [name, code] : {std::pair{"A4纸", "PT001"}, {"A5纸", "PT002"}, {"B5纸", "PT003"}}) {
        MessageRecorder messages;
        bool closed = false;
        // The structured binding name is copied into the lambda explicitly, because structured
        // bindings cannot be captured implicitly before C++20.
        WhenModal([&, name = name](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), "打印设置");
            auto* types = Control<QComboBox>(*dialog, "cbPageType");
            types->setCurrentIndex(types->findText(QString::fromUtf8(name)));
            QTest::mouseClick(Control<QPushButton>(*dialog, "bsSkinBtnOK"), Qt::LeftButton);
            // Whether OK closed the dialog is recorded first. The dialog is then closed anyway, so
            // a failed save cannot leave the modal open and hang the trigger below.
            closed = !dialog->isVisible();
            dialog->close();
        });
        window_->Action("mnuPrintSet")->trigger();
        EXPECT_EQ(messages.shown, Strings{}) << name;
        EXPECT_TRUE(closed) << name;
        // Checked on every pass, so each choice overwrites the one stored before it.
        EXPECT_EQ(db_.Scalar("select param_value from tbl_param_code where param_code='PS001'"), code);
    }
}

// Presses a button, or triggers an action, of a window by its object name.
void Press(QWidget& window, const char* name) {
    // A button is tried before an action, so a name that matches a button never reaches an action
    // of the same name.
    if (auto* button = window.findChild<QAbstractButton*>(name)) {
        QTest::mouseClick(button, Qt::LeftButton);
        return;
    }
    auto* action = window.findChild<QAction*>(name);
    // On failure ASSERT returns from this void function, so nothing is triggered.
    ASSERT_NE(action, nullptr) << "no control " << name;
    action->trigger();
}

// One window on the way to a file dialog: what the user does there, ending with the press that
// opens the next window.
using Step = std::function<void(QWidget&)>;

// Walks from the modal window about to open through steps, one window each; the last step's
// press opens the file dialog, which is looked at and cancelled. Every window is closed again.
void WalkToFileDialog(std::vector<Step> steps, std::size_t n, SeenFileDialog& seen) {
    // The handler for the next window is armed before this step runs, because the step's press
    // opens that window and blocks inside it. Steps are captured by copy, so each nested handler
    // outlives the caller's vector. With three steps: window 0 arms n=1 and presses; window 1 arms
    // n=2; window 2 has n+1 == 3, so it arms the file dialog probe before its press.
    WhenModal([steps, n, &seen](QWidget* window) {
        if (n + 1 == steps.size()) {
            ProbeNextFileDialog(seen);
        } else {
            WalkToFileDialog(steps, n + 1, seen);
        }
        steps[n](*window);
        // Reached only after every window this step opened has closed, so windows close from the
        // innermost outward.
        window->close();
    });
}

Step Pressing(const char* name) {
    return [name](QWidget& window) { Press(window, name); };
}

// The text is set without key events, then the named control is pressed.
Step Typing(const char* edit, const std::string& text, const char* then) {
    return [edit, text, then](QWidget& window) {
        Control<QLineEdit>(window, edit)->setText(QString::fromStdString(text));
        Press(window, then);
    };
}

// A file dialog can rename and delete whatever the program may write (backups, the settings
// store, the database's files), so every one the menus lead to is read-only, and each keeps
// its own caption, filters and first folder.
TEST_F(ShellDialogs, EveryFileDialogTheMenusLeadToIsReadOnly) {
    // The receipt built from these values is saved as a QRP file, giving the "saving a previewed
    // report" case a real report to open.
    TRptCharge::Values v{"4", "50.00", "1.20", "0.00",  "1.20", "2026-12-01 10:00:00",
                         "",  "0.00",  "",     "48.80", {}};
    const ReportDocument document = TRptCharge::Build(v);
    const std::string report = dir_ / "receipt.QRP";
    {
        TdlgReportPreview preview("收费凭据", {document.pageSize, CReportPainter::Record(document)});
        ASSERT_TRUE(preview.SaveTo(QString::fromStdString(report)));
    }
    // The backup folder must exist for the file dialog to start in it.
    std::filesystem::create_directories(dir_ / "backup");
    LogIn("ipdb", "ipdb-pw");
    MessageRecorder messages;

    struct Case {
        const char* name;
        const char* menu;
        std::vector<Step> steps;
        QString caption;
        QStringList filters;
        std::string folder;  // empty: wherever the dialog starts
    };
    const Case cases[] = {
        {"report file view", "mnuReportResultView", {Pressing("btnBrowse")}, "报表文件",
         {"报表文件 (*.QRP *.qrp)"}, ""},
        {"saving a previewed report", "mnuReportResultView",
         {Typing("edtFile", report, "bsSkinBtnReportResultView"), Pressing("actSaveReport")}, "保存报表",
         {"报表文件 (*.QRP)"}, ""},
        {"ticket export", "mnuStat",
         {Pressing("bsSkinBtnHisTicket"), Pressing("btnOutTicket"),
          Typing("edtFileName", dir_ / "calls.txt", "btnGetFileName")},
         "保存文件", {"Text files(*.txt)", "Excel files(*.xlsx)", "All files(*)"}, dir_.Path()},
        {"backup folder of the system parameters", "mnuSysDataSet",
         {Typing("edtBKPath", dir_ / "backup/", "btnBKPath")}, "备份路径", {}, dir_ / "backup"},
    };
    for (const Case& c : cases) {
        // Tags each failure below with the case that produced it.
        SCOPED_TRACE(c.name);
        SeenFileDialog seen;
        WalkToFileDialog(c.steps, 0, seen);
        window_->Action(c.menu)->trigger();
        // ASSERT stops here if no QFileDialog opened, so the remaining fields of an empty probe
        // are never compared.
        ASSERT_EQ(seen.opened, "QFileDialog");
        EXPECT_TRUE(seen.readOnly) << "its context menu could rename or delete files";
        EXPECT_EQ(seen.caption, c.caption);
        // An empty filter list or folder in a case means that value is not checked.
        if (!c.filters.isEmpty()) {
            EXPECT_EQ(seen.filters, c.filters);
        }
        if (!c.folder.empty()) {
            EXPECT_EQ(seen.folder.toStdString(), c.folder);
        }
        // Every window on the path must have been closed again before the next case starts.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    // gtest evaluates the streamed message only when the expectation fails, so front() is called
    // only on a non-empty vector.
    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front();
}

TEST_F(ShellDialogs, TraceSettingsApplyToTheRunningProgram) {
    AppTraceAndLog trace;
    // Trace is set on at level 1, so the dialog opens with App_CBox checked.
    SetTraceEnabled(1);
    SetTraceLevel(1);
    {
        Tfrm_setTrace dialog;
        auto* apply = Control<QPushButton>(dialog, "Apply");
        EXPECT_TRUE(Control<QCheckBox>(dialog, "App_CBox")->isChecked());
        // Apply is enabled only while a change is pending.
        EXPECT_FALSE(apply->isEnabled());
        QTest::mouseClick(Control<QCheckBox>(dialog, "App_CBox"), Qt::LeftButton);
        EXPECT_TRUE(apply->isEnabled());
        // Unchecking App disables its level combo box.
        EXPECT_FALSE(Control<QComboBox>(dialog, "App_CB")->isEnabled());
        QTest::mouseClick(apply, Qt::LeftButton);
        // Apply takes effect in the running program at once and clears the pending state.
        EXPECT_EQ(GetTraceEnabled(), 0);
        EXPECT_FALSE(apply->isEnabled());
        QTest::mouseClick(Control<QCheckBox>(dialog, "App_CBox"), Qt::LeftButton);
        // Index 0 becomes trace level 0, as checked after the dialog is gone.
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
        // Unchecking the memory box and then pressing the button named Cancle must leave memory
        // trace at 1.
        QTest::mouseClick(Control<QPushButton>(dialog, "Cancle"), Qt::LeftButton);
    }
    EXPECT_EQ(GetMemoryTrace(), 1) << "cancel applies nothing";
    // The trace state is process-wide, so memory trace and level are put back for the tests that
    // follow.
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
        // Lines without '=' are skipped. The window name is the text before the first '='.
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string window = line.substr(0, equals);
        const HelpTarget target = LookUpHelp(K4200_HELP_INDEX, "K4200", window);
        // ASSERT: a window that does not resolve to a topic has no topic number to show.
        ASSERT_EQ(target.kind, HelpTarget::Kind::kTopic) << window;
        EXPECT_TRUE(viewer.ShowTopic(target.topic)) << window;
        EXPECT_FALSE(viewer.findChild<QTextBrowser*>("tbHelp")->toPlainText().isEmpty()) << window;
        ++windows;
    }
    // Guards against an empty or unreadable index, which would pass the loop vacuously.
    EXPECT_GT(windows, 0);
    // An unknown topic number reports failure.
    EXPECT_FALSE(viewer.ShowTopic(9999));
    viewer.ShowDefaultTopic();
    EXPECT_EQ(viewer.CurrentPage(), "index.html");
    viewer.close();
}

TEST_F(ShellDialogs, TheAboutBoxNamesTheVersion) {
    TdlgAbout about;
    EXPECT_EQ(about.windowTitle(), "关于K4200 IP超市营业系统");
    EXPECT_EQ(Control<QLabel>(about, "lblVersion")->text(), "版本03.00.08");
    // A non-null pixmap shows that the image was loaded.
    EXPECT_FALSE(Control<QLabel>(about, "imgXChinese")->pixmap().isNull());
}

}  // namespace
