// k4200-screens: pictures of the booth monitoring and cashier windows with demonstration data.
//   k4200-screens --socket PATH --user NAME [--database NAME] --pictures FOLDER OUTPUT_FOLDER
// The database (normally a scratch server that scripts/screens starts) gets demonstration boxes,
// phones, tickets and balances; every window is rendered offscreen into OUTPUT_FOLDER as
// <class>.png, the tile in each of its states as TFrmPort-<state>.png.
#include "cashier/ui/tdlgdiscount.h"
#include "cashier/ui/tdlgservicefee.h"
#include "cashier/ui/tfrmbilldeal.h"
#include "cashier/ui/tfrmchargemgr.h"
#include "cashier/ui/tfrmprechargemgr.h"
#include "monitor/ui/tfrmport.h"
#include "monitor/ui/tfrmportmgr.h"
#include "store/cdboper.h"
#include "tools/k4200-pictures/statepictures.h"
#include "tools/k4200-screens/demoportmonitor.h"
#include "tools/k4200-screens/setupscreens.h"

// The main window and its dialogs.
#include "common/operatorpassword.h"
#include "deskset/ui/tdlgownerlogin.h"
#include "deskset/ui/trgconfig.h"
#include "shell/ui/tdlgabout.h"
#include "shell/ui/tdlgconfig.h"
#include "shell/ui/tdlgpricequote.h"
#include "shell/ui/tfrm_settrace.h"
#include "shell/ui/tfrmmain.h"
#include "shell/ui/thelpviewer.h"

// Administration windows.
#include "admin/ui/tdlgchangepwd.h"
#include "admin/ui/tdlglogmgr.h"
#include "admin/ui/tdlgoperatormgr.h"
#include "admin/ui/tdlgsyslock.h"
#include "admin/ui/tfrmhandover.h"
#include "admin/ui/tfrmlogin.h"
#include "store/tdatamodulemgr.h"

// Maintenance dialogs.
#include "maint/tdatabackupthread.h"
#include "maint/ui/tdlgrestoredb.h"
#include "maint/ui/tdlgsendmail.h"
// Report windows.
#include "common/cconfig.h"
#include "common/settings.h"
#include "reports/creportpainter.h"
#include "reports/ui/tdlgoutput.h"
#include "reports/ui/tdlgpapersize.h"
#include "reports/ui/tdlgreceiptarchive.h"
#include "reports/ui/tdlgreportpreview.h"
#include "reports/ui/tdlgreportview.h"
#include "reports/ui/tdlgshiftreport.h"
#include "reports/ui/tdlgstat.h"
#include "reports/ui/tfrmhisticket.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string socket;
    std::string user;
    std::string database = "ipdb";
    std::string pictures;
    std::string help;
    std::string output;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& field) {
            if (i + 1 >= argc) return false;
            field = argv[++i];
            return true;
        };
        if (arg == "--socket") {
            if (!value(options.socket)) return false;
        } else if (arg == "--user") {
            if (!value(options.user)) return false;
        } else if (arg == "--database") {
            if (!value(options.database)) return false;
        } else if (arg == "--pictures") {
            if (!value(options.pictures)) return false;
        } else if (arg == "--help-file") {
            if (!value(options.help)) return false;
        } else if (options.output.empty() && arg.rfind("--", 0) != 0) {
            options.output = arg;
        } else {
            return false;
        }
    }
    return !options.socket.empty() && !options.user.empty() && !options.pictures.empty() &&
           !options.output.empty();
}

