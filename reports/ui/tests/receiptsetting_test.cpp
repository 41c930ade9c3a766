/*
 * Dialog tests for the receipt printer setting and for reprinting archived receipts. Each test
 * starts from the shared UI fixture with the stored paper setting removed. The first test drives
 * the paper size dialog through a refused and then an accepted raw-port choice, and reopens it.
 * The second keeps two receipts and reprints one from the ticket history, with previews captured
 * by a recorder instead of shown.
 */
#include "common/cconfig.h"
#include "common/settings.h"
#include "reports/creceiptarchive.h"
#include "reports/ui/tdlgpapersize.h"
#include "reports/ui/tests/reportsuitest.h"
#include "reports/ui/tfrmhisticket.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using Strings = std::vector<std::string>;

namespace {

class ReceiptSetting : public ReportsUiTest {
protected:
    void SetUp() override {
        ReportsUiTest::SetUp();
        CConfig config;
        // Both steps are asserted, so no test runs against an unopened key or a leftover paper
        // setting.
        ASSERT_EQ(config.Open(HKEY_LOCAL_MACHINE, kK4200MainKey, 1), 1);
        ASSERT_TRUE(db_.Exec("delete from tbl_param_code where param_code='PS001'"));
    }
    QString report_ = QString::fromStdString(dir_ / "report");
};

// 打印设置 chooses the roll and a receipt printer's raw port; a raw port without a valid port
// is refused and nothing is stored; the dialog shows the choice again and goes back to the queue.
TEST_F(ReceiptSetting, ChoosesARollAndAReceiptPrinter) {
    {
        // This block ends the first dialog before the stored choice is read back and shown by a
        // second one.
        TdlgPaperSize dialog(oper_, "RT001", report_);
        auto* queue = Control<QRadioButton>(dialog, "rbPrintQueue");
        auto* raw = Control<QRadioButton>(dialog, "rbRawPort");
        auto* host = Control<QLineEdit>(dialog, "edtPrinterHost");
        auto* port = Control<QLineEdit>(dialog, "edtPrinterPort");
        EXPECT_TRUE(queue->isChecked());
        EXPECT_FALSE(host->isEnabled());
        EXPECT_EQ(port->text(), "9100");
        Control<QComboBox>(dialog, "cbPageType")->setCurrentText("58mm卷纸");
        raw->setChecked(true);
        EXPECT_TRUE(host->isEnabled());
        QTest::keyClicks(host, "192.168.1.50");
        // An empty port makes OK refuse with a message and store nothing, not even the roll chosen
        // above.
        port->clear();
        QTest::mouseClick(Control<QPushButton>(dialog, "bsSkinBtnOK"), Qt::LeftButton);
        EXPECT_EQ(messages_.shown, Strings{"info:请输入收据打印机的地址和端口!"});
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(db_.Scalar("select count(*) from tbl_param_code where param_code='PS001'"), "0");
        QTest::keyClicks(port, "9101");
        QTest::mouseClick(Control<QPushButton>(dialog, "bsSkinBtnOK"), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(settings::ReceiptPrinter(), "192.168.1.50:9101");
    EXPECT_EQ(db_.Scalar("select param_value from tbl_param_code where param_code='PS001'"), "PT004");
    TdlgPaperSize again(oper_, "RT001", report_);
    EXPECT_TRUE(Control<QRadioButton>(again, "rbRawPort")->isChecked());
    EXPECT_EQ(Control<QLineEdit>(again, "edtPrinterHost")->text(), "192.168.1.50");
    EXPECT_EQ(Control<QLineEdit>(again, "edtPrinterPort")->text(), "9101");
    // Going back to the print queue clears the stored raw-port printer to empty text.
    Control<QRadioButton>(again, "rbPrintQueue")->setChecked(true);
    QTest::mouseClick(Control<QPushButton>(again, "bsSkinBtnOK"), Qt::LeftButton);
    EXPECT_EQ(again.result(), QDialog::Accepted);
    EXPECT_EQ(settings::ReceiptPrinter(), "");
}

// The history's 重印收据 lists the receipts kept in its period for its phone and prints the one
// chosen again, on the roll chosen now, through the print queue.
TEST_F(ReceiptSetting, TheHistoryReprintsAKeptReceipt) {
    const QString folder = QString::fromStdString(dir_ / "receipts");
    ASSERT_TRUE(settings::SetReceiptFolder(folder.toStdString()));
    ASSERT_TRUE(db_.Exec("insert tbl_param_code values('PS001','当前纸张设置','PT005')"));
    TRptCharge::Values values{"12",
                              "0.00",
                              "1.20",
                              "0.00",
                              "1.20",
                              "2026-05-01 10:00:00",
                              "2.00",
                              "0.00",
                              "0.00",
                              "0.80",
                              {{"02087654321", "2026-05-01 09:12:03", "0:03:37", "1.2"}}};
    const CReceiptArchive archive(folder);
    const QDateTime today(QDate::currentDate(), QTime(9, 30));
    ASSERT_TRUE(archive.Keep(values, TRptCharge::Build(values), today, nullptr));
    TRptCharge::Values other = values;
    // The second receipt differs only in its phone, so the phone filter alone decides what is
    // listed.
    other.phoneId = "13";
    ASSERT_TRUE(archive.Keep(other, TRptCharge::Build(other), today, nullptr));

    PreviewRecorder previews;
    TFrmHisTicket window(oper_);
    window.SetPhoneFilter(true, "12");
    window.show();
    int listed = -1;
    // The reprint button opens the archive dialog modally and blocks. This zero-delay timer runs
    // once that dialog's event loop is going, inspects it, reprints and closes it.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "收据存档");
        listed = Control<QListWidget>(*dialog, "lstReceipts")->count();
        QTest::mouseClick(Control<QPushButton>(*dialog, "btnReprint"), Qt::LeftButton);
        dialog->reject();
    });
    QTest::mouseClick(Control<QPushButton>(window, "btnReprint"), Qt::LeftButton);
    // Of the two receipts kept, only phone 12's is listed.
    EXPECT_EQ(listed, 1);
    ASSERT_EQ(previews.shown.size(), 1u);
    EXPECT_EQ(previews.shown[0].title, "收费凭据");
    // The reprint is laid out ReceiptRoll::Px(80) wide, taken from the setting stored at the top
    // of this test.
    EXPECT_EQ(previews.shown[0].content.pageSize.width(), ReceiptRoll::Px(80));
    EXPECT_TRUE(messages_.shown.empty());
}

}  // namespace
