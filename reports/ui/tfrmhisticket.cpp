/*
 * Implements the history ticket dialog. It turns the period edits and the two optional filters
 * into a CHisTicketQuery::Filter, runs the query, and fills the grid and the three totals from the
 * result. The constructor loads the call-type names into the combo box and ties each checkbox to
 * enabling its field. Grid reads the table back as shown for TdlgOutput, and btnReprintClick hands
 * the dates and phone to the receipt archive dialog. CreateForm must run before anything else,
 * because every widget pointer is null until then.
 */
#include "reports/ui/tfrmhisticket.h"

#include "common/trace.h"
#include "reports/ui/creceiptprint.h"
#include "reports/ui/tdlgoutput.h"
#include "reports/ui/tdlgreceiptarchive.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>

namespace {

// Joins one date edit and one time edit into "yyyy-MM-dd HH:mm:ss"; May 1st 2024 with 08:00 gives
// "2024-05-01 08:00:00".
QString Stamp(const QDateEdit* date, const QTimeEdit* time) {
    return date->date().toString("yyyy-MM-dd") + " " + time->time().toString("HH:mm:ss");
}

}  // namespace

TFrmHisTicket::TFrmHisTicket(CDBOper& db, QWidget* parent) : QDialog(parent), db_(db), query_(db) {
    // Creates every widget the following lines use; before this call all the pointers are null.
    CreateForm();
    RBCallType->setChecked(false);
    cbCallType->setEnabled(false);
    RBPhoneID->setChecked(false);
    edtPhoneID->setEnabled(false);
    bsSkinDateEdStartDate->setDate(QDate::currentDate());
    bsSkinDateEdEndDate->setDate(QDate::currentDate().addDays(1));
    // If loading fails, the combo stays empty, and a type filter would then carry an empty name.
    if (query_.LoadCallTypes()) {
        for (const ParamCode& type : query_.CallTypes())
            cbCallType->addItem(QString::fromStdString(type.name));
    }
    connect(RBCallType, &QCheckBox::toggled, cbCallType, &QWidget::setEnabled);
    connect(RBPhoneID, &QCheckBox::toggled, edtPhoneID, &QWidget::setEnabled);
    connect(bsSkinBtnQry, &QPushButton::clicked, this, &TFrmHisTicket::bsSkinBtnQryClick);
    connect(btnOutTicket, &QPushButton::clicked, this, &TFrmHisTicket::btnOutTicketClick);
    connect(btnReprint, &QPushButton::clicked, this, &TFrmHisTicket::btnReprintClick);
    // Exit accepts the dialog, so a caller's exec() returns Accepted.
    connect(btnExit, &QPushButton::clicked, this, &QDialog::accept);
}

// The field is enabled directly as well, because setChecked emits toggled only when the state
// changes. The phone is trimmed before it is stored.
void TFrmHisTicket::SetPhoneFilter(bool on, const QString& phone) {
    RBPhoneID->setChecked(on);
    edtPhoneID->setEnabled(on);
    edtPhoneID->setText(phone.trimmed());
}

// The times must use the HH:mm:ss form, e.g. "08:00:00".
void TFrmHisTicket::SetPeriod(const QDate& startDate, const QString& startTime, const QDate& endDate,
                              const QString& endTime) {
    bsSkinDateEdStartDate->setDate(startDate);
    bsSkinTimeEdStartTime->setTime(QTime::fromString(startTime, "HH:mm:ss"));
    bsSkinDateEdEndDate->setDate(endDate);
    bsSkinTimeEdEndTime->setTime(QTime::fromString(endTime, "HH:mm:ss"));
}