// Two boxes; booth 1 idle, 2 off hook, 3 in a call, 4 with unpaid tickets, 5 locked, 6 on a box
// that went offline, 7 with a telephone not hung up, 8 selected by the cashier.
constexpr const char* kDemoData[] = {
    "delete from tbl_ticket",
    "delete from tbl_pay_record",
    "delete from tbl_phone",
    "delete from tbl_eia_info",
    "insert into tbl_eia_info (eia_name,comm_no,port_num) values ('EIA-0001',0,16),('EIA-0002',0,16)",
    "insert into tbl_phone (phone_id,eia_name,port_no,phone_num) values "
    "(1,'EIA-0001',0,'8001'),(2,'EIA-0001',1,'8002'),(3,'EIA-0001',2,'8003'),(4,'EIA-0001',3,'8004'),"
    "(5,'EIA-0001',4,'8005'),(6,'EIA-0002',0,'8006'),(7,'EIA-0001',5,'8007'),(8,'EIA-0001',6,'8008')",
    "insert into tbl_ticket (eia_name,port_no,csn,called,valid_flag,start_time,end_time,time_span,stime_span,"
    "counter,total_fee,pay_flag,rate) values "
    "('EIA-0001',3,101,'02087654321',6,'2024-05-01 09:12:03','2024-05-01 "
    "09:15:40',217,'00:03:37',4,240,'0',60),"
    "('EIA-0001',3,102,'13800138000',6,'2024-05-01 09:20:11','2024-05-01 "
    "09:21:02',51,'00:00:51',1,30,'0',30),"
    "('EIA-0001',3,103,'075512345678',6,'2024-05-01 09:30:00','2024-05-01 "
    "09:41:00',660,'00:11:00',11,1650,'0',"
    "150)",
    "insert into tbl_pay_record (user_csn,user_id,phone_id,imprest_fee,oper_mode,oper_date) values "
    "('D0001','ipdb',3,5000,'CZ001','2024-05-01 08:00:00'),('D0002','ipdb',5,2000,'CZ001','2024-05-01 "
    "08:05:00')",
    // A discount of 10 % and a service fee of 0.50 yuan.
    "delete from tbl_param_code where param_code in ('DT001','SF001')",
    "insert into tbl_param_code (param_code,param_name,param_value) values "
    "('DT001','优惠折扣!','90'),('SF001','通话手续费','50')",
};

PortState State(int hook, bool locked) {
    static const char* const kHooks[] = {"OFFHOOK", "ONHOOK", "FAULT", "UNINSTALL"};
    static const char* const kTexts[] = {"摘机", "挂机", "话机未挂好!", "未安装"};
    PortState state;
    state.state = hook;
    state.lock = locked ? '2' : '1';
    state.picture = std::string(locked ? "PORTLOCK_" : "PORTUNLOCK_") + kHooks[hook - 1] + ".bmp";
    state.stateText = kTexts[hook - 1];
    state.lockText = locked ? "闭锁" : "开锁";
    return state;
}

PortState Offline() {
    return {4, '1', "PORTUNLOCK_UNINSTALL.bmp", "?", "?", false};
}

