#pragma once

#include "cashier/csettlement.h"

#include <QDialog>
#include <QString>

#include <string>

class CDBOper;
class IPortMonitor;
class TDataModuleMgr;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The settlement window of one booth phone: its unpaid tickets, the figures, and the completion
// that takes the money. Modeless and on top. Opened for a tile with the phone fixed, or by the
// main window with the phone typed (phone id -1). Whoever receives closed() destroys it.
//
// A phone has at most one settlement window, held either by its tile or by the main window: a
// tile opening a phone that the main window's window shows takes that window over, and a phone
// typed into the main window's window whose tile holds one passes the tile's window to the main
// window, and the typed-into window closes.
class TFrmChargeMgr : public QDialog {
    Q_OBJECT
public:
    enum class Holder { kTile, kMain };

    // monitor: the lock decision and the close command (null: none); module: who is logged in,
    // asked at each completion, since a window outlives a handover; phoneId: the tile's phone,
    // or -1 to have it typed. A tile's window loads at once.
    TFrmChargeMgr(CDBOper& db, IPortMonitor* monitor, const TDataModuleMgr& module, int phoneId,
                  QWidget* parent = nullptr);
    ~TFrmChargeMgr() override;

    Holder GetHolder() const { return holder_; }
    // Passes the window to holder: a tile's window has its phone fixed, the main window's takes
    // another phone typed. Emits handedOver.
    void HandTo(Holder holder);
    // The open (not closing) window of phoneId held by holder; null when there is none.
    static TFrmChargeMgr* Held(int phoneId, Holder holder);
    // The open window the main window holds, whatever its phone; null when there is none.
    static TFrmChargeMgr* HeldByMain();
    // Types the phone into the phone field and chooses it, as the cashier does.
    void PresetPhone(int phoneId);
    int PhoneId() const { return core_.PhoneId(); }

    CSettlement& Core() { return core_; }
    // Every load and the computation of a tile's window succeeded.
    bool Loaded() const { return loaded_; }
    // The last completion succeeded.
    bool Settled() const { return settled_; }
    bool Closing() const { return closing_; }

    // The completion, for 缴纳话费 and for the tile's one-click settlement alike: with the figures
    // as they stand, after the off-hook question when the booth is in a call.
    CSettlement::Outcome CompleteNow();
    // Whether a completion locks the booth: the shop's setting as the main window read it.
    void SetAutoLock(bool autoLock);
    // A window that was never shown (made for a one-click settlement) goes: it is no longer
    // offered to anyone and is destroyed at the next turn of the event loop.
    void Discard();
    // The phone's unpaid tickets changed (a ticket was kept, or the port monitor deleted a cut-off
    // ticket or made it a normal one): the list and the sums are read again unless a completion
    // runs.
    void TicketsChanged();

    // The handlers, named as the form binds them.
    void edtPortIDExit();
    void edtCurrentExit();
    void edtDisChargeExit();
    void btnCompleteClick();
    void btnDealBillClick();
    // The receipt of the figures and tickets shown, printed and kept; with no ticket listed, the
    // receipt this window last printed for the phone, printed again.
    void btnPrintClick();
    // The ticket history of this phone.
    void btnHistTicketClick();

signals:
    // Posted (queued) when the window closes.
    void closed(TFrmChargeMgr* window);
    // A completion wrote its settlement: the phone's tile reloads.
    void settlementWritten(int phoneId);
    // The window passed to another holder; the one that held it lets it go.
    void handedOver(TFrmChargeMgr* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Esc closes the window like its exit button.
    void reject() override { close(); }

private:
    void CreateForm();
    void ChoosePhone(bool leaving);
    // The list and the sums read again, the ticket chosen for disposition forgotten.
    void ReloadTickets();
    bool Compute();
    void FillCash();
    void ShowTickets();
    void ShowFigures();
    // Tickets are listed, or this window printed a receipt of the phone shown.
    bool CanPrint() const;
    // What the core has to tell the cashier, shown now.
    void ShowCoreMessages();
    // A load's result once its messages are shown: true when it succeeded.
    bool Told(int loaded);

    CSettlement core_;
    const TDataModuleMgr& module_;
    bool loaded_ = false;
    bool settled_ = false;
    bool closing_ = false;
    // The off-hook question is open.
    bool asking_ = false;
    Holder holder_ = Holder::kTile;
    int selectedRow_ = -1;
    std::string chosenText_;
    // The receipt this window printed last: its phone and its kept texts.
    int receiptPhone_ = -1;
    QString receiptData_;
    // Enter in the phone field moves on to the cash: that leaving of the field is not the one that
    // moves on to 缴纳话费.
    bool phoneEntered_ = false;

    QLabel* lblNPortID = nullptr;
    QLineEdit* edtPortID = nullptr;
    QTableWidget* sgTicket = nullptr;
    QLabel* lblNCallFee = nullptr;
    QLabel* lblCallFee = nullptr;
    QLabel* bsSkinStdLblAccDisctFee = nullptr;
    QLabel* lblAccDisctFee = nullptr;
    QLabel* lblNService = nullptr;
    QLabel* lblService = nullptr;
    QLabel* lblNTotal = nullptr;
    QLabel* lblTotal = nullptr;
    QLabel* lblNPre = nullptr;
    QLabel* lblPre = nullptr;
    QLabel* bsSkinStdLblCurrent = nullptr;
    QLineEdit* edtCurrent = nullptr;
    QLabel* bsSkinStdLblDisctCharge = nullptr;
    QLineEdit* edtDisCharge = nullptr;
    QLabel* lblReturn = nullptr;
    QLineEdit* edtReturn = nullptr;
    QLabel* lblNTimeLong = nullptr;
    QLabel* lblTimeLong = nullptr;
    QPushButton* btnComplete = nullptr;
    QPushButton* btnDealBill = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnHistTicket = nullptr;
    QPushButton* btnExit = nullptr;
};
