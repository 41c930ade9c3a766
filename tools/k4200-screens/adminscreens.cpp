/*
 * Adds two operators and three log rows dated today to the database, then opens the login,
 * handover, lock, password, operator and log windows for the operator ipdb and saves a picture of
 * each through SaveDialog. It stops before any window if a statement fails; after that a failed
 * picture is recorded but the remaining windows are still saved.
 */
#include "tools/k4200-screens/adminscreens.h"

#include "admin/ui/tdlgchangepwd.h"
#include "admin/ui/tdlglogmgr.h"
#include "admin/ui/tdlgoperatormgr.h"
#include "admin/ui/tdlgsyslock.h"
#include "admin/ui/tfrmhandover.h"
#include "admin/ui/tfrmlogin.h"
#include "store/cdboper.h"
#include "store/tdatamodulemgr.h"
#include "tools/k4200-screens/screenshelpers.h"

#include <QDate>

#include <cstdio>
#include <string>

// Operators and log rows of today beside the built-in operator; the windows as a super user
// sees them.
bool SaveAdminWindows(CDBOper& db, QWidget& parent, const QString& folder) {
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    // The insert ignore lets a second run pass over users already present. The log insert has no
    // ignore, so each run adds the three rows again.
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
    // The session the windows read: operator ipdb, password ipdb, right RT001.
    TDataModuleMgr module;
    module.CurOperID = "ipdb";
    module.CurOperPwd = "ipdb";
    module.CurOperRight = "RT001";
    bool ok = true;
    TFrmLogin login(db, module, &parent);
    // SaveDialog comes before && ok, so it still runs after an earlier failure.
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
    // Runs the query before the picture, so the grid holds today's rows.
    log.btnQueryClick();
    ok = SaveDialog(log, folder, "TdlgLogMgr") && ok;
    return ok;
}