bool Save(QWidget& widget, const QString& folder, const QString& name) {
    const QString file = QDir(folder).filePath(name + ".png");
    if (!widget.grab().save(file, "PNG")) {
        std::fprintf(stderr, "k4200-screens: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

// A dialog as the cashier sees it, shown and pictured; it is hidden again afterwards.
bool SaveDialog(QDialog& dialog, const QString& folder, const QString& name) {
    dialog.show();
    QCoreApplication::processEvents();
    const bool ok = Save(dialog, folder, name);
    dialog.hide();
    return ok;
}

// The state pictures enlarged on a tile's colour, with their names, to judge them by eye.
bool SaveStatePictures(const QString& folder) {
    const std::vector<StatePicture> pictures = StatePictures();
    constexpr int kScale = 4;
    constexpr int kCell = 200;
    QImage sheet(kCell * 4, 2 * (32 * kScale + 40) + 10, QImage::Format_RGB32);
    sheet.fill(TFrmPort::TileQColor(kClTeal));
    QPainter p(&sheet);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const int x = static_cast<int>(i % 4) * kCell + (kCell - 32 * kScale) / 2;
        const int y = static_cast<int>(i / 4) * (32 * kScale + 40) + 10;
        p.drawImage(QRect(x, y, 32 * kScale, 32 * kScale),
                    DrawStatePicture(pictures[i].locked, pictures[i].hook));
        p.setPen(Qt::white);
        p.drawText(QRect(static_cast<int>(i % 4) * kCell, y + 32 * kScale + 4, kCell, 20), Qt::AlignCenter,
                   pictures[i].fileName);
    }
    p.end();
    const QString file = QDir(folder).filePath("StatePictures.png");
    if (!sheet.save(file, "PNG")) return false;
    std::printf("%s\n", qPrintable(file));
    return true;
}

void PressPicture(TFrmPort* tile) {
    QLabel* picture = tile->findChild<QLabel*>("imgPort");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), picture->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(picture, &press);
}

// ---- administration windows ----------------------------------------------------------------
// Operators and log rows of today beside the built-in operator; the windows as a super user
// sees them.
bool SaveAdminWindows(CDBOper& db, QWidget& parent, const QString& folder) {
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    const std::string rows[] = {
        "insert ignore tbl_sys_user(user_id,passwd,user_autho) "
        "values('zhang','x','RT001'),('li','x','RT002')",
        ("insert tbl_sys_log(date_time,user_id,oper_type,memo) values('" + today +
         " 08:02:11','li','CZ001','增加预存款50.00元.流水帐号为:L000012'),('" + today +
         " 09:15:40','li','CZ006','话机3缴纳话费7.80元'),('" + today +
         " 10:00:00','ipdb','CM007','备份数据库')")
            .toStdString(),
    };
    for (const std::string& statement : rows) {
        if (!db.Execute(statement)) {
            std::fprintf(stderr, "k4200-screens: %s: %s\n", statement.c_str(), db.ErrorText().c_str());
            return false;
        }
    }
    TDataModuleMgr module;
    module.CurOperID = "ipdb";
    module.CurOperPwd = "ipdb";
    module.CurOperRight = "RT001";
    bool ok = true;
    TFrmLogin login(db, module, &parent);
    ok = SaveDialog(login, folder, "TFrmLogin") && ok;
    TFrmHandover handover(db, module, &parent);
    ok = SaveDialog(handover, folder, "TFrmHandover") && ok;
    TdlgSysLock lock(module, module.CurOperID, &parent);
    ok = SaveDialog(lock, folder, "TdlgSysLock") && ok;
    TdlgChangePWD changePwd(db, module, &parent);
    ok = SaveDialog(changePwd, folder, "TdlgChangePWD") && ok;
    TdlgOperatorMgr operators(db, module, &parent);
    operators.SelectOperator("li");
    ok = SaveDialog(operators, folder, "TdlgOperatorMgr") && ok;
    TdlgLogMgr log(db, "", &parent);
    log.btnQueryClick();
    ok = SaveDialog(log, folder, "TdlgLogMgr") && ok;
    return ok;
}
// ---- end of administration windows -----------------------------------------------------------

// ---- the main window -------------------------------------------------------------------------
// The counter as the owner sees it after logging in, a call running and the settlement window of
// the menu open on booth 4; then the main window's own dialogs.
bool SaveShellWindows(const Options& options, const std::function<std::unique_ptr<IPortMonitor>(CMonitorView&)>& make,
                      const QString& folder) {
    const database_param param = SocketDbParam(options.socket, options.user, options.database);
    {
        CDBOper db(param, [](std::string*) { return 0; });
        if (!db.Execute("update tbl_sys_user set passwd='" + db.Escape(HashOperatorPassword("demo")) +
                        "' where user_id='ipdb'"))
            return false;
    }
    TFrmMain::Services services;
    services.makeDb = [param] { return std::make_unique<CDBOper>(param, [](std::string*) { return 0; }); };
    services.makeMonitor = make;
    services.pictureFolder = options.pictures;
    TFrmMain main(services);
    // The login window opens inside the main window's first turn of the event loop.
    QTimer typeLogin;
    typeLogin.setInterval(20);
    QObject::connect(&typeLogin, &QTimer::timeout, [&typeLogin] {
        QWidget* login = QApplication::activeModalWidget();
        if (login == nullptr) return;
        typeLogin.stop();
        login->findChild<QLineEdit*>("edtOperID")->setText("ipdb");
        login->findChild<QLineEdit*>("edtPwd")->setText("demo");
        QMetaObject::invokeMethod(login, [login] {
            static_cast<TFrmLogin*>(login)->bsSkinBtnOKClick();
        });
    });
    typeLogin.start();
    main.show();
    for (int i = 0; i < 500 && main.PortMgr() == nullptr; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (main.PortMgr() == nullptr) {
        std::fprintf(stderr, "k4200-screens: the main window did not log in\n");
        return false;
    }
    main.showNormal();
    main.resize(1280, 720);
    CallTicket call;
    std::snprintf(call.called, sizeof call.called, "%s", "02066668888");
    std::snprintf(call.address, sizeof call.address, "%s", "广州");
    call.port_no = 1;
    call.time_span = 193;
    call.total_fee = 200;
    call.rate = 50;
    main.PortMgr()->ActiveCall(3, call);
    main.PortMgr()->Monitor().Warning("EIA-0002处于离线状态,请检查![2024-05-01 10:03:40]", true);
    QCoreApplication::processEvents();
    bool ok = Save(main, folder, "TFrmMain");

    // The lock manager as its menu entry opens it, on the booth selected in the port monitor,
    // about to lock it.
    PressPicture(main.PortMgr()->TileOf(3));
    bool lockMgrSaved = false;
    QTimer pictureLockMgr;
    pictureLockMgr.setInterval(20);
    QObject::connect(&pictureLockMgr, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || dialog->objectName() != "FrmLockMgr" || !dialog->isVisible()) return;
        pictureLockMgr.stop();
        auto* operations = dialog->findChild<QComboBox*>("cbOperType");
        operations->setCurrentIndex(operations->findText("闭锁"));
        QCoreApplication::processEvents();
        lockMgrSaved = Save(*dialog, folder, "TFrmLockMgr");
        dialog->close();
    });
    pictureLockMgr.start();
    main.Action("mnuPortMgr")->trigger();
    if (!lockMgrSaved) std::fprintf(stderr, "k4200-screens: the lock manager did not open from its menu\n");
    ok = lockMgrSaved && ok;
    main.PortMgr()->sbPortClick();

    main.mnuChargeMgrClick();
    TFrmChargeMgr* charge = main.ChargeWindow();
    if (charge == nullptr) return false;
    charge->findChild<QLineEdit*>("edtPortID")->setText("4");
    charge->edtPortIDExit();
    QCoreApplication::processEvents();
    ok = Save(*charge, folder, "TFrmChargeMgr-main") && ok;
    charge->hide();

    TdlgConfig config(nullptr, &main);
    ok = SaveDialog(config, folder, "TdlgConfig") && ok;
    Tfrm_setTrace trace(&main);
    ok = SaveDialog(trace, folder, "Tfrm_setTrace") && ok;
    TdlgAbout about(&main);
    ok = SaveDialog(about, folder, "TdlgAbout") && ok;
    THelpViewer& help = THelpViewer::Instance();
    if (!options.help.empty() && help.OpenBundle(options.help) && help.ShowTopic(5)) {
        QCoreApplication::processEvents();
        ok = Save(help, folder, "THelpViewer") && ok;
        help.hide();
    } else {
        std::fprintf(stderr, "k4200-screens: no help bundle to show\n");
        ok = false;
    }
    return ok;
}
// ---- end of the main window -----------------------------------------------------------------
// ---- the price quote and the configuration tool ------------------------------------------------
// A quote from an engine built on a small tariff, as the counter's agent builds it; the
// configuration tool's pages with the scratch store's values.
bool SaveQuoteAndDeskset(const Options& options, CDBOper& db, QWidget& parent, const QString& folder) {
    if (!db.Execute("delete from tbl_cgrp") || !db.Execute("delete from tbl_formula") ||
        !db.Execute("delete from tbl_rule") ||
        !db.Execute("insert into tbl_cgrp (user_no,group_no,rate,address) values ('010','TH002',0.25,'北京')") ||
        !db.Execute("insert into tbl_formula values (1,180,1,0.5,60,1,0.2,1)") ||
        !db.Execute("insert into tbl_rule values ('TH002',1)"))
        return false;
    const QString data = QDir(folder).filePath("quote-data/");
    QDir().mkpath(data);
    CRate rate(data.toStdString(), SocketDbParam(options.socket, options.user, options.database), 30);
    TdlgPriceQuote quote(
        db,
        [&rate](const CallTicket& call, CallTicket& rated, CRate::RatingDetail& detail) {
            rate.SortingBDR(call, rated, &detail);
            return true;
        },
        &parent);
    quote.findChild<QLineEdit*>("edtCalled")->setText("01088886666");
    quote.findChild<QSpinBox*>("seMinutes")->setValue(4);
    quote.findChild<QSpinBox*>("seSeconds")->setValue(10);
    quote.btnQuoteClick();
    bool ok = SaveDialog(quote, folder, "TdlgPriceQuote");
    QDir(data).removeRecursively();

    Trgconfig deskset({"192.168.1.20", "10.0.0.5"}, nullptr, &parent);
    ok = SaveDialog(deskset, folder, "Trgconfig") && ok;
    auto* pages = deskset.findChild<QTabWidget*>("pcMain");
    const char* const names[] = {"tsIP", "bsSkinTSDBBakClearSet", "tsDBRecover"};
    for (const char* name : names) {
        pages->setCurrentWidget(deskset.findChild<QWidget*>(name));
        ok = SaveDialog(deskset, folder, QString("Trgconfig-") + name) && ok;
    }
    TdlgOwnerLogin owner(&parent);
    ok = SaveDialog(owner, folder, "TdlgOwnerLogin") && ok;
    return ok;
}
// ---- end of the price quote and the configuration tool ------------------------------------------

