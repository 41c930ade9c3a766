/*
 * Seeds today's paid tickets, settlements, journal lines and paper setting into the database, then
 * drives the report windows through their own click handlers and pictures each into the folder.
 * Printing and statistics go through TdlgReportPreview, whose hook is swapped for one that records
 * each requested preview; savePreview then renders the latest record in a standalone preview
 * dialog. The recording hook must stay installed until the last print and is restored before the
 * shift report. Every insert runs before the windows that read it are opened.
 */
#include "tools/k4200-screens/reportscreens.h"

#include "cashier/ui/tfrmchargemgr.h"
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
#include "store/cdboper.h"
#include "tools/k4200-screens/screenshelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// ipdb's shift of today from 08:00 to 18:00: two settlements (one paid from a deposit, with an
// on-site discount), two deposits, a partial refund and a written-off ticket.
static bool SaveShiftReport(CDBOper& db, QWidget& parent, const QString& folder) {
    // Both the row times and the shift's start are built from this string, so every seeded row
    // falls inside the 08:00 to 18:00 shift that Make is asked for.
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
    // All inserts are collected first and then run in order; the first failure prints the
    // statement with the server's error, and nothing is pictured.
    std::vector<std::string> rows;
    for (const auto& r : pay) {
        std::string values = std::string("'") + r[0] + "','ipdb'";
        // Columns 1 to 9, phone through change, go in unquoted as numbers; the time is joined to
        // today and the mode is quoted after them. S-0001 becomes
        // ('S-0001','ipdb',4,270,27,0,50,293,0,300,7,'<today> 09:10:00','CZ006'): 270 - 27 + 50 =
        // 293 due, and 300 in cash leaves 7 change.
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
    // Make fills content from the rows above; when it fails, no picture is taken and false is
    // returned.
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
    // The history table is cleared first, so only these three tickets show. Tickets 91 and 92
    // carry the settlement serial ending 00001, and ticket 93 the one ending 00002; both serials
    // are built from ipdb and today's date. The pay records below use the same serials, which ties
    // each settlement to its tickets. PS001 is reset so the first receipt prints on PT001.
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
    // SetHook hands back the hook it replaces. That hook is kept here and put back once the
    // statistics print has been recorded; the recorder ignores its first argument.
    TdlgReportPreview::Hook previous =
        TdlgReportPreview::SetHook([&previews](bool, const QString& title, const CQrpFile::Content& content) {
            previews.emplace_back(title, content);
        });
    // Only the last recorded preview is pictured, and the list is emptied afterwards so a later
    // button cannot reuse an earlier one. When a button recorded nothing, the miss is reported and
    // ok becomes false, but the remaining windows are still pictured.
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
    // Receipts printed below land in the temporary folder. It is removed only when receipts leaves
    // scope at return, so the receipt archive further down can still read them.
    settings::SetReceiptFolder(receipts.path().toStdString());
    charge.btnPrintClick();
    savePreview("TRptCharge");
    // Each roll code is written to PS001 before printing, so the same receipt is laid out on that
    // paper.
    for (const auto& [code, name] :
         {std::pair{"PT004", "TRptCharge-58mm"}, std::pair{"PT005", "TRptCharge-80mm"}}) {
        db.Execute(std::string("update tbl_param_code set param_value='") + code +
                   "' where param_code='PS001'");
        charge.btnPrintClick();
        savePreview(name);
    }
    // Writes back the paper set among the rows above, so the windows that follow start from it.
    db.Execute("update tbl_param_code set param_value='PT001' where param_code='PS001'");

    // OK runs the statistics query for ipdb before the picture. The print that follows is still
    // recorded by the hook, so it must come before the hook is restored.
    TdlgStat stat(db, "ipdb", &parent);
    stat.bsSkinBtnOKClick();
    ok = SaveDialog(stat, folder, "TdlgStat") && ok;
    stat.btnPrintClick();
    savePreview("TRptStat");
    TdlgReportPreview::SetHook(std::move(previous));
    ok = SaveShiftReport(db, parent, folder) && ok;

    TFrmHisTicket history(db, &parent);
    // Filtering on phone 4 before the query shows only the three tickets seeded above.
    history.SetPhoneFilter(true, "4");
    history.bsSkinBtnQryClick();
    ok = SaveDialog(history, folder, "TFrmHisTicket") && ok;
    // The export dialog takes the grid just queried; the file name is only typed into its field.
    TdlgOutput output(history.Grid(), &parent);
    output.findChild<QLineEdit*>("edtFileName")->setText("/home/shop/话单/" + today + ".xlsx");
    ok = SaveDialog(output, folder, "TdlgOutput") && ok;

    TdlgPaperSize paper(db, "RT001", TdlgPaperSize::ReportFolder(), &parent);
    ok = SaveDialog(paper, folder, "TdlgPaperSize") && ok;
    // Uses a today-to-today range on phone 4, over the same scratch folder the receipts were
    // printed into.
    TdlgReceiptArchive kept(db, CReceiptArchive(receipts.path()), QDate::currentDate(), QDate::currentDate(),
                            "4", &parent);
    ok = SaveDialog(kept, folder, "TdlgReceiptArchive") && ok;
    TdlgReportView view(&parent);
    view.findChild<QLineEdit*>("edtFile")->setText("/opt/k4200/report/收费凭据-" + today + ".QRP");
    ok = SaveDialog(view, folder, "TdlgReportView") && ok;
    return ok;
}