// Every filter field is read even when its checkbox is off; byType and byPhone tell the query
// which fields apply.
void TFrmHisTicket::bsSkinBtnQryClick() {
    TraceMsg(1, "Begin TFrmHisTicket::bsSkinBtnQryClick");
    CHisTicketQuery::Filter filter;
    filter.start = Stamp(bsSkinDateEdStartDate, bsSkinTimeEdStartTime).toStdString();
    filter.end = Stamp(bsSkinDateEdEndDate, bsSkinTimeEdEndTime).toStdString();
    filter.byType = RBCallType->isChecked();
    filter.typeName = cbCallType->currentText().toStdString();
    filter.byPhone = RBPhoneID->isChecked();
    filter.phoneText = edtPhoneID->text().toStdString();
    std::vector<CHisTicketQuery::Row> rows;
    CHisTicketQuery::Totals totals;
    switch (query_.Query(filter, rows, totals)) {
        case CHisTicketQuery::Result::kDone:
            ShowRows(rows, totals);
            break;
        // Nothing here shows a message. The grid and totals keep the previous result, and focus
        // moves to the phone field for correction.
        case CHisTicketQuery::Result::kRefused:
            edtPhoneID->setFocus();
            break;
        case CHisTicketQuery::Result::kFailed:
            // No rows and no totals that could be taken for a result.
            ClearRows();
            break;
    }
    TraceMsg(1, "End   TFrmHisTicket::bsSkinBtnQryClick");
}

// Leaves the single placeholder row and blank totals, unlike an empty successful query, which
// shows zero totals.
void TFrmHisTicket::ClearRows() {
    sgTicket->clearContents();
    sgTicket->setRowCount(1);
    lblTotalMoney->clear();
    lblTotalTimelong->clear();
    lblTotalCounter->clear();
}

void TFrmHisTicket::ShowRows(const std::vector<CHisTicketQuery::Row>& rows,
                             const CHisTicketQuery::Totals& totals) {
    // Repainting is paused while every item is replaced and resumed once the grid is complete.
    sgTicket->setUpdatesEnabled(false);
    sgTicket->clearContents();
    // With no ticket the grid keeps one empty row.
    sgTicket->setRowCount(std::max<int>(1, static_cast<int>(rows.size())));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        // The cell texts come from CHisTicketQuery in header order; the table takes ownership of
        // each new item.
        const std::vector<std::string> cells = CHisTicketQuery::Cells(rows[r]);
        for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
            sgTicket->setItem(r, c, new QTableWidgetItem(QString::fromStdString(cells[c])));
        }
    }
    sgTicket->setUpdatesEnabled(true);
    lblTotalMoney->setText(QString::fromStdString(totals.fee.Text2()));
    lblTotalTimelong->setText(QString::fromStdString(CHisTicketQuery::DurationText(totals.seconds)));
    lblTotalCounter->setText(QString::number(totals.counter));
}

// Walks every grid row, giving missing cells empty text, and keeps only rows with at least one
// item.
ExportGrid TFrmHisTicket::Grid() const {
    ExportGrid grid;
    grid.headers = CHisTicketQuery::Headers();
    for (int r = 0; r < sgTicket->rowCount(); ++r) {
        std::vector<std::string> row;
        bool any = false;
        for (int c = 0; c < sgTicket->columnCount(); ++c) {
            const QTableWidgetItem* item = sgTicket->item(r, c);
            row.push_back(item ? item->text().toStdString() : std::string());
            any = any || item != nullptr;
        }
        // The empty row an empty grid keeps is no ticket.
        if (any) grid.rows.push_back(std::move(row));
    }
    return grid;
}

void TFrmHisTicket::btnOutTicketClick() {
    // The export dialog gets the grid as currently shown, not a new query.
    TdlgOutput dialog(Grid(), this);
    dialog.exec();
}

void TFrmHisTicket::btnReprintClick() {
    // The phone is passed only while its filter is on. Only the dates, not the times, bound the
    // receipts offered.
    const QString phone = RBPhoneID->isChecked() ? edtPhoneID->text().trimmed() : QString();
    TdlgReceiptArchive dialog(db_, CReceiptArchive(CReceiptPrint::ArchiveFolder()),
                              bsSkinDateEdStartDate->date(), bsSkinDateEdEndDate->date(), phone, this);
    dialog.exec();
}
