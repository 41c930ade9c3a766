#include "cashier/ui/tfrmchargemgr.h"

#include "cashier/ui/keycheck.h"
#include "cashier/ui/showmessages.h"
#include "cashier/ui/tfrmbilldeal.h"
#include "common/messages.h"
#include "common/trace.h"
#include "reports/trptcharge.h"
#include "reports/ui/creceiptprint.h"
#include "reports/ui/tfrmhisticket.h"
#include "store/tdatamodulemgr.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableWidget>

#include <algorithm>
#include <vector>

namespace {

constexpr const char* kOffHook =
    "该话机正在通话中,关闭话机继续收费选择[是],不关闭话机继续收费选择[否],停止收费选择[取消]!";

bool IsEnter(const QKeyEvent& event) {
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

std::string Text(const QLineEdit* edit) {
    return edit->text().trimmed().toStdString();
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Every settlement window alive, for the hand-over between tiles and the main window (GUI thread).
std::vector<TFrmChargeMgr*>& LiveWindows() {
    static std::vector<TFrmChargeMgr*> windows;
    return windows;
}

// A window that stays on top would hide a message box shown for it; the flag is lifted while the
// box is up.
class StayOnTopLifted {
public:
    explicit StayOnTopLifted(QWidget& window) : window_(window) { Set(false); }
    ~StayOnTopLifted() { Set(true); }
    StayOnTopLifted(const StayOnTopLifted&) = delete;
    StayOnTopLifted& operator=(const StayOnTopLifted&) = delete;

private:
    void Set(bool onTop) {
        const bool visible = window_.isVisible();
        window_.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        // Changing a window's flags hides it.
        if (visible) window_.show();
    }
    QWidget& window_;
};

}  // namespace

TFrmChargeMgr::TFrmChargeMgr(CDBOper& db, IPortMonitor* monitor, const TDataModuleMgr& module, int phoneId,
                             QWidget* parent)
    : QDialog(parent), core_(db, monitor), module_(module) {
    LiveWindows().push_back(this);
    holder_ = phoneId >= 0 ? Holder::kTile : Holder::kMain;
    CreateForm();
    connect(btnComplete, &QPushButton::clicked, this, &TFrmChargeMgr::btnCompleteClick);
    connect(btnDealBill, &QPushButton::clicked, this, &TFrmChargeMgr::btnDealBillClick);
    connect(btnPrint, &QPushButton::clicked, this, &TFrmChargeMgr::btnPrintClick);
    connect(btnHistTicket, &QPushButton::clicked, this, &TFrmChargeMgr::btnHistTicketClick);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::close);
    connect(sgTicket, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (row < 0 || row >= static_cast<int>(core_.Tickets().size())) return;
        selectedRow_ = row;
        btnDealBill->setEnabled(true);
    });
    if (phoneId >= 0) {
        edtPortID->setText(QString::number(phoneId));
        edtPortID->setEnabled(false);
        chosenText_ = Text(edtPortID);
        core_.SetPhone(phoneId);
        loaded_ = core_.LoadAll();
        ShowCoreMessages();
        ShowTickets();
        ShowFigures();
    } else {
        ShowTickets();
        ShowFigures();
    }
}

TFrmChargeMgr::~TFrmChargeMgr() {
    auto& windows = LiveWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

void TFrmChargeMgr::HandTo(Holder holder) {
    holder_ = holder;
    edtPortID->setEnabled(holder == Holder::kMain);
    emit handedOver(this);
}

TFrmChargeMgr* TFrmChargeMgr::Held(int phoneId, Holder holder) {
    for (TFrmChargeMgr* window : LiveWindows()) {
        if (!window->closing_ && window->holder_ == holder && window->core_.PhoneId() == phoneId &&
            phoneId >= 0)
            return window;
    }
    return nullptr;
}

TFrmChargeMgr* TFrmChargeMgr::HeldByMain() {
    for (TFrmChargeMgr* window : LiveWindows()) {
        if (!window->closing_ && window->holder_ == Holder::kMain) return window;
    }
    return nullptr;
}

void TFrmChargeMgr::Discard() {
    closing_ = true;
    deleteLater();
}

void TFrmChargeMgr::PresetPhone(int phoneId) {
    edtPortID->setText(QString::number(phoneId));
    ChoosePhone(true);
}

void TFrmChargeMgr::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    btnDealBill->setEnabled(false);
    if (loaded_) FillCash();
    if (edtPortID->isEnabled()) {
        edtPortID->setFocus();
    } else {
        edtCurrent->setFocus();
        edtCurrent->selectAll();
    }
}

void TFrmChargeMgr::closeEvent(QCloseEvent* event) {
    closing_ = true;
    event->accept();
    // The receiver destroys the window: never from inside its own close.
    QMetaObject::invokeMethod(
        this, [this] { emit closed(this); }, Qt::QueuedConnection);
}

