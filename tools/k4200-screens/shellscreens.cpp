/*
 * Drives the main window the way the owner uses it. A password is stored for ipdb and a timer
 * answers the login dialog. Only once the port manager exists are a call, a warning, the lock
 * manager, the settlement window and the main window's dialogs pictured. The quote function
 * rebuilds a one-entry tariff for a rating engine working in a scratch folder, and the maintenance
 * function pictures the restore and mail dialogs. A failed save makes the result false while
 * picturing goes on; a failed login or tariff statement returns at once.
 */
#include "tools/k4200-screens/shellscreens.h"

#include "cashier/ui/tfrmchargemgr.h"
#include "common/operatorpassword.h"
#include "deskset/ui/tdlgownerlogin.h"
#include "deskset/ui/trgconfig.h"
#include "maint/tdatabackupthread.h"
#include "maint/ui/tdlgrestoredb.h"
#include "maint/ui/tdlgsendmail.h"
#include "monitor/ui/tfrmportmgr.h"
#include "shell/ui/tdlgabout.h"
#include "shell/ui/tdlgconfig.h"
#include "shell/ui/tdlgpricequote.h"
#include "shell/ui/tfrm_settrace.h"
#include "shell/ui/tfrmmain.h"
#include "shell/ui/thelpviewer.h"
#include "store/cdboper.h"
#include "tariff/crate.h"
#include "tools/k4200-screens/screenshelpers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <string>

// The counter as the owner sees it after logging in, a call running and the settlement window of
// the menu open on booth 4; then the main window's own dialogs.
bool SaveShellWindows(const ScreenOptions& options, const MakeMonitor& make, const QString& folder) {
    const database_param param = SocketDbParam(options.socket, options.user, options.database);
    {
        CDBOper db(param, [](std::string*) { return 0; });
        // The stored hash must match the password that TypeLoginWhenItOpens types. The connection
        // closes at the block's end, before the main window opens its own.
        if (!db.Execute("update tbl_sys_user set passwd='" + db.Escape(HashOperatorPassword("demo")) +
                        "' where user_id='ipdb'"))
            return false;
    }
    TFrmMain::Services services;
    // Each call opens a new connection with the same parameters.
    services.makeDb = [param] { return std::make_unique<CDBOper>(param, [](std::string*) { return 0; }); };
    services.makeMonitor = make;
    services.pictureFolder = options.pictures;
    TFrmMain main(services);
    // The login window opens inside the main window's first turn of the event loop.
    QTimer typeLogin;
    TypeLoginWhenItOpens(typeLogin);
    main.show();
    // Waits up to 500 turns of at most 20 ms each, about ten seconds, for the port manager, which
    // exists only once the login has gone through.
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
    // Shows a call of 193 s, with fee 200 and rate 50, on booth 3.
    main.PortMgr()->ActiveCall(3, call);
    main.PortMgr()->Monitor().Warning("EIA-0002处于离线状态,请检查![2024-05-01 10:03:40]", true);
    QCoreApplication::processEvents();
    bool ok = Save(main, folder, "TFrmMain");

    // The lock manager as its menu entry opens it, on the booth selected in the port monitor,
    // about to lock it.
    PressPicture(main.PortMgr()->TileOf(3));
    // The menu action opens the lock manager modally, so the picture is taken from a timer that
    // polls for the dialog. The flag is read as soon as trigger returns.
    bool lockMgrSaved = false;
    QTimer pictureLockMgr;
    pictureLockMgr.setInterval(20);
    QObject::connect(&pictureLockMgr, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        // Other modal windows are ignored; only a visible dialog named FrmLockMgr is pictured.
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

    // Without a settlement window, the function returns false at once and skips the remaining
    // dialogs.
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
    // The help picture needs a bundle path, a bundle that opens and topic 5; if any of these is
    // missing, it counts as a failure.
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
// A quote from an engine built on a small tariff, as the counter's agent builds it; the
// configuration tool's pages with the scratch store's values.
bool SaveQuoteAndDeskset(const ScreenOptions& options, CDBOper& db, QWidget& parent, const QString& folder) {
    // Each statement runs only if the one before succeeded; the first failure returns false
    // without a message.
    if (!db.Execute("delete from tbl_cgrp") || !db.Execute("delete from tbl_formula") ||
        !db.Execute("delete from tbl_rule") ||
        !db.Execute(
            "insert into tbl_cgrp (user_no,group_no,rate,address) values ('010','TH002',0.25,'北京')") ||
        !db.Execute("insert into tbl_formula values (1,180,1,0.5,60,1,0.2,1)") ||
        !db.Execute("insert into tbl_rule values ('TH002',1)"))
        return false;
    // The engine works in this folder under the output; the folder is removed after the quote is
    // pictured.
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
    // A quote for 250 s to a number starting 010, the only prefix in the tariff above.
    quote.findChild<QSpinBox*>("seMinutes")->setValue(4);
    quote.findChild<QSpinBox*>("seSeconds")->setValue(10);
    quote.btnQuoteClick();
    bool ok = SaveDialog(quote, folder, "TdlgPriceQuote");
    QDir(data).removeRecursively();

    Trgconfig deskset({"192.168.1.20", "10.0.0.5"}, nullptr, &parent);
    ok = SaveDialog(deskset, folder, "Trgconfig") && ok;
    // After the picture of the default page, each of the three named pages is made current and
    // pictured under its own name.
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
bool SaveMaintenanceDialogs(QWidget& parent, const QString& folder) {
    bool ok = true;
    // The backup thread is given ipdb through the callable; the restore dialog opens over it with
    // a backup file typed in.
    TDataBackupThread maintenance([] { return std::string("ipdb"); });
    TdlgRestoreDB restore(maintenance, "ipdb", &parent);
    restore.findChild<QLineEdit*>("edtFile")->setText("/opt/k4200/Backup/ipdb3.bak");
    ok = SaveDialog(restore, folder, "TdlgRestoreDB") && ok;
    TdlgSendMail sendMail(&parent);
    ok = SaveDialog(sendMail, folder, "TdlgSendMail") && ok;
    return ok;
}
