/*
 * Puts the port monitor and the cashier windows into set states and saves pictures of them, and
 * draws one sheet of the state pictures. SaveBoothWindows drives the monitor through ActiveCall,
 * PrepaidChanged and DemoPortMonitor's warnings, then saves the whole window and each tile.
 * SaveCashierWindows opens the deposit, discount, service fee, settlement and ticket windows on
 * the same monitor and passes the settlement window on to SaveReportWindows. Both keep saving
 * after a failed picture and return false if any failed, and the first puts booth 3 back the way
 * it set it.
 */
#include "tools/k4200-screens/boothscreens.h"

#include "cashier/ui/tdlgdiscount.h"
#include "cashier/ui/tdlgservicefee.h"
#include "cashier/ui/tfrmbilldeal.h"
#include "cashier/ui/tfrmchargemgr.h"
#include "cashier/ui/tfrmprechargemgr.h"
#include "monitor/ui/tfrmport.h"
#include "monitor/ui/tfrmportmgr.h"
#include "store/cdboper.h"
#include "store/tdatamodulemgr.h"
#include "tools/k4200-pictures/statepictures.h"
#include "tools/k4200-screens/demoportmonitor.h"
#include "tools/k4200-screens/reportscreens.h"
#include "tools/k4200-screens/screenshelpers.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>

#include <cstdio>
#include <utility>
#include <vector>

bool SaveBoothWindows(TFrmPortMgr& window, DemoPortMonitor& demo, const QString& output) {
    CallTicket call;
    // snprintf bounds each text to its array, truncating if needed.
    std::snprintf(call.called, sizeof call.called, "%s", "01088886666");
    std::snprintf(call.address, sizeof call.address, "%s", "北京");
    call.port_no = 1;
    call.time_span = 754;
    call.total_fee = 780;
    call.rate = 60;
    window.ActiveCall(3, call);
    PressPicture(window.TileOf(8));
    // Each warning goes to the front of the list, so the second one shows first.
    demo.Warning("话机5开锁失败[2024-05-01 10:02:11]", true);
    demo.Warning("EIA-0002处于离线状态,请检查![2024-05-01 10:03:40]", true);
    // Lets the pending updates run before the window is grabbed.
    QCoreApplication::processEvents();

    bool ok = Save(window, output, "TFrmPortMgr");
    // Indexed by phone - 1: phone 1 is saved as "idle", phone 3 as "call" and phone 8, the pressed
    // tile, as "selected".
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
        // Only the warning stage that is not yet locked runs one tick of the warning timer by
        // hand, so the picture does not have to wait for the timer.
        if (guard.warning && !guard.locked) window.TileOf(3)->tmWarnTimer();
        ok = Save(*window.TileOf(3), output, QString("TFrmPort-") + name) && ok;
    }
    // Clears the deposit and shows the call again, so booth 3 is left as it was before the three
    // stages.
    window.PrepaidChanged(3, PrepaidCall());
    window.ActiveCall(3, call);
    return ok;
}

bool SaveCashierWindows(CDBOper& db, TFrmPortMgr& window, const QString& output) {
    bool ok = true;
    // Booth 3 with its 50.00 yuan prepaid and a deposit of 20 yuan typed.
    TDataModuleMgr cashier;
    cashier.CurOperID = "ipdb";
    TFrmPreChargeMgr preCharge(db, &window.Monitor(), cashier, &window);
    preCharge.SetPhone(3);
    preCharge.show();
    QCoreApplication::processEvents();
    // The amount is typed only after the window has been shown and its events have run.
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
    // Runs the field's leave handler directly, so the window takes in the typed 20.00 without a
    // change of focus.
    charge.edtCurrentExit();
    ok = SaveDialog(charge, output, "TFrmChargeMgr") && ok;
    // Its first ticket, invalid, about to get a new fee.
    TFrmBillDeal billDeal(db, charge.Core(), 0, "ipdb", &window);
    billDeal.show();
    QCoreApplication::processEvents();
    // Picks the first deal type and runs the list's close-up handler by hand.
    billDeal.findChild<QComboBox*>("cbDealType")->setCurrentIndex(0);
    billDeal.cbDealTypeCloseUp();
    ok = SaveDialog(billDeal, output, "TFrmBillDeal") && ok;
    // The report windows are opened from the settlement window, so they are saved while it is
    // still open.
    ok = SaveReportWindows(db, charge, window, output) && ok;
    // Booth 4 is shown again from the main window's menu below: this window is done.
    charge.close();
    return ok;
}

bool SaveStatePictures(const QString& folder) {
    const std::vector<StatePicture> pictures = StatePictures();
    constexpr int kScale = 4;
    constexpr int kCell = 200;
    // Each picture is 32 pixels scaled by 4 to 128, in cells 200 wide, four to a row, centred with
    // an offset of (200 - 128) / 2 = 36. The sheet is 800 by 2 * (128 + 40) + 10 = 346, which is
    // room for two rows of four. Each row starts 168 lower than the last, and its names sit 4
    // pixels under the pictures.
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
    // The path is printed only once the file has been written.
    std::printf("%s\n", qPrintable(file));
    return true;
}
