#pragma once

#include "csettlement.h"

#include <QDialog>

#include <string>

class CDBOper;
class IPortMonitor;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The settlement window of one booth phone: its unpaid tickets, the figures, and the completion
// that takes the money. Modeless and on top. Opened for a tile with the phone fixed, or with the
// phone typed (phone id -1). Whoever receives closed() destroys it.
class TFrmChargeMgr : public QDialog {
    Q_OBJECT
public:
    // monitor: the lock decision and the close command (null: none); operId: the operator logged
    // in; phoneId: the tile's phone, or -1 to have it typed. A tile's window loads at once.
    TFrmChargeMgr(CDBOper& db, IPortMonitor* monitor, std::string operId, int phoneId,
                  QWidget* parent = nullptr);

    CSettlement& Core() { return core_; }
    // Every load and the computation of a tile's window succeeded.
    bool Loaded() const { return loaded_; }
    // The last completion succeeded.
    bool Settled() const { return settled_; }
    bool Closing() const { return closing_; }

    // The completion as the tile's one-click settlement runs it: with the figures as loaded.
    CSettlement::Outcome CompleteNow();
    // A new ticket of this phone was kept: it is listed and summed unless a completion runs.
    void TicketArrived();

    // The handlers, named as the form binds them.
    void edtPortIDExit();
    void edtCurrentExit();
    void edtDisChargeExit();
    void btnCompleteClick();
    void btnDealBillClick();
    // The receipt of the figures and tickets shown, in the print preview.
    void btnPrintClick();
    // The ticket history of this phone.
    void btnHistTicketClick();

signals:
    // Posted (queued) when the window closes.
    void closed(TFrmChargeMgr* window);
    // A completion wrote its settlement: the phone's tile reloads.
    void settlementWritten(int phoneId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Esc closes the window like its exit button.
    void reject() override { close(); }

private:
    void CreateForm();
    void ChoosePhone(bool leaving);
    bool Compute();
    void FillCash();
    void ShowTickets();
    void ShowFigures();

    CSettlement core_;
    std::string operId_;
    bool loaded_ = false;
    bool settled_ = false;
    bool closing_ = false;
    int selectedRow_ = -1;
    std::string chosenText_;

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
