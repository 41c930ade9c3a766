/*
 * Tests the settlement window and its ticket disposition dialog on a test database seeded with one
 * phone, two tickets, a discount and a service fee. Each test builds the window on the fixture's
 * CDBOper, recording port monitor and a module logged in as op, finds controls by object name and
 * drives them with QTest. The checks read the figures shown, the rows written to tbl_pay_record
 * and tbl_ticket, and the messages recorded. The printing test swaps the report preview for a
 * hook, replays the captured receipt page and prints it to a PDF.
 */
#include "cashier/ui/tfrmbilldeal.h"
#include "cashier/ui/tfrmchargemgr.h"

#include "cashier/tests/recordingportmonitor.h"
#include "common/cconfig.h"
#include "common/settings.h"
#include "reports/creportpainter.h"
#include "reports/tests/recordingdevice.h"
#include "reports/ui/tdlgreportpreview.h"
#include "store/cdboper.h"
#include "store/tdatamodulemgr.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/testsupport.h"

#include <QComboBox>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using storetest::Rows;
using storetest::TestDatabase;

namespace {

// Passed to CDBOper as its service starter; the test database answers, so any call fails the test,
// and 0 is returned to let it go on.
int NoServiceStart(std::string*) {
    ADD_FAILURE() << "the database service was started although the server answered";
    return 0;
}

// Only the operator id is set; it becomes the user_id of the pay record written below.
TDataModuleMgr LoggedIn(const std::string& operId) {
    TDataModuleMgr module;
    module.CurOperID = operId;
    return module;
}

// Records each question asked and answers yes, so a confirmation does not stop a test.
class Confirming : public MessageRecorder {
public:
    bool Confirm(const std::string& text) override {
        MessageRecorder::Confirm(text);
        return true;
    }
};

// Phone 7 on port 2 of box B1 with the design's two tickets (1.20 and 0.80 yuan), a discount of
// 90 % and a service fee of 0.50; nothing prepaid.
class ChargeWindow : public ::testing::Test {
protected:
    // Discount 90 takes 10 % off the call fee and SF001 50 is 0.50 yuan; ticket 2 has valid_flag
    // 0, so it is listed as invalid, yet its 0.80 still counts in the call fee.
    void SetUp() override {
        ASSERT_TRUE(db_.Exec(
            "insert into tbl_phone (phone_id,eia_name,port_no) values (7,'B1',2);"
            "insert into tbl_param_code (param_code,param_name,param_value) values ('DT001','折扣','90'),"
            "('SF001','手续费','50');"
            "insert into tbl_ticket (eia_name,port_no,csn,called,start_time,stime_span,total_fee,valid_flag) "
            "values ('B1',2,1,'010','2026-01-02 10:00:00','0:01:01',120,1),"
            "('B1',2,2,'011','2026-01-02 10:05:00','0:01:00',80,0)"));
    }

    // A missing control is recorded as a failure and nullptr is returned.
    template <class T>
    static T* Control(QWidget& window, const char* name) {
        T* control = window.findChild<T*>(name);
        EXPECT_NE(control, nullptr) << "no control " << name;
        return control;
    }
    // Figures are shown partly in line edits (edtCurrent, edtReturn) and partly in labels, so an
    // edit of that name is read first and a label otherwise.
    static QString Shown(QWidget& window, const char* name) {
        if (auto* edit = window.findChild<QLineEdit*>(name)) return edit->text();
        return Control<QLabel>(window, name)->text();
    }

