/*
 * Runs the income query for the operator logged in over the chosen period and optional phone, then
 * fills the pay record list and the sum. The query's result decides how much of the screen
 * changes. Printing reads the list and the sum label back rather than querying again. The history
 * button opens the ticket history with the same phone filter and period.
 */
#include "reports/ui/tdlgstat.h"

#include "common/trace.h"
#include "reports/creportpainter.h"
#include "reports/trptstat.h"
#include "reports/ui/tdlgreportpreview.h"
#include "reports/ui/tfrmhisticket.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>

TdlgStat::TdlgStat(CDBOper& db, std::string curOperId, QWidget* parent)
    : QDialog(parent), db_(db), query_(db), curOperId_(std::move(curOperId)) {
    CreateForm();
    // Starts unfiltered with the phone field disabled; the checkbox enables it. With the form's
    // times at 00:00, the default period runs from today 00:00 to tomorrow 00:00.
    RBPhoneID->setChecked(false);
    edtPhoneID->setEnabled(false);
    edtSDate->setDate(QDate::currentDate());
    edtEDate->setDate(QDate::currentDate().addDays(1));
    connect(RBPhoneID, &QCheckBox::toggled, edtPhoneID, &QWidget::setEnabled);
    connect(bsSkinBtnOK, &QPushButton::clicked, this, &TdlgStat::bsSkinBtnOKClick);
    connect(bsSkinBtnExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnPrint, &QPushButton::clicked, this, &TdlgStat::btnPrintClick);
    connect(bsSkinBtnHisTicket, &QPushButton::clicked, this, &TdlgStat::bsSkinBtnHisTicketClick);
}

QString TdlgStat::Start() const {
    // Date and time joined as "yyyy-MM-dd HH:mm:ss", the text passed to the query and to the
    // report.
    return edtSDate->date().toString("yyyy-MM-dd") + " " + edtSTime->time().toString("HH:mm:ss");
}

QString TdlgStat::End() const {
    return edtEDate->date().toString("yyyy-MM-dd") + " " + edtETime->time().toString("HH:mm:ss");
}

void TdlgStat::bsSkinBtnOKClick() {
    TraceMsg(1, "Begin TdlgStat::bsSkinBtnOKClick");
    std::vector<CIncomeQuery::Row> rows;
    Money sum;
    const CIncomeQuery::Result result =
        query_.Query(curOperId_, Start().toStdString(), End().toStdString(), RBPhoneID->isChecked(),
                     edtPhoneID->text().toStdString(), rows, sum);
    // A refused query leaves the list and sum as they were.
    if (result == CIncomeQuery::Result::kRefused) return;
    lvPayRecord->clear();
    // A failed query empties both the list and the sum, which also keeps Print from printing.
    if (result == CIncomeQuery::Result::kFailed) {
        // No sum that could be taken for the income.
        lblMoney->clear();
        return;
    }
    QList<QTreeWidgetItem*> items;
    for (const CIncomeQuery::Row& row : rows) {
        items << new QTreeWidgetItem(
            QStringList{QString::fromStdString(row.userCsn), QString::fromStdString(row.phoneId),
                        QString::fromStdString(row.amount.Text2()), QString::fromStdString(row.operDate)});
    }
    lvPayRecord->addTopLevelItems(items);
    lblMoney->setText(QString::fromStdString(sum.Text2()));
    TraceMsg(1, "End   TdlgStat::bsSkinBtnOKClick");
}

void TdlgStat::btnPrintClick() {
    // There is nothing to print until a query has filled the list.
    if (lvPayRecord->topLevelItemCount() == 0) return;
    TRptStat::Values values;
    values.startTime = Start();
    values.endTime = End();
    values.userId = QString::fromStdString(curOperId_);
    // The sum is the label's text as last shown, while the period is read from the edits as they
    // stand now.
    values.charge = lblMoney->text();
    for (int n = 0; n < lvPayRecord->topLevelItemCount(); ++n) {
        const QTreeWidgetItem* item = lvPayRecord->topLevelItem(n);
        values.rows.push_back({item->text(0), item->text(1), item->text(2), item->text(3)});
    }
    const ReportDocument document = TRptStat::Build(values);
    TdlgReportPreview::Preview(this, "收入统计", {document.pageSize, CReportPainter::Record(document)});
}

void TdlgStat::bsSkinBtnHisTicketClick() {
    TFrmHisTicket history(db_, this);
    history.SetPhoneFilter(RBPhoneID->isChecked(), edtPhoneID->text());
    history.SetPeriod(edtSDate->date(), edtSTime->time().toString("HH:mm:ss"), edtEDate->date(),
                      edtETime->time().toString("HH:mm:ss"));
    history.exec();
}

bool TdlgStat::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == edtSDate || watched == edtEDate) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            (watched == edtSDate ? edtSTime : edtETime)->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