// ---- maintenance dialogs ----------------------------------------------------------------------
bool SaveMaintenanceDialogs(QWidget& parent, const QString& folder) {
    bool ok = true;
    TDataBackupThread maintenance([] { return std::string("ipdb"); });
    TdlgRestoreDB restore(maintenance, "ipdb", &parent);
    restore.findChild<QLineEdit*>("edtFile")->setText("/opt/k4200/Backup/ipdb3.bak");
    ok = SaveDialog(restore, folder, "TdlgRestoreDB") && ok;
    TdlgSendMail sendMail(&parent);
    ok = SaveDialog(sendMail, folder, "TdlgSendMail") && ok;
    return ok;
}
// ---- end of maintenance dialogs ---------------------------------------------------------------
// ---- report windows ----------------------------------------------------------------------------
// ipdb's shift of today from 08:00 to 18:00: two settlements (one paid from a deposit, with an
// on-site discount), two deposits, a partial refund and a written-off ticket.
bool SaveShiftReport(CDBOper& db, QWidget& parent, const QString& folder) {
    const std::string today = QDate::currentDate().toString("yyyy-MM-dd").toStdString();
    // serial, phone, call fee, account and on-site discount, service fee, due, prepaid, cash, change
    // (fen), time, mode
    const char* const pay[][12] = {
        {"S-0001", "4", "270", "27", "0", "50", "293", "0", "300", "7", "09:10:00", "CZ006"},
        {"S-0002", "2", "1500", "150", "50", "50", "1400", "2000", "0", "650", "09:40:00", "CZ006"},
        {"S-0003", "5", "0", "0", "0", "0", "0", "500", "0", "0", "10:05:00", "CZ005"},
    };
    const char* const log[][3] = {
        {"09:00:00", "CZ001", "增加预存款20元.流水帐号为:S-0002"},
        {"09:10:00", "CZ006", "缴纳话费2.93元.流水帐号为:S-0001"},
        {"09:10:00", "CZ006", "移动已缴费话单到话单历史表成功!"},
        {"09:40:00", "CZ006", "缴纳话费14元.流水帐号为:S-0002"},
        {"09:50:00", "CZ001", "增加预存款10元.流水帐号为:S-0003"},
        {"10:05:00", "CZ005", "退预存款5元.流水帐号为:S-0003"},
        {"10:20:00", "BT003", "置为呆死帐话单1.65元.话机:4,话单序号:93"},
    };
    std::vector<std::string> rows;
    for (const auto& r : pay) {
        std::string values = std::string("'") + r[0] + "','ipdb'";
        for (int n = 1; n < 10; ++n) values += std::string(",") + r[n];
        rows.push_back(
            "insert into tbl_pay_record (user_csn,user_id,phone_id,total_fee,acc_derate_fee,"
            "singal_derate_fee,service_fee,actual_fee,imprest_fee,cash_pay,refoundment,oper_date,"
            "oper_mode) values (" +
            values + ",'" + today + " " + r[10] + "','" + r[11] + "')");
    }
    for (const auto& r : log) {
        rows.push_back("insert tbl_sys_log(date_time,user_id,oper_type,memo) values ('" + today + " " + r[0] +
                       "','ipdb','" + r[1] + "','" + r[2] + "')");
    }
    for (const std::string& statement : rows) {
        if (!db.Execute(statement)) {
            std::fprintf(stderr, "k4200-screens: %s: %s\n", statement.c_str(), db.ErrorText().c_str());
            return false;
        }
    }
    CQrpFile::Content content;
    if (!TdlgShiftReport::Make(db, "ipdb", today + " 08:00:00", QDateTime(QDate::currentDate(), QTime(18, 0)),
                               content))
        return false;
    TdlgShiftReport preview(std::move(content), &parent);
    return SaveDialog(preview, folder, "TdlgShiftReport");
}