    // Declared before oper_, which is built from its Param().
    TestDatabase db_;
    CDBOper oper_{db_.Param(), NoServiceStart};
    Confirming messages_;
    RecordingPortMonitor monitor_;
    TDataModuleMgr module_ = LoggedIn("op");
};

// Call fee 1.20 + 0.80 = 2.00, account discount 10 % of 2.00 = 0.20, total 2.00 − 0.20 + 0.50 =
// 2.30; with nothing prepaid the cash is filled in as 2.30, leaving 0.00 change.
TEST_F(ChargeWindow, TheWorkedExampleWithNothingPrepaidCompletesExactly) {
    TFrmChargeMgr window(oper_, &monitor_, module_, 7);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), "收费管理");
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(Control<QLineEdit>(window, "edtPortID")->isEnabled());
    EXPECT_EQ(Control<QTableWidget>(window, "sgTicket")->rowCount(), 2);
    EXPECT_EQ(Control<QTableWidget>(window, "sgTicket")->item(1, 0)->text(), "无效");
    EXPECT_EQ(Control<QTableWidget>(window, "sgTicket")->item(0, 4)->text(), "1.2");
    const std::pair<const char*, QString> figures[] = {
        {"lblCallFee", "2.00"}, {"lblAccDisctFee", "0.20"}, {"lblService", "0.50"}, {"lblTotal", "2.30"},
        {"lblPre", "0.00"},     {"edtCurrent", "2.30"},     {"edtReturn", "0.00"},  {"lblTimeLong", "3"}};
    for (const auto& [name, text] : figures) EXPECT_EQ(Shown(window, name), text) << name;

    auto* cash = Control<QLineEdit>(window, "edtCurrent");
    cash->setFocus();
    QTest::keyClick(cash, Qt::Key_X);  // swallowed
    QTest::keyClick(cash, Qt::Key_Return);
    EXPECT_EQ(cash->text(), "2.30");
    QTest::mouseClick(Control<QPushButton>(window, "btnComplete"), Qt::LeftButton);
    // The same figures in fen: 200, 20, 50 and 230, all paid in cash with no change.
    EXPECT_EQ(
        db_.Query("select total_fee,acc_derate_fee,service_fee,actual_fee,imprest_fee,cash_pay,refoundment,"
                  "oper_mode,user_id from tbl_pay_record"),
        (Rows{{"200", "20", "50", "230", "0", "230", "0", "CZ006", "op"}}));
    EXPECT_TRUE(window.Settled());
    // With every ticket paid the grid keeps one empty row, so the count is 1, not 0.
    EXPECT_EQ(Control<QTableWidget>(window, "sgTicket")->rowCount(), 1);
    EXPECT_FALSE(Control<QPushButton>(window, "btnComplete")->isEnabled());
    EXPECT_TRUE(messages_.shown.empty());
}

// One fen short: 2.29 against 2.30 would leave −0.01 change, so nothing is written.
TEST_F(ChargeWindow, TooLittleMoneyIsRefused) {
    TFrmChargeMgr window(oper_, &monitor_, module_, 7);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Control<QLineEdit>(window, "edtCurrent")->setText("2.29");
    QTest::mouseClick(Control<QPushButton>(window, "btnComplete"), Qt::LeftButton);
    EXPECT_EQ(messages_.shown, (std::vector<std::string>{"info:预存款和现金不够缴话费!"}));
    EXPECT_TRUE(db_.Query("select * from tbl_pay_record").empty());
}

