/*
 * Drives the prepaid window. The phone field picks a booth through CPreChargeMgrCore, the two
 * buttons send the typed amount to the core's deposit or refund, and each outcome decides what the
 * window shows or focuses next. Every call into the core is followed by showing the messages it
 * collected, so a failure is reported at the step that caused it. An event filter on the phone and
 * amount fields turns Enter and focus loss into phone choices, and swallows keys that KeyCheck
 * refuses.
 */
#include "cashier/ui/tfrmprechargemgr.h"

#include "cashier/ui/keycheck.h"
#include "cashier/ui/showmessages.h"
#include "common/trace.h"
#include "store/tdatamodulemgr.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Both the main keyboard's Return and the keypad's Enter count.
bool IsEnter(const QKeyEvent& event) {
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

// Surrounding spaces are dropped, so a field holding only spaces reads as empty.
std::string Text(const QLineEdit* edit) {
    return edit->text().trimmed().toStdString();
}

}  // namespace

TFrmPreChargeMgr::TFrmPreChargeMgr(CDBOper& db, IPortMonitor* monitor, const TDataModuleMgr& module,
                                   QWidget* parent)
    : QDialog(parent), core_(db, monitor), module_(module) {
    CreateForm();
    connect(bsSkinBtnAddPreCharge, &QPushButton::clicked, this,
            &TFrmPreChargeMgr::bsSkinBtnAddPreChargeClick);
    connect(bsSkinBtnReducePreCharge, &QPushButton::clicked, this,
            &TFrmPreChargeMgr::bsSkinBtnReducePreChargeClick);
    // The exit button closes through reject, as Esc does.
    connect(bsSkinBtnExit, &QPushButton::clicked, this, &QDialog::reject);
}

// Goes through ChoosePhone as a typed phone would, so chosenText_ records it, and leaving the
// field unchanged later does not look the phone up again.
void TFrmPreChargeMgr::SetPhone(int phoneId) {
    edtPortID->setText(QString::number(phoneId));
    ChoosePhone();
}

// The balance is read again each time the window is shown. With a phone found, focus goes to the
// amount, selected so that typing replaces it.
void TFrmPreChargeMgr::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    TraceMsg(1, "Begin TFrmPreChargeMgr::FormShow");
    if (ReadBalance()) ShowBalance();
    if (core_.PhoneFound()) {
        edtMoney->setFocus();
        edtMoney->selectAll();
    } else {
        edtPortID->setFocus();
    }
    TraceMsg(1, "End   TFrmPreChargeMgr::FormShow");
}

void TFrmPreChargeMgr::ShowBalance() {
    edtBalance->setText(QString::fromStdString(core_.Balance().Text2()));
    edtMoney->setText("0.00");
}

void TFrmPreChargeMgr::ChoosePhone() {
    // Stored before the lookup, so a phone that was not found is not looked up again when the
    // field is left unchanged.
    chosenText_ = Text(edtPortID);
    const bool found = core_.SetPhone(Text(edtPortID)) == 1;
    ShowMessages(core_.TakeMessages());
    bsSkinBtnAddPreCharge->setEnabled(found);
    bsSkinBtnReducePreCharge->setEnabled(found);
    if (!found) edtPortID->setFocus();
    if (ReadBalance()) ShowBalance();
}

bool TFrmPreChargeMgr::ReadBalance() {
    const bool read = core_.ReadBalance().has_value();
    ShowMessages(core_.TakeMessages());
    return read;
}

void TFrmPreChargeMgr::edtPortIDExit() {
    // Leaving the field again without a change keeps the amount typed meanwhile.
    const std::string text = Text(edtPortID);
    // An empty field chooses nothing and leaves the core's phone as it was.
    if (!text.empty() && text != chosenText_) ChoosePhone();
}

void TFrmPreChargeMgr::bsSkinBtnAddPreChargeClick() {
    // The phone is passed as it is typed now, even if leaving the field has not yet chosen it.
    Finished(core_.AddPreCharge(Text(edtMoney), Text(edtPortID), module_.CurOperID));
}

void TFrmPreChargeMgr::bsSkinBtnReducePreChargeClick() {
    Finished(core_.ReducePreCharge(Text(edtMoney), Text(edtPortID), module_.CurOperID));
}

void TFrmPreChargeMgr::Finished(CPreChargeMgrCore::Outcome outcome) {
    // Messages are shown first, so the cashier reads them before focus moves.
    ShowMessages(core_.TakeMessages());
    // The figures shown change only after a successful write.
    switch (outcome) {
        case CPreChargeMgrCore::Outcome::kDone:
            ShowBalance();
            break;
        // A refused amount is selected for retyping. A refused phone resets the buttons from
        // whether the core still holds a found phone.
        case CPreChargeMgrCore::Outcome::kAskAmount:
            edtMoney->setFocus();
            edtMoney->selectAll();
            break;
        case CPreChargeMgrCore::Outcome::kAskPhone:
            bsSkinBtnAddPreCharge->setEnabled(core_.PhoneFound());
            bsSkinBtnReducePreCharge->setEnabled(core_.PhoneFound());
            edtPortID->setFocus();
            break;
        case CPreChargeMgrCore::Outcome::kFailed:
        case CPreChargeMgrCore::Outcome::kNothing:
            break;
    }
}

// Focus loss on the phone field chooses the phone if it changed. Enter in the phone field chooses
// it (when not empty) and moves to the amount; Enter in the amount moves to the deposit button
// rather than depositing. Both Enter cases return true, so the field never sees them.
bool TFrmPreChargeMgr::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && watched == edtPortID) {
        edtPortIDExit();
    } else if (event->type() == QEvent::KeyPress && (watched == edtPortID || watched == edtMoney)) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (IsEnter(key)) {
            if (watched == edtPortID) {
                // Enter looks the phone up again even when it is unchanged, unlike leaving the
                // field.
                if (!Text(edtPortID).empty()) ChoosePhone();
                // Moving focus causes the phone field's FocusOut. Because chosenText_ now matches,
                // edtPortIDExit does not look the phone up a second time.
                edtMoney->setFocus();
                edtMoney->selectAll();
            } else {
                bsSkinBtnAddPreCharge->setFocus();
            }
            return true;
        }
        // Other keys go to KeyCheck, with 1 for the amount and 0 for the phone; a refused key is
        // consumed here.
        if (!KeyCheck(key, watched == edtMoney ? 1 : 0)) return true;
    }
    return QDialog::eventFilter(watched, event);
}