// Paid tickets of booth 4 and the settlements that paid them, today; a report folder with its
// paper types. The previews show the pages the window would print.
bool SaveReportWindows(CDBOper& db, TFrmChargeMgr& charge, QWidget& parent, const QString& folder) {
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    const std::string rows[] = {
        "delete from tbl_ticket_hist",
        ("insert into tbl_ticket_hist (eia_name,port_no,csn,called,valid_flag,start_time,end_time,time_span,"
         "stime_span,counter,total_fee,pay_flag,call_type,rate,user_csn) values "
         "('EIA-0001',3,91,'02087654321',1,'" +
         today + " 08:12:03','" + today + " 08:15:40',217,'00:03:37',4,240,'1','TH002',60,'ipdb" +
         QDate::currentDate().toString("yyyyMMdd") +
         "00001'),"
         "('EIA-0001',3,92,'013800138000',1,'" +
         today + " 08:20:11','" + today + " 08:21:02',51,'00:00:51',1,30,'1','TH005',30,'ipdb" +
         QDate::currentDate().toString("yyyyMMdd") +
         "00001'),"
         "('EIA-0001',3,93,'075512345678',0,'" +
         today + " 08:30:00','" + today + " 08:41:00',660,'00:11:00',11,1650,'1','TH002',150,'ipdb" +
         QDate::currentDate().toString("yyyyMMdd") + "00002')")
            .toStdString(),
        ("insert into tbl_pay_record (user_csn,user_id,phone_id,actual_fee,oper_date,oper_mode) values "
         "('ipdb" +
         QDate::currentDate().toString("yyyyMMdd") + "00001','ipdb',4,243,'" + today +
         " 08:25:00','CZ006'),"
         "('ipdb" +
         QDate::currentDate().toString("yyyyMMdd") + "00002','ipdb',4,1535,'" + today +
         " 08:45:10','CZ006'),"
         "('D0003','ipdb',2,0,'" +
         today + " 09:00:00','CZ001')")
            .toStdString(),
        "delete from tbl_param_code where param_code='PS001'",
        "insert into tbl_param_code (param_code,param_name,param_value) values "
        "('PS001','当前纸张设置','PT001')",
    };
    for (const std::string& statement : rows) {
        if (!db.Execute(statement)) {
            std::fprintf(stderr, "k4200-screens: %s: %s\n", statement.c_str(), db.ErrorText().c_str());
            return false;
        }
    }
    bool ok = true;
    // What the windows would preview is kept and pictured in a preview of its own.
    std::vector<std::pair<QString, CQrpFile::Content>> previews;
    TdlgReportPreview::Hook previous =
        TdlgReportPreview::SetHook([&previews](bool, const QString& title, const CQrpFile::Content& content) {
            previews.emplace_back(title, content);
        });
    auto savePreview = [&](const QString& name) {
        if (previews.empty()) {
            std::fprintf(stderr, "k4200-screens: %s showed no preview\n", qPrintable(name));
            ok = false;
            return;
        }
        TdlgReportPreview preview(previews.back().first, previews.back().second, &parent);
        ok = SaveDialog(preview, folder, name) && ok;
        previews.clear();
    };

    // The receipt of booth 4 as its settlement window shows it, on A4 and on both rolls; the
    // receipts printed are kept in a scratch folder, not beside the program.
    QTemporaryDir receipts;
    {
        CConfig config;
        config.Open(HKEY_LOCAL_MACHINE, kK4200MainKey, 1);
    }
    settings::SetReceiptFolder(receipts.path().toStdString());
    charge.btnPrintClick();
    savePreview("TRptCharge");
    for (const auto& [code, name] :
         {std::pair{"PT004", "TRptCharge-58mm"}, std::pair{"PT005", "TRptCharge-80mm"}}) {
        db.Execute(std::string("update tbl_param_code set param_value='") + code +
                   "' where param_code='PS001'");
        charge.btnPrintClick();
        savePreview(name);
    }
    db.Execute("update tbl_param_code set param_value='PT001' where param_code='PS001'");

    TdlgStat stat(db, "ipdb", &parent);
    stat.bsSkinBtnOKClick();
    ok = SaveDialog(stat, folder, "TdlgStat") && ok;
    stat.btnPrintClick();
    savePreview("TRptStat");
    TdlgReportPreview::SetHook(std::move(previous));
    ok = SaveShiftReport(db, parent, folder) && ok;

    TFrmHisTicket history(db, &parent);
    history.SetPhoneFilter(true, "4");
    history.bsSkinBtnQryClick();
    ok = SaveDialog(history, folder, "TFrmHisTicket") && ok;
    TdlgOutput output(history.Grid(), &parent);
    output.findChild<QLineEdit*>("edtFileName")->setText("/home/shop/话单/" + today + ".xlsx");
    ok = SaveDialog(output, folder, "TdlgOutput") && ok;

    TdlgPaperSize paper(db, "RT001", TdlgPaperSize::ReportFolder(), &parent);
    ok = SaveDialog(paper, folder, "TdlgPaperSize") && ok;
    TdlgReceiptArchive kept(db, CReceiptArchive(receipts.path()), QDate::currentDate(), QDate::currentDate(),
                            "4", &parent);
    ok = SaveDialog(kept, folder, "TdlgReceiptArchive") && ok;
    TdlgReportView view(&parent);
    view.findChild<QLineEdit*>("edtFile")->setText("/opt/k4200/report/收费凭据-" + today + ".QRP");
    ok = SaveDialog(view, folder, "TdlgReportView") && ok;
    return ok;
}
// ---- end of report windows ---------------------------------------------------------------------

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: k4200-screens --socket PATH --user NAME [--database NAME] --pictures FOLDER "
                     "[--help-file FILE] OUTPUT_FOLDER\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const QString output = QString::fromStdString(options.output);
    if (!QDir().mkpath(output)) {
        std::fprintf(stderr, "k4200-screens: cannot create %s\n", options.output.c_str());
        return 1;
    }

    CDBOper db(SocketDbParam(options.socket, options.user, options.database), [](std::string* message) {
        *message = "no database server";
        return 0;
    });
    if (!db.Connected()) {
        std::fprintf(stderr, "k4200-screens: cannot reach the database: %s\n", db.ErrorText().c_str());
        return 1;
    }
    for (const char* statement : kDemoData) {
        if (!db.Execute(statement)) {
            std::fprintf(stderr, "k4200-screens: %s: %s\n", statement, db.ErrorText().c_str());
            return 1;
        }
    }

    DemoPortMonitor* demo = nullptr;
    auto make = [&demo](CMonitorView& view) {
        auto core = std::make_unique<DemoPortMonitor>(view);
        core->phones = {{1, "EIA-0001", 0, "8001"}, {2, "EIA-0001", 1, "8002"}, {3, "EIA-0001", 2, "8003"},
                        {4, "EIA-0001", 3, "8004"}, {5, "EIA-0001", 4, "8005"}, {6, "EIA-0002", 0, "8006"},
                        {7, "EIA-0001", 5, "8007"}, {8, "EIA-0001", 6, "8008"}};
        core->states = {{1, State(2, false)}, {2, State(1, false)}, {3, State(1, false)},
                        {4, State(2, false)}, {5, State(2, true)},  {6, Offline()},
                        {7, State(3, false)}, {8, State(2, false)}};
        demo = core.get();
        return core;
    };
    TFrmPortMgr window(db, make, options.pictures);
    window.resize(1270, 560);
    window.show();
    QCoreApplication::processEvents();

    CallTicket call;
    std::snprintf(call.called, sizeof call.called, "%s", "01088886666");
    std::snprintf(call.address, sizeof call.address, "%s", "北京");
    call.port_no = 1;
    call.time_span = 754;
    call.total_fee = 780;
    call.rate = 60;
    window.ActiveCall(3, call);
    PressPicture(window.TileOf(8));
    demo->Warning("话机5开锁失败[2024-05-01 10:02:11]", true);
    demo->Warning("EIA-0002处于离线状态,请检查![2024-05-01 10:03:40]", true);
    QCoreApplication::processEvents();

    bool ok = Save(window, output, "TFrmPortMgr");
    const char* const kTileNames[] = {"idle",   "offhook", "call",  "unpaid",
                                      "locked", "offline", "fault", "selected"};
    for (int phone = 1; phone <= 8; ++phone) {
        ok = Save(*window.TileOf(phone), output, QString("TFrmPort-") + kTileNames[phone - 1]) && ok;
    }
    // Booth 3's call on a deposit: its minutes left, its last minute flashing, and the lock.
    const std::pair<PrepaidCall, const char*> prepaid[] = {{{true, 150, false, false}, "prepaid"},
                                                           {{true, 45, true, false}, "prepaid-warning"},
                                                           {{true, 0, true, true}, "prepaid-locked"}};
    for (const auto& [guard, name] : prepaid) {
        window.PrepaidChanged(3, guard);
        if (guard.warning && !guard.locked) window.TileOf(3)->tmWarnTimer();
        ok = Save(*window.TileOf(3), output, QString("TFrmPort-") + name) && ok;
    }
    window.PrepaidChanged(3, PrepaidCall());
    window.ActiveCall(3, call);

    // Booth 3 with its 50.00 yuan prepaid and a deposit of 20 yuan typed.
    TDataModuleMgr cashier;
    cashier.CurOperID = "ipdb";
    TFrmPreChargeMgr preCharge(db, &window.Monitor(), cashier, &window);
    preCharge.SetPhone(3);
    preCharge.show();
    QCoreApplication::processEvents();
    preCharge.findChild<QLineEdit*>("edtMoney")->setText("20.00");
    ok = SaveDialog(preCharge, output, "TFrmPreChargeMgr") && ok;
    TdlgDiscount discount(db, "RT001", &window);
    ok = SaveDialog(discount, output, "TdlgDiscount") && ok;
    TdlgServiceFee serviceFee(db, "RT001", &window);
    ok = SaveDialog(serviceFee, output, "TdlgServiceFee") && ok;

    // Booth 4 with its three unpaid tickets, the discount and service fee, and 20 yuan taken.
    TFrmChargeMgr charge(db, &window.Monitor(), cashier, 4, &window);
    charge.show();
    QCoreApplication::processEvents();
    charge.findChild<QLineEdit*>("edtCurrent")->setText("20.00");
    charge.edtCurrentExit();
    ok = SaveDialog(charge, output, "TFrmChargeMgr") && ok;
    // Its first ticket, invalid, about to get a new fee.
    TFrmBillDeal billDeal(db, charge.Core(), 0, "ipdb", &window);
    billDeal.show();
    QCoreApplication::processEvents();
    billDeal.findChild<QComboBox*>("cbDealType")->setCurrentIndex(0);
    billDeal.cbDealTypeCloseUp();
    ok = SaveDialog(billDeal, output, "TFrmBillDeal") && ok;
    ok = SaveReportWindows(db, charge, window, output) && ok;
    // Booth 4 is shown again from the main window's menu below: this window is done.
    charge.close();
    ok = SaveStatePictures(output) && ok;
    ok = SaveAdminWindows(db, window, output) && ok;
    ok = SaveSetupWindows(db, window.Monitor(), window, output) && ok;
    ok = SaveShellWindows(options, make, output) && ok;
    ok = SaveMaintenanceDialogs(window, output) && ok;
    ok = SaveQuoteAndDeskset(options, db, window, output) && ok;
    return ok ? 0 : 1;
}