void TFrmChargeMgr::ChoosePhone(bool leaving) {
    const std::string text = Text(edtPortID);
    if (text.empty()) return;
    // Leaving the field chooses the phone again only when the cashier typed into it since; a phone
    // whose figures could not be loaded is loaded again when it is typed (or Enter is pressed)
    // again, so a database that was away strands no booth.
    if (leaving && text == chosenText_ && (loaded_ || !edtPortID->isModified())) return;
    chosenText_ = text;
    // Also keeps a message box of a failing load, which takes the focus, from choosing again.
    edtPortID->setModified(false);
    loaded_ = false;
    bool number = !text.empty() && text.size() <= 9;
    for (char c : text) number = number && c >= '0' && c <= '9';
    if (number && holder_ == Holder::kMain) {
        // The phone's tile has its window open already: that one passes to the main window and
        // this one goes, so the phone is never settled in two windows.
        if (TFrmChargeMgr* other = Held(std::stoi(text), Holder::kTile)) {
            other->HandTo(Holder::kMain);
            other->showNormal();
            other->raise();
            other->activateWindow();
            close();
            return;
        }
    }
    core_.SetPhone(number ? std::stoi(text) : -1);
    selectedRow_ = -1;
    // The shop's discount and service fee apply to a phone typed here as to a tile's.
    loaded_ = number && Told(core_.LoadDiscount()) && Told(core_.LoadServiceFee()) &&
              Told(core_.LoadPrepaid()) && Told(core_.LoadTickets()) && Compute();
    ShowTickets();
    ShowFigures();
    // Enter and leaving the field give the same figures.
    if (loaded_) FillCash();
}

void TFrmChargeMgr::edtPortIDExit() {
    ChoosePhone(true);
    if (btnComplete->isEnabled() && !phoneEntered_) btnComplete->setFocus();
}

void TFrmChargeMgr::edtCurrentExit() {
    Compute();
}

void TFrmChargeMgr::edtDisChargeExit() {
    Compute();
}

bool TFrmChargeMgr::Compute() {
    CSettlement::Field bad = CSettlement::Field::kNone;
    const bool done = core_.Compute(Text(edtCurrent), Text(edtDisCharge), &bad);
    ShowCoreMessages();
    if (!done) {
        QLineEdit* field = bad == CSettlement::Field::kOnSite ? edtDisCharge : edtCurrent;
        field->setFocus();
        field->selectAll();
        return false;
    }
    ShowFigures();
    return true;
}

void TFrmChargeMgr::FillCash() {
    if (!core_.FillCash()) return;
    edtCurrent->setText(Q(core_.Figs().cash.Text2()));
    ShowFigures();
}

CSettlement::Outcome TFrmChargeMgr::CompleteNow() {
    // Only a settlement whose every figure could be made is taken without the cashier looking.
    if (!loaded_) return CSettlement::Outcome::kFailed;
    CSettlement::OffHookAnswer offHook = CSettlement::OffHookAnswer::kNotAsked;
    if (core_.OffHookQuestion()) {
        // The list stays as summed while the cashier is asked.
        const QScopedValueRollback asking(asking_, true);
        const int answer = ShowYesNoCancel(kOffHook);
        offHook = answer == kAnswerCancel ? CSettlement::OffHookAnswer::kCancel
                  : answer == kAnswerYes  ? CSettlement::OffHookAnswer::kLock
                                          : CSettlement::OffHookAnswer::kLeaveOpen;
    }
    const CSettlement::Outcome outcome = core_.Complete(module_.CurOperID, offHook);
    ShowCoreMessages();
    settled_ = outcome == CSettlement::Outcome::kDone;
    if (settled_) {
        edtCurrent->clear();
        edtDisCharge->clear();
        emit settlementWritten(core_.PhoneId());
    }
    ShowTickets();
    ShowFigures();
    // The list may be what failed (a ticket that left the unpaid ones): the next completion, here
    // or from the tile, works on the tickets as they are now.
    if (outcome == CSettlement::Outcome::kFailed) ReloadTickets();
    return outcome;
}

void TFrmChargeMgr::btnCompleteClick() {
    TraceMsg(1, "Begin TFrmChargeMgr::btnCompleteClick");
    // What is typed counts, also when the field was never left.
    if (!Compute()) return;
    if (core_.Figs().change < Money()) {
        {
            StayOnTopLifted lifted(*this);
            ShowInfo("预存款和现金不够缴话费!");
        }
        edtCurrent->setFocus();
        return;
    }
    CompleteNow();
    btnDealBill->setEnabled(false);
    TraceMsg(1, "End   TFrmChargeMgr::btnCompleteClick");
}

void TFrmChargeMgr::btnDealBillClick() {
    if (selectedRow_ < 0 || selectedRow_ >= static_cast<int>(core_.Tickets().size())) return;
    TFrmBillDeal dialog(core_.Db(), core_, static_cast<std::size_t>(selectedRow_), module_.CurOperID, this);
    dialog.exec();
    selectedRow_ = -1;
    btnDealBill->setEnabled(false);
    ShowTickets();
    if (Compute()) emit settlementWritten(core_.PhoneId());
}

