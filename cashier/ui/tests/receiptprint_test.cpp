#include "cashier/ui/tfrmchargemgr.h"

#include "cashier/tests/recordingportmonitor.h"
#include "common/cconfig.h"
#include "common/settings.h"
#include "reports/cescposencoder.h"
#include "reports/tests/testreceiptprinter.h"
#include "reports/ui/creceiptprint.h"
#include "store/cdboper.h"
#include "store/tdatamodulemgr.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/testsupport.h"

#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

using storetest::TestDatabase;
using testprinter::Printer;

namespace {

int NoServiceStart(std::string*) {
    return 0;
}

// Phone 7 with two unpaid tickets (1.20 and 0.80 yuan) and the 58 mm roll chosen; receipts are
// kept in the test's folder and go to the printer each test names.
class ReceiptPrint : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("K4200_REGISTRY", (dir_ / "registry").c_str(), 1);
        CConfig config;
        ASSERT_EQ(config.Open(HKEY_LOCAL_MACHINE, kK4200MainKey, 1), 1);
        ASSERT_TRUE(settings::SetReceiptFolder(folder_.toStdString()));
        ASSERT_TRUE(db_.Exec(
            "insert into tbl_phone (phone_id,eia_name,port_no) values (7,'B1',2);"
            "insert into tbl_param_code (param_code,param_name,param_value) values "
            "('PS001','当前纸张设置','PT004');"
            "insert into tbl_ticket (eia_name,port_no,csn,called,start_time,stime_span,total_fee,valid_flag) "
            "values ('B1',2,1,'010','2026-01-02 10:00:00','0:01:01',120,1),"
            "('B1',2,2,'011','2026-01-02 10:05:00','0:01:00',80,1)"));
    }
    void TearDown() override {
        // No job outlives its test.
        QTRY_COMPARE_WITH_TIMEOUT(CReceiptPrint::Pending(), 0, 15000);
        unsetenv("K4200_REGISTRY");
    }

    template <class T>
    static T* Control(QWidget& window, const char* name) {
        T* control = window.findChild<T*>(name);
        EXPECT_NE(control, nullptr) << "no control " << name;
        return control;
    }
    // The window as the phone's tile opens it.
    std::unique_ptr<TFrmChargeMgr> Open() {
        auto window = std::make_unique<TFrmChargeMgr>(oper_, &monitor_, module_, 7);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }
    QStringList Kept() const {
        return QDir(folder_ + "/" + QDate::currentDate().toString("yyyyMMdd"))
            .entryList({"*.pdf"}, QDir::Files);
    }

    testsupport::TempDir dir_;
    QString folder_ = QString::fromStdString(dir_ / "receipts");
    TestDatabase db_;
    CDBOper oper_{db_.Param(), NoServiceStart};
    YesRecorder messages_;
    RecordingPortMonitor monitor_;
    TDataModuleMgr module_ = [] {
        TDataModuleMgr module;
        module.CurOperID = "op";
        return module;
    }();
};