// With phoneId −1 the phone field is open; Enter on 7 loads the shop's discount and service fee as
// a tile's window does, while 99 matches no phone, so the grid has no items and the figures fall
// to zero.
TEST_F(ChargeWindow, APhoneTypedLoadsTheShopsChargesAndAnUnknownOneClearsEverything) {
    TFrmChargeMgr window(oper_, &monitor_, module_, -1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* phone = Control<QLineEdit>(window, "edtPortID");
    ASSERT_TRUE(phone->isEnabled());
    phone->setText("7");
    QTest::keyClick(phone, Qt::Key_Return);
    EXPECT_EQ(Shown(window, "lblService"), "0.50");
    EXPECT_EQ(Shown(window, "lblTotal"), "2.30");
    EXPECT_TRUE(Control<QPushButton>(window, "btnComplete")->isEnabled());

    phone->setText("99");
    QTest::keyClick(phone, Qt::Key_Return);
    EXPECT_EQ(Control<QTableWidget>(window, "sgTicket")->item(0, 0), nullptr);
    EXPECT_EQ(Shown(window, "lblCallFee"), "0.00");
    EXPECT_FALSE(Control<QPushButton>(window, "btnComplete")->isEnabled());
}

// The dialog works on the window's own settlement at index 1, the invalid 0.80 ticket; it is shown
// rather than run with exec() so the test can drive it.
TEST_F(ChargeWindow, DispositionDialogGivesAnInvalidTicketANewFee) {
    TFrmChargeMgr window(oper_, &monitor_, module_, 7);
    TFrmBillDeal dialog(oper_, window.Core(), 1, "op");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* types = Control<QComboBox>(dialog, "cbDealType");
    ASSERT_EQ(types->count(), 3);
    EXPECT_FALSE(Control<QLineEdit>(dialog, "edtCharge")->isVisible());
    QTest::mouseClick(Control<QPushButton>(dialog, "bsSkinBtnOK"), Qt::LeftButton);
    EXPECT_EQ(messages_.shown, (std::vector<std::string>{"info:请选择处理方式!"}));
    types->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so the handler is called directly.
    dialog.cbDealTypeCloseUp();
    auto* fee = Control<QLineEdit>(dialog, "edtCharge");
    EXPECT_TRUE(fee->isVisible());
    EXPECT_EQ(fee->text(), "0.80");
    fee->setText("1.05");
    // Enter in the fee field presses OK, which applies the fee and accepts the dialog.
    QTest::keyClick(fee, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(db_.Query("select cast(total_fee as signed),valid_flag from tbl_ticket where csn=2"),
              (Rows{{"105", "1"}}));
    // 1.20 + 1.05 = 2.25, that is 225 fen.
    EXPECT_EQ(window.Core().Figs().callFee, Money::Fen(225));
}

}  // namespace

namespace {

// The receipt is made of what the window shows: printed from the preview to a PDF file it holds
// the figures and both tickets on one page.
TEST_F(ChargeWindow, PrintsTheReceiptOfTheSettlementShown) {
    // The printed receipt is kept in a folder of the test's own.
    testsupport::TempDir store;
    // The registry lives in the test's folder, where the main key is opened before the receipt
    // folder is set.
    setenv("K4200_REGISTRY", (store / "registry").c_str(), 1);
    {
        CConfig config;
        ASSERT_EQ(config.Open(HKEY_LOCAL_MACHINE, kK4200MainKey, 1), 1);
    }
    ASSERT_TRUE(settings::SetReceiptFolder(store / "receipts"));
    std::vector<CQrpFile::Content> shown;
    // The hook checks the title and keeps the content instead of showing a preview; the previous
    // hook is put back near the end.
    TdlgReportPreview::Hook previous =
        TdlgReportPreview::SetHook([&shown](bool, const QString& title, const CQrpFile::Content& content) {
            EXPECT_EQ(title, "收费凭据");
            shown.push_back(content);
        });
    TFrmChargeMgr window(oper_, &monitor_, module_, 7);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* print = Control<QPushButton>(window, "btnPrint");
    ASSERT_TRUE(print->isEnabled());
    QTest::mouseClick(print, Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0].pages.size(), 1u);

    // Replaying the page onto a device that records each drawn text shows what the receipt holds.
    RecordingDevice device(shown[0].pageSize.width(), shown[0].pageSize.height());
    QPainter painter(&device);
    painter.drawPicture(0, 0, shown[0].pages[0]);
    painter.end();
    std::vector<QString> texts;
    for (const RecordingDevice::Text& text : device.texts) texts.push_back(text.text);
    for (const char* expected :
         {"收费凭据", "7", "2.00", "0.20", "2.30", "0.50", "010", "011", "0:01:01", "1.2", "0.8"}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), QString(expected)), texts.end()) << expected;
    }

    testsupport::TempDir dir;
    const QString file = QString::fromStdString(dir / "receipt.pdf");
    {
        QPdfWriter pdf(file);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        ASSERT_TRUE(CReportPainter::Print(pdf, shown[0].pages, shown[0].pageSize));
    }
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Counts page objects; [^s] keeps /Pages, the page tree, from being counted.
    EXPECT_EQ(QString::fromLatin1(written.readAll()).count(QRegularExpression("/Type\\s*/Page[^s]")), 1);

    // Once the tickets are paid, 打印清单 prints the kept receipt again.
    Control<QPushButton>(window, "btnComplete")->click();
    // With no ticket left the button stays on because this phone's receipt was kept when it was
    // printed.
    ASSERT_TRUE(print->isEnabled());
    TdlgReportPreview::SetHook(
        [&shown](bool, const QString&, const CQrpFile::Content& content) { shown.push_back(content); });
    QTest::mouseClick(print, Qt::LeftButton);
    TdlgReportPreview::SetHook(std::move(previous));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].pageSize, shown[0].pageSize);
    unsetenv("K4200_REGISTRY");
}

}  // namespace
