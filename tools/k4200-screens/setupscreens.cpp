/*
 * Replaces the tariff tables with a small demonstration set, then opens the box, phone, batch and
 * tariff windows over the database and the site monitor, and pictures each. Where a window has a
 * list, its first row is selected first. A failed tariff statement stops before any window opens.
 * A failed picture makes the result false, but the remaining pictures are still taken.
 */
#include "tools/k4200-screens/setupscreens.h"

#include "setup/ui/tdlgeiamgr.h"
#include "setup/ui/tdlgportmgr.h"
#include "setup/ui/tfrmaddporttoeia.h"
#include "store/cdboper.h"
#include "tariffset/ui/tdlgmultiple.h"
#include "tariffset/ui/tfrmmobile.h"
#include "tariffset/ui/tfrmtariffset.h"
#include "tariffset/ui/tfrmtypelist.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kDemoTariffs[] = {
    "delete from tbl_cgrp",
    "delete from tbl_formula",
    "delete from tbl_rule",
    "delete from tbl_mobile",
    "insert into tbl_cgrp (user_no,group_no,rate,address) values ('010','TH002',0.3,'北京'),"
    "('020','TH002',0.3,'广州'),('021','TH002',0.3,'上海'),('0755','TH002',0.3,'深圳'),"
    "('00852','TH004',1.5,'香港'),('001','TH003',3.6,'美国'),('013901','TH006',0.4,'北京')",
    "insert into tbl_formula values "
    "(1,180,1,0.22,60,1,0.11,1),(2,60,1,0.3,60,1,0.3,0),(3,6,1,0.06,6,1,0.06,0)",
    "insert into tbl_rule values ('TH001',1),('TH002',2),('TH003',3)",
    "insert into tbl_mobile values ('013901','北京'),('013902','北京'),('013911','上海'),('013912','上海')",
};

// Unlike the shared SaveDialog, this takes any widget and shows it itself. It processes events
// once so the widget is painted before the grab, then hides it again.
bool Save(QWidget& widget, const QString& folder, const QString& name) {
    widget.show();
    QCoreApplication::processEvents();
    const QString file = QDir(folder).filePath(name + ".png");
    const bool ok = widget.grab().save(file, "PNG");
    widget.hide();
    if (!ok) {
        std::fprintf(stderr, "k4200-screens: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

// Does nothing when the list is missing or empty, so a window without rows is pictured with
// nothing selected.
void SelectFirst(QWidget& window, const char* list) {
    auto* view = window.findChild<QTreeWidget*>(list);
    if (view != nullptr && view->topLevelItemCount() > 0) view->setCurrentItem(view->topLevelItem(0));
}

}  // namespace

bool SaveSetupWindows(CDBOper& db, ISiteMonitor& monitor, QWidget& parent, const QString& folder) {
    for (const char* statement : kDemoTariffs) {
        if (!db.Execute(statement)) {
            std::fprintf(stderr, "k4200-screens: %s: %s\n", statement, db.ErrorText().c_str());
            return false;
        }
    }
    bool ok = true;

    TdlgEIAMgr boxes(db, monitor, "RT001", &parent);
    // The row is selected and the click handler is called, as a click would, so the detail fields
    // show the first box.
    SelectFirst(boxes, "lvEIA");
    boxes.lvEIAClick();
    ok = Save(boxes, folder, "TdlgEIAMgr") && ok;
    TdlgPortMgr phones(db, monitor, "RT001", &parent);
    SelectFirst(phones, "lvPort");
    phones.lvPortClick();
    ok = Save(phones, folder, "TdlgPortMgr") && ok;
    TFrmAddPortToEIA batch(db, monitor, "EIA-0002", 16, "RT001", &parent);
    ok = Save(batch, folder, "TFrmAddPortToEIA") && ok;

    TFrmTariffSet tariffs(
        db, "RT001", [](const std::string&) {}, &parent);
    // As the counter opens it: with the running engine's switch (never pressed for the pictures).
    tariffs.SetTariffSwitch([](TariffReloadDone done) { done(TariffReloadResult{}); }, "ipdb");
    tariffs.show();
    QCoreApplication::processEvents();
    SelectFirst(tariffs, "lvCallType");
    tariffs.lvCallTypeClick();
    ok = Save(tariffs, folder, "TFrmTariffSet") && ok;
    auto* pages = tariffs.findChild<QTabWidget*>("pcTariff");
    // Index 0 is the first page, already pictured above as TFrmTariffSet. The loop takes pages 1
    // to 4 and names each picture after its entry here.
    const char* const kTabs[] = {"", "calledgrp", "formula", "rule", "mobile"};
    tariffs.show();
    for (int tab = 1; tab < 5; ++tab) {
        pages->setCurrentIndex(tab);
        // On the mobile page, the address filter is checked and filled before the query, so only
        // the 北京 entries are listed.
        if (tab == 4) {
            tariffs.findChild<QCheckBox*>("lblMobileAddr")->setChecked(true);
            tariffs.findChild<QLineEdit*>("edtMobileAddr")->setText("北京");
        }
        tariffs.btnQryClick();
        tariffs.show();
        ok = Save(tariffs, folder, QString("TFrmTariffSet-") + kTabs[tab]) && ok;
    }

    TFrmMobile import(db, {false, true, "", "北京"}, "RT001", &parent);
    ok = Save(import, folder, "TFrmMobile") && ok;
    TFrmTypeList choice(&parent);
    ok = Save(choice, folder, "TFrmTypeList") && ok;
    TdlgMultiple multiplier(db, "RT001", &parent);
    ok = Save(multiplier, folder, "TdlgMultiple") && ok;
    return ok;
}