// 打印清单 sends the receipt to the printer's raw port: it decodes the title in bold, the figures
// and tickets in GB18030 within the 58 mm roll's 32 columns, and the cut; the receipt is kept as a
// PDF. Once paid, 打印清单 prints that receipt again.
TEST_F(ReceiptPrint, ARawPortPrinterGetsTheReceiptAndItCanBePrintedAgain) {
    Printer printer(Printer::Kind::kPrinter);
    ASSERT_TRUE(printer.Ok());
    ASSERT_TRUE(settings::SetReceiptPrinter(printer.Address().toStdString()));
    auto window = Open();
    auto* print = Control<QPushButton>(*window, "btnPrint");
    QTest::mouseClick(print, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(printer.Jobs().size(), 1u, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(CReceiptPrint::Pending(), 0, 10000);
    EXPECT_TRUE(messages_.shown.empty());
    EXPECT_EQ(Kept().size(), 1);

    const testprinter::Printed printed = testprinter::Decode(printer.Jobs()[0]);
    EXPECT_TRUE(printed.error.isEmpty()) << printed.error.toStdString();
    EXPECT_TRUE(printed.initialised && printed.chineseMode && printed.cut);
    ASSERT_FALSE(printed.lines.empty());
    EXPECT_EQ(printed.lines[0].text, "收费凭据");
    EXPECT_TRUE(printed.lines[0].bold);
    QStringList texts;
    for (const auto& line : printed.lines) {
        EXPECT_LE(CEscPosEncoder::Columns(line.text), 32) << line.text.toStdString();
        texts << line.text.simplified();
    }
    for (const char* expected : {"话机编号： 7", "总话费(元)： 2.00", "应收款(元)： 2.00", "010 1.2",
                                 "2026-01-02 10:05:00 0:01:00"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                 << texts.join("\n").toStdString();
    }

    QTest::mouseClick(Control<QPushButton>(*window, "btnComplete"), Qt::LeftButton);
    ASSERT_TRUE(window->Settled());
    ASSERT_TRUE(print->isEnabled());
    QTest::mouseClick(print, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(printer.Jobs().size(), 2u, 10000);
    EXPECT_EQ(printer.Jobs()[1], printer.Jobs()[0]);
    EXPECT_EQ(Kept().size(), 1);
}

// A printer that is never heard and one that refuses the connection: 打印清单 returns at once with
// the job under way and the window goes on (the cash is typed and the settlement completed); then
// the cashier is told the receipt was not printed, and the settlement stands.
TEST_F(ReceiptPrint, ASilentOrRefusingPrinterIsReportedAndTheSettlementStands) {
    struct Case {
        Printer::Kind kind;
        const char* words;
    } const cases[] = {{Printer::Kind::kSilent, "没有应答"}, {Printer::Kind::kNobody, "失败"}};
    int round = 0;
    for (const Case& c : cases) {
        ++round;
        Printer printer(c.kind);
        ASSERT_TRUE(printer.Ok());
        ASSERT_TRUE(settings::SetReceiptPrinter(printer.Address().toStdString()));
        if (round > 1) {
            ASSERT_TRUE(
                db_.Exec("insert into tbl_ticket (eia_name,port_no,csn,called,start_time,stime_span,"
                         "total_fee,valid_flag) values ('B1',2,11,'010','2026-01-03 10:00:00','0:01:01',"
                         "120,1),('B1',2,12,'011','2026-01-03 10:05:00','0:01:00',80,1)"));
        }
        messages_.shown.clear();
        auto window = Open();
        QTest::mouseClick(Control<QPushButton>(*window, "btnPrint"), Qt::LeftButton);
        // A click that waited for the printer would come back with the job over.
        EXPECT_EQ(CReceiptPrint::Pending(), 1);
        auto* cash = Control<QLineEdit>(*window, "edtCurrent");
        cash->selectAll();
        QTest::keyClicks(cash, "5");
        EXPECT_EQ(cash->text(), "5");
        QTest::mouseClick(Control<QPushButton>(*window, "btnComplete"), Qt::LeftButton);
        EXPECT_TRUE(window->Settled());
        QTRY_VERIFY_WITH_TIMEOUT(!messages_.shown.empty(), 15000);
        ASSERT_EQ(messages_.shown.size(), 1u);
        const std::string& error = messages_.shown.back();
        EXPECT_EQ(error.rfind("error:收据没有打印", 0), 0u) << error;
        EXPECT_NE(error.find(c.words), std::string::npos) << error;
        EXPECT_NE(error.find(printer.Address().toStdString()), std::string::npos) << error;
        EXPECT_EQ(db_.Scalar("select count(*) from tbl_pay_record"), std::to_string(round));
        EXPECT_EQ(db_.Scalar("select count(*) from tbl_pay_record where cash_pay=500"),
                  std::to_string(round));
        EXPECT_EQ(db_.Scalar("select count(*) from tbl_ticket"), "0");
        EXPECT_TRUE(window->isVisible());
    }
    EXPECT_EQ(Kept().size(), 2);
}

}  // namespace
