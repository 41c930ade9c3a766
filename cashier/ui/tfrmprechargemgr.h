#pragma once

#include "cashier/cprechargemgrcore.h"

#include <QDialog>

#include <string>

class CDBOper;
class IPortMonitor;
class TDataModuleMgr;
class QLabel;
class QLineEdit;
class QPushButton;

// The prepaid window: adds to a booth phone's prepaid balance and refunds part or all of it.
// Modal; opened from a booth tile with its phone preset, or with the phone typed.
class TFrmPreChargeMgr : public QDialog {
    Q_OBJECT
public:
    // monitor: the port monitor's core, which unlocks the booth after a deposit (null: none);
    // module: who is logged in, asked at each deposit or refund.
    TFrmPreChargeMgr(CDBOper& db, IPortMonitor* monitor, const TDataModuleMgr& module,
                     QWidget* parent = nullptr);

    // Presets the phone, as a tile does: its number in the phone field, the phone chosen.
    void SetPhone(int phoneId);
    const CPreChargeMgrCore& Core() const { return core_; }

    // The handlers, named as the form binds them.
    void edtPortIDExit();
    void bsSkinBtnAddPreChargeClick();
    void bsSkinBtnReducePreChargeClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateForm();
    // The phone typed: its booth looked up, the buttons follow, the balance read and shown.
    void ChoosePhone();
    void ShowBalance();
    // The balance read into the core, its failure shown; true when it was read.
    bool ReadBalance();
    void Finished(CPreChargeMgrCore::Outcome outcome);

    CPreChargeMgrCore core_;
    const TDataModuleMgr& module_;
    std::string chosenText_;  // the phone text last chosen

    QLabel* bsSkinStdLblPortID = nullptr;
    QLineEdit* edtPortID = nullptr;
    QLabel* bsSkinStdLblPreCharge = nullptr;
    QLineEdit* edtBalance = nullptr;
    QLabel* bsSkinStdLblAgentPreCharge = nullptr;
    QLineEdit* edtMoney = nullptr;
    QPushButton* bsSkinBtnAddPreCharge = nullptr;
    QPushButton* bsSkinBtnReducePreCharge = nullptr;
    QPushButton* bsSkinBtnExit = nullptr;
};
