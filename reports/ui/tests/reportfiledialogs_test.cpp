/*
 * Tests two report dialogs through their widgets, using a per-test database and settings store:
 * the saved-report viewer and the paper-size chooser. The viewer test first saves a real receipt
 * through the preview dialog. It then makes a truncated copy and a directory carrying the report
 * suffix, and drives the view dialog's show and print buttons. PreviewRecorder captures what would
 * be displayed, and messages_ collects each message box as a "kind:text" string. The paper-size
 * tests build a report folder holding an A5 template and check two outcomes: an accepted choice
 * brings that template into the folder and stores its code, and a refused profile changes nothing.
 */
#include "reports/creportpainter.h"
#include "reports/trptcharge.h"
#include "reports/ui/tdlgpapersize.h"
#include "reports/ui/tdlgreportview.h"
#include "reports/ui/tests/reportsuitest.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

using Strings = std::vector<std::string>;

namespace {

class ReportFileView : public ReportsUiTest {};

TEST_F(ReportFileView, PreviewsAndPrintsASavedReportAndRefusesWhatIsNone) {
    TRptCharge::Values v{"4", "50.00", "1.20", "0.00",  "1.20", "2024-05-01 10:00:00",
                         "",  "0.00",  "",     "48.80", {}};
    v.rows.push_back({"02087654321", "2024-05-01 09:12:03", "00:03:37", "1.2"});
    const ReportDocument document = TRptCharge::Build(v);
    const QString saved = QString::fromStdString(dir_ / "receipt.QRP");
    {
        // The preview is scoped so it is destroyed before the file is read back. Its title does
        // not carry over: the view later titles its preview with the file's name.
        TdlgReportPreview preview("收费凭据", {document.pageSize, CReportPainter::Record(document)});
        ASSERT_TRUE(preview.SaveTo(saved));
    }
    // The saved bytes are read back so that a copy missing its last 3 bytes can be written; the
    // view must report that copy as incomplete instead of previewing it.
    const QByteArray whole = [&] {
        QFile file(saved);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    testsupport::WriteFile(dir_ / "cut.QRP", whole.left(whole.size() - 3).toStdString());
    // A directory with the report suffix exists but cannot be read as a report. Only the prefix of
    // its error message is checked, because the cause text after it is not fixed here.
    std::filesystem::create_directories(dir_ / "folder.QRP");

    // Installed before any click, so no preview window ever opens. Its destructor puts back
    // whichever hook was there before.
    PreviewRecorder previews;
    TdlgReportView view;
    EXPECT_EQ(view.windowTitle(), "报表预览");
    auto* file = Control<QLineEdit>(view, "edtFile");
    EXPECT_EQ(file->text(), "*.QRP");
    auto* show = Control<QPushButton>(view, "bsSkinBtnReportResultView");
    auto* print = Control<QPushButton>(view, "bsSkinBtnReportResultPrint");
    // This first click comes while the field still holds the *.QRP pattern, which counts as no
    // file chosen and gives the first, informational message.
    QTest::mouseClick(show, Qt::LeftButton);
    file->setText(QString::fromStdString(dir_ / "none.QRP"));
    // The print button goes through the same checks as show, so a missing file is refused here
    // too.
    QTest::mouseClick(print, Qt::LeftButton);
    file->setText(QString::fromStdString(dir_ / "cut.QRP"));
    QTest::mouseClick(show, Qt::LeftButton);
    file->setText(QString::fromStdString(dir_ / "folder.QRP"));
    QTest::mouseClick(show, Qt::LeftButton);
    // Each of the four refusals gives exactly one message, and none of them reaches the preview
    // hook.
    ASSERT_EQ(messages_.shown.size(), 4u);
    EXPECT_EQ(messages_.shown[0], "info:请先选择报表文件!");
    EXPECT_EQ(messages_.shown[1], "error:文件不存在!");
    EXPECT_EQ(messages_.shown[2], "error:报表文件无法读取: 文件不完整");
    EXPECT_EQ(messages_.shown[3].rfind("error:报表文件无法读取: ", 0), 0u);
    EXPECT_TRUE(previews.shown.empty());

    // Spaces around the path are accepted, so the view must trim the name before opening the file.
    file->setText(" " + saved + " ");
    QTest::mouseClick(show, Qt::LeftButton);
    QTest::mouseClick(print, Qt::LeftButton);
    // Show and then print record one preview each, in click order: print is false for the first
    // and true for the second.
    ASSERT_EQ(previews.shown.size(), 2u);
    EXPECT_FALSE(previews.shown[0].print);
    EXPECT_TRUE(previews.shown[1].print);
    EXPECT_EQ(previews.shown[0].title, "receipt.QRP");
    EXPECT_EQ(previews.shown[0].content.pageSize, document.pageSize);
    EXPECT_EQ(previews.shown[0].content.pages.size(), 1u);
    EXPECT_EQ(messages_.shown.size(), 4u);
}

// Lays out report_/A5/Charge.qrp as the template that choosing A5 should bring into report_
// itself.
class PaperSizeDialog : public ReportsUiTest {
protected:
    void SetUp() override {
        ReportsUiTest::SetUp();
        std::filesystem::create_directories(report_ + "/A5");
        testsupport::WriteFile(report_ + "/A5/Charge.qrp", "A5 receipt");
    }
    // Built from dir_ when the fixture is constructed, before SetUp creates the folders under it.
    std::string report_ = dir_ / "report";
};

TEST_F(PaperSizeDialog, StartsWithoutAChoiceAndStoresTheOneMade) {
    // Without a stored PS001 value, the dialog opens with no paper type selected.
    ASSERT_TRUE(db_.Exec("delete from tbl_param_code where param_code='PS001'"));
    {
        TdlgPaperSize dialog(oper_, "RT001", QString::fromStdString(report_));
        EXPECT_EQ(dialog.windowTitle(), "打印设置");
        auto* types = Control<QComboBox>(dialog, "cbPageType");
        ASSERT_EQ(types->count(), 5);
        EXPECT_EQ(types->currentIndex(), -1);
        // OK with no choice only shows a message and leaves the dialog open for the choice made
        // below.
        dialog.bsSkinBtnOKClick();
        EXPECT_EQ(messages_.shown, Strings{"info:请先选择纸张大小!"});
        types->setCurrentText("A5纸");
        // Pressing Return in the combo box, rather than clicking OK, is enough to accept once a
        // type is chosen.
        QTest::keyClick(types, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // The dialog is gone at this point. The A5 template's text now sits directly in report_, and
    // PS001 holds the chosen type's code.
    EXPECT_EQ(testsupport::ReadFile(report_ + "/Charge.qrp"), "A5 receipt");
    EXPECT_EQ(db_.Scalar("select param_value from tbl_param_code where param_code='PS001'"), "PT002");
    // A new dialog preselects the stored type.
    TdlgPaperSize again(oper_, "RT001", QString::fromStdString(report_));
    EXPECT_EQ(Control<QComboBox>(again, "cbPageType")->currentText(), "A5纸");
}

// Under the RT002 profile, OK only shows the permission message: the dialog is not accepted and no
// template is copied.
TEST_F(PaperSizeDialog, TheCashierProfileMayNotChange) {
    TdlgPaperSize dialog(oper_, "RT002", QString::fromStdString(report_));
    Control<QComboBox>(dialog, "cbPageType")->setCurrentText("A5纸");
    QTest::mouseClick(Control<QPushButton>(dialog, "bsSkinBtnOK"), Qt::LeftButton);
    EXPECT_EQ(messages_.shown, Strings{"info:当前操作员没有修改纸张设置的权限!"});
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(testsupport::FileExists(report_ + "/Charge.qrp"));
}

}  // namespace
