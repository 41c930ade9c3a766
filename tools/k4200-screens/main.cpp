// k4200-screens: pictures of the booth monitoring and cashier windows with demonstration data.
//   k4200-screens --socket PATH --user NAME [--database NAME] --pictures FOLDER
//                 [--shop N,PORT,SOCKET]... OUTPUT_FOLDER
// With --shop, the scratch server becomes the head office of those shop servers (numbered as
// shops, listening on PORT of 127.0.0.1) for the head office's pictures.
// The database (normally a scratch server that scripts/screens starts) gets demonstration boxes,
// phones, tickets and balances; every window is rendered offscreen into OUTPUT_FOLDER as
// <class>.png, the tile in each of its states as TFrmPort-<state>.png.
#include "monitor/ui/tfrmportmgr.h"
#include "store/cdboper.h"
#include "tools/k4200-screens/adminscreens.h"
#include "tools/k4200-screens/boothscreens.h"
#include "tools/k4200-screens/demoportmonitor.h"
#include "tools/k4200-screens/headofficescreens.h"
#include "tools/k4200-screens/screenshelpers.h"
#include "tools/k4200-screens/setupscreens.h"
#include "tools/k4200-screens/shellscreens.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool ParseOptions(int argc, char** argv, ScreenOptions& options) {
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
        } else if (arg == "--shop") {
            std::string shop;
            if (!value(shop)) return false;
            options.chainShops.push_back(shop);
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

}  // namespace

int main(int argc, char** argv) {
    ScreenOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: k4200-screens --socket PATH --user NAME [--database NAME] --pictures FOLDER "
                     "[--help-file FILE] [--shop N,PORT,SOCKET]... OUTPUT_FOLDER\n");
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
        core->states = {{1, DemoPortState(2, false)}, {2, DemoPortState(1, false)},
                        {3, DemoPortState(1, false)}, {4, DemoPortState(2, false)},
                        {5, DemoPortState(2, true)},  {6, OfflinePortState()},
                        {7, DemoPortState(3, false)}, {8, DemoPortState(2, false)}};
        demo = core.get();
        return core;
    };
    TFrmPortMgr window(db, make, options.pictures);
    window.resize(1270, 560);
    window.show();
    QCoreApplication::processEvents();

    bool ok = SaveBoothWindows(window, *demo, output);
    ok = SaveCashierWindows(db, window, output) && ok;
    ok = SaveStatePictures(output) && ok;
    ok = SaveAdminWindows(db, window, output) && ok;
    ok = SaveSetupWindows(db, window.Monitor(), window, output) && ok;
    ok = SaveShellWindows(options, make, output) && ok;
    ok = SaveMaintenanceDialogs(window, output) && ok;
    ok = SaveQuoteAndDeskset(options, db, window, output) && ok;
    ok = SaveHeadOfficeWindows(options, output) && ok;
    return ok ? 0 : 1;
}
