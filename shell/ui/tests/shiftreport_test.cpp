/*
 * Checks that a handover saves and shows the leaving operator's shift report and then goes on, and
 * that a report that cannot be made stops no handover. OnReport arms a WhenModal that records the
 * report window's class and, for a TdlgShiftReport, its pages. It then arms the handler for the
 * handover window before closing the report. Saved lists the shift folder's reports, and SamePages
 * compares recorded pages byte by byte with a saved file or with a report made again.
 */
#include "shell/ui/tests/shelltestsupport.h"

#include "reports/cqrpfile.h"
#include "reports/ui/tdlgshiftreport.h"

#include <QAction>
#include <QDir>
#include <QLabel>

using Strings = std::vector<std::string>;

namespace {

class ShiftReport : public ShellTest {
protected:
    QStringList Saved() {
        // Sorted by name, so two reports of one operator, whose names differ only in their time
        // stamp, come in time order.
        return QDir(QString::fromStdString(dir_ / "shift")).entryList({"*.QRP"}, QDir::Files, QDir::Name);
    }
    // The next report shown: its class and pages; then act runs on the window after it, if any.
    void OnReport(std::function<void(QWidget*)> act = nullptr) {
        WhenModal([this, act](QWidget* report) {
            shownClass_ = report->metaObject()->className();
            auto* preview = qobject_cast<TdlgShiftReport*>(report);
            shownPages_ = preview != nullptr ? preview->Content().pages : std::vector<QPicture>();
            // Armed before close, because closing the report leads straight to the next window.
            if (act) WhenModal(act);
            report->close();
        });
    }

    QString shownClass_;
    std::vector<QPicture> shownPages_;
};

bool SamePages(const std::vector<QPicture>& a, const std::vector<QPicture>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t n = 0; n < a.size(); ++n) {
        // Pictures count as equal only if their recorded data is identical.
        if (QByteArray(a[n].data(), a[n].size()) != QByteArray(b[n].data(), b[n].size())) return false;
    }
    return true;
}

TEST_F(ShiftReport, AtHandoverTheLeavingOperatorsShiftIsSavedAndShownThenTheHandoverGoesOn) {
    LogIn("ipdb", "ipdb-pw");
    const std::string since = DataModuleMgr().CurOperSince;
    // 19 characters is the length of a "yyyy-MM-dd hh:mm:ss" time.
    ASSERT_EQ(since.size(), 19u) << "the login began the shift";
    ASSERT_TRUE(db_.Exec("insert tbl_sys_log(date_time,user_id,oper_type,memo) values ('" + since +
                         "','ipdb','CZ001','增加预存款5元.流水帐号为:x'),('" + since +
                         "','cash','CZ001','增加预存款7元.流水帐号为:y')"));
    YesRecorder messages;

    // Dismissed, and then nobody takes over: the same operator goes on with the same shift.
    OnReport([](QWidget* handover) {
        QTest::mouseClick(Control<QPushButton>(*handover, "bsSkinBtnCancel"), Qt::LeftButton);
    });
    window_->Action("mnuHaveover")->trigger();
    EXPECT_EQ(shownClass_, "TdlgShiftReport");
    EXPECT_EQ(DataModuleMgr().CurOperID, "ipdb");
    EXPECT_EQ(DataModuleMgr().CurOperSince, since);
    ASSERT_EQ(Saved().size(), 1);

    // Dismissed, and the cashier takes over.
    QTest::qWait(1100);
    OnReport([](QWidget* handover) { TypeLogin(handover, "cash", "cash-pw"); });
    window_->Action("mnuHaveover")->trigger();
    EXPECT_EQ(DataModuleMgr().CurOperID, "cash");
    EXPECT_GT(DataModuleMgr().CurOperSince, since) << "the cashier's shift begins at the handover";
    EXPECT_TRUE(window_->findChild<QLabel*>("pnlUser")->text().endsWith("cash"));
    // YesRecorder answers yes to both confirmations, one per handover.
    EXPECT_EQ(messages.shown, (Strings{"confirm:确定交班", "confirm:确定交班"}));

    // Each handover kept the report it showed: ipdb's shift from his login to the handover.
    const QStringList saved = Saved();
    ASSERT_EQ(saved.size(), 2);
    ASSERT_TRUE(saved[1].startsWith("交班报表-ipdb-"));
    CQrpFile::Content file;
    QString error;
    ASSERT_TRUE(CQrpFile::Read(QDir(QString::fromStdString(dir_ / "shift")).filePath(saved[1]), file, &error))
        << error.toStdString();
    EXPECT_TRUE(SamePages(file.pages, shownPages_)) << "what was saved is what was shown";
    // For a name "交班报表-ipdb-A-B.QRP", section('-', 2) gives "A-B.QRP" and section('.', 0, 0) gives
    // "A-B", read as yyyyMMdd-hhmmss.
    const QDateTime until =
        QDateTime::fromString(saved[1].section('-', 2).section('.', 0, 0), "yyyyMMdd-hhmmss");
    ASSERT_TRUE(until.isValid());
    CQrpFile::Content expected;
    // Made again for ipdb from the login to the time in the file name, the report must match the
    // saved one.
    ASSERT_TRUE(TdlgShiftReport::Make(window_->Db(), "ipdb", since, until, expected));
    EXPECT_TRUE(SamePages(file.pages, expected.pages));

    // The cashier's own shift so far, from the menu: shown, not saved.
    shownClass_.clear();
    OnReport();
    window_->Action("mnuShiftReport")->trigger();
    EXPECT_EQ(shownClass_, "TdlgShiftReport");
    EXPECT_EQ(Saved().size(), 2);
    const QDateTime now = QDateTime::currentDateTime();
    bool cashiers = false;
    // The report shown ends at some second just before now, so now, now-1 s and now-2 s are each
    // tried.
    for (int back = 0; back <= 2 && !cashiers; ++back) {
        CQrpFile::Content content;
        ASSERT_TRUE(TdlgShiftReport::Make(window_->Db(), "cash", DataModuleMgr().CurOperSince,
                                          now.addSecs(-back), content));
        cashiers = SamePages(shownPages_, content.pages);
    }
    EXPECT_TRUE(cashiers) << "the report shows the cashier's shift since the handover";
}

TEST_F(ShiftReport, AReportThatCannotBeMadeStopsNoHandover) {
    LogIn("ipdb", "ipdb-pw");
    // Without tbl_sys_log the report cannot be made.
    ASSERT_TRUE(db_.Exec("drop table tbl_sys_log"));
    YesRecorder messages;
    // No report window opens, so the first modal window is the handover itself.
    WhenModal([](QWidget* handover) { TypeLogin(handover, "cash", "cash-pw"); });
    window_->Action("mnuHaveover")->trigger();
    EXPECT_EQ(DataModuleMgr().CurOperID, "cash");
    EXPECT_EQ(messages.shown, (Strings{"confirm:确定交班", "error:获取交班数据失败!"}));
    EXPECT_TRUE(Saved().isEmpty());
}

}  // namespace
