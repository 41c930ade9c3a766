#pragma once

#include "common/cconfig.h"
#include "common/operatorpassword.h"
#include "monitor/ui/tests/fakeportmonitor.h"
#include "shell/ui/tfrmmain.h"
#include "store/cdboper.h"
#include "store/tdatamodulemgr.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/testsupport.h"
#include "testsupport/ui/findcontrol.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

// Runs act on the next modal window that opens, from inside its own event loop.
inline void WhenModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

// Waits, running the event loop, until done or 10 s passed.
inline bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 10000) QTest::qWait(10);
    return done();
}

// Types an operator and password into the login or handover window and confirms.
inline void TypeLogin(QWidget* window, const std::string& id, const std::string& password) {
    Control<QLineEdit>(*window, "edtOperID")->setText(QString::fromStdString(id));
    Control<QLineEdit>(*window, "edtPwd")->setText(QString::fromStdString(password));
    QTest::mouseClick(Control<QPushButton>(*window, "bsSkinBtnOK"), Qt::LeftButton);
}

// At a handover the shift report comes first: dismisses it, then runs act on the handover window.
inline void DismissShiftReportThen(std::function<void(QWidget*)> act) {
    WhenModal([act](QWidget* report) {
        EXPECT_EQ(report->objectName(), "dlgShiftReport");
        WhenModal(act);
        report->close();
    });
}

// A shop of two operators and three booth phones in a test database, a settings store of the
// test's own, and the main window over them with a port monitor core that records.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("K4200_REGISTRY", (dir_ / "registry").c_str(), 1);
        CConfig main;
        ASSERT_EQ(main.Open(HKEY_LOCAL_MACHINE, kK4200MainKey, 1), 1);
        main.Close();
        CConfig dbKey;
        ASSERT_EQ(dbKey.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 1), 1);
        ASSERT_EQ(dbKey.WriteString("DBLoginOn", "1"), 1);
        dbKey.Close();
        DataModuleMgr().ClearOperator();
        DataModuleMgr().CurOperRight.clear();
        for (const char* sql : {
                 "insert tbl_eia_info(eia_name,comm_no,port_num) values('BOX-A',1,8)",
                 "insert tbl_phone(phone_id,eia_name,port_no,phone_num) values(1,'BOX-A',0,'8001'),"
                 "(2,'BOX-A',1,'8002'),(3,'BOX-A',2,'8003')",
                 "insert tbl_ticket(eia_name,port_no,csn,called,valid_flag,start_time,end_time,time_span,"
                 "stime_span,counter,total_fee,pay_flag,rate) values"
                 "('BOX-A',0,11,'01088886666',6,'2026-12-01 09:00:00','2026-12-01 09:02:00',120,'00:02:00',2,"
                 "230,'0',115),"
                 "('BOX-A',1,12,'02066668888',6,'2026-12-01 09:10:00','2026-12-01 09:11:00',60,'00:01:00',1,"
                 "50,'0',50)"})
            ASSERT_TRUE(db_.Exec(sql)) << sql;
        AddOperator("ipdb", "ipdb-pw", "RT001");
        AddOperator("cash", "cash-pw", "RT002");
    }

    void TearDown() override {
        window_.reset();
        DataModuleMgr().ClearOperator();
        DataModuleMgr().CurOperRight.clear();
    }

    void AddOperator(const std::string& id, const std::string& password, const std::string& right) {
        ASSERT_TRUE(db_.Exec("insert tbl_sys_user(user_id,passwd,user_autho) values('" + id + "','" +
                             HashOperatorPassword(password) + "','" + right + "')"));
    }

    TFrmMain::Services Services() {
        TFrmMain::Services services;
        const database_param param = db_.Param();
        services.makeDb = [param] {
            return std::make_unique<CDBOper>(param, [](std::string*) { return 0; });
        };
        services.makeMonitor = [this](CMonitorView& view) -> std::unique_ptr<IPortMonitor> {
            if (makeMonitor_) return makeMonitor_(view);
            auto monitor = std::make_unique<FakePortMonitor>(view);
            monitor->phones = {{1, "BOX-A", 0, "8001"}, {2, "BOX-A", 1, "8002"}, {3, "BOX-A", 2, "8003"}};
            monitor->unchosenAddresses = unchosenAddresses_;
            monitor_ = monitor.get();
            return monitor;
        };
        services.pictureFolder = K4200_TEST_PICTURES;
        services.shiftReportFolder = dir_ / "shift";
        services.reportFolder = reportFolder_;
        services.startConfigTool = [this] {
            ++configToolStarts_;
            return true;
        };
        return services;
    }

    // Shows the main window and logs in through the login window.
    void LogIn(const std::string& id, const std::string& password) {
        window_ = std::make_unique<TFrmMain>(Services());
        WhenModal([id, password](QWidget* login) { TypeLogin(login, id, password); });
        window_->show();
        ASSERT_TRUE(WaitFor([this] { return window_->PortMgr() != nullptr; })) << "no login";
        ASSERT_EQ(DataModuleMgr().CurOperID, id);
        // Shortcuts reach the active window only.
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }

    std::string DbLoginOn() {
        CConfig dbKey;
        EXPECT_EQ(dbKey.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 0), 1);
        return dbKey.ReadString("DBLoginOn", "<none>");
    }

    testsupport::TempDir dir_;
    storetest::TestDatabase db_;
    std::unique_ptr<TFrmMain> window_;
    FakePortMonitor* monitor_ = nullptr;
    // Set before LogIn: the report folder of the paper size window.
    std::string reportFolder_;
    // Set before LogIn: the port monitor core the main window gets instead of the recording one.
    std::function<std::unique_ptr<IPortMonitor>(CMonitorView&)> makeMonitor_;
    int configToolStarts_ = 0;
    // Addresses the link would find with none chosen for it.
    std::size_t unchosenAddresses_ = 0;
};