void TFrmChargeMgr::btnPrintClick() {
    if (core_.Tickets().empty()) {
        if (CanPrint()) CReceiptPrint::Reprint(this, core_.Db(), receiptData_);
        return;
    }
    TRptCharge::Values values{edtPortID->text(),
                              lblPre->text(),
                              lblCallFee->text(),
                              lblAccDisctFee->text(),
                              lblTotal->text(),
                              QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss"),
                              edtCurrent->text(),
                              lblService->text(),
                              edtDisCharge->text(),
                              edtReturn->text(),
                              {}};
    for (int row = 0; row < sgTicket->rowCount(); ++row) {
        auto cell = [this, row](int column) {
            const QTableWidgetItem* item = sgTicket->item(row, column);
            return item ? item->text() : QString();
        };
        if (cell(6).isEmpty()) continue;
        values.rows.push_back({cell(1), cell(2), cell(3), cell(4)});
    }
    // Printing is never waited for here: a receipt printer's port is served by another thread and
    // reports its trouble itself, so the settlement goes on whatever becomes of the paper.
    if (const auto kept = CReceiptPrint::PrintNew(this, core_.Db(), values)) {
        receiptPhone_ = core_.PhoneId();
        receiptData_ = kept->data;
    }
}

bool TFrmChargeMgr::CanPrint() const {
    return !core_.Tickets().empty() || (receiptPhone_ >= 0 && receiptPhone_ == core_.PhoneId());
}

void TFrmChargeMgr::btnHistTicketClick() {
    TFrmHisTicket history(core_.Db(), this);
    history.SetPhoneFilter(true, edtPortID->text());
    history.exec();
}

void TFrmChargeMgr::TicketsChanged() {
    if (asking_ || core_.Settling() || !core_.BoothFound()) return;
    ReloadTickets();
}

void TFrmChargeMgr::ReloadTickets() {
    if (!Told(core_.LoadTickets())) return;
    // A row number chosen before may now stand for another ticket.
    selectedRow_ = -1;
    btnDealBill->setEnabled(false);
    ShowTickets();
    Compute();
}

void TFrmChargeMgr::SetAutoLock(bool autoLock) {
    core_.SetAutoLock(autoLock);
}

void TFrmChargeMgr::ShowCoreMessages() {
    ShowMessages(core_.TakeMessages());
}

bool TFrmChargeMgr::Told(int loaded) {
    ShowCoreMessages();
    return loaded >= 0;
}

void TFrmChargeMgr::ShowTickets() {
    const std::vector<SettleTicket>& tickets = core_.Tickets();
    sgTicket->clearContents();
    // With no ticket the grid keeps one empty row.
    sgTicket->setRowCount(std::max<int>(1, static_cast<int>(tickets.size())));
    for (int row = 0; row < static_cast<int>(tickets.size()); ++row) {
        const SettleTicket& ticket = tickets[row];
        const QString cells[] = {ticket.valid ? "有效" : "无效",
                                 Q(ticket.called),
                                 Q(ticket.startTime),
                                 Q(ticket.stimeSpan),
                                 Q(ticket.fee.TextGeneral()),
                                 Q(ticket.counter),
                                 Q(ticket.csn),
                                 Q(ticket.rate.TextGeneral())};
        for (int column = 0; column < 8; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            sgTicket->setItem(row, column, item);
        }
    }
    const bool any = !tickets.empty();
    btnComplete->setEnabled(any);
    btnPrint->setEnabled(CanPrint());
    if (!any) btnDealBill->setEnabled(false);
}

void TFrmChargeMgr::ShowFigures() {
    const CSettlement::Figures& f = core_.Figs();
    lblCallFee->setText(Q(f.callFee.Text2()));
    lblAccDisctFee->setText(Q(f.accountDiscount.Text2()));
    lblService->setText(Q(f.serviceFee.Text2()));
    lblTotal->setText(Q(f.total.Text2()));
    lblPre->setText(Q(f.prepaid.Text2()));
    edtReturn->setText(Q(f.change.Text2()));
    lblTimeLong->setText(QString::number(f.minutes));
    btnComplete->setEnabled(!core_.Tickets().empty());
    btnPrint->setEnabled(CanPrint());
}

bool TFrmChargeMgr::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        if (watched == edtPortID) edtPortIDExit();
        if (watched == edtCurrent) edtCurrentExit();
        if (watched == edtDisCharge) edtDisChargeExit();
    } else if (event->type() == QEvent::KeyPress &&
               (watched == edtPortID || watched == edtCurrent || watched == edtDisCharge)) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (IsEnter(key)) {
            if (watched == edtPortID) {
                ChoosePhone(false);
                phoneEntered_ = true;
                edtCurrent->setFocus();
                phoneEntered_ = false;
            } else {
                Compute();
            }
            return true;
        }
        if (!KeyCheck(key, watched == edtPortID ? 0 : 1)) return true;
    }
    return QDialog::eventFilter(watched, event);
}
