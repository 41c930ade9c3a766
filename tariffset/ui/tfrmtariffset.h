#pragma once

#include "tariff/tariffreload.h"
#include "tariffset/ctariffeditstate.h"
#include "tariffset/ctariffstore.h"

#include <QDialog>

#include <functional>
#include <string>

class CDBOper;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class QWidget;

// "计费策略": the shop owner's editor of everything that prices a call. The tariff engine reads
// the tables when the program starts, so the window reminds of a restart after a change; where
// the program gives it a tariff switch, 立即启用新资费 puts the new tables to use at once instead.
class TFrmTariffSet : public QDialog {
    Q_OBJECT
public:
    // Opens the help at a topic (the class name of the window asking).
    using HelpHandler = std::function<void(const std::string& topic)>;
    // Starts the running engine's switch to the tables as they are now and returns; done may be
    // called on any thread.
    using TariffSwitch = std::function<void(TariffReloadDone done)>;

    // operRight: the rights code of the operator logged in (the cashier profile changes nothing);
    // help: what 帮助 does, nothing when empty.
    TFrmTariffSet(CDBOper& db, std::string operRight, HelpHandler help = {}, QWidget* parent = nullptr);

    const CTariffEditState& EditState() const { return state_; }

    // Offers 立即启用新资费 (and the offer at the restart reminder) through run; the switch is
    // written to the operation log as operId's.
    void SetTariffSwitch(TariffSwitch run, std::string operId);
    bool Switching() const { return switching_; }

    // The shop follows its chain's tariff: the window shows it and refuses every change.
    void SetFollowsChain(bool follows);

    void pcTariffChange();
    void btnAddClick();
    void btnModifyClick();
    void btnDeleteClick();
    bool btnSaveClick();
    void btnCancelClick();
    void btnMModClick();
    void btnQryClick();
    void btnExitClick();
    void btnHelpClick();
    void btnApplyTariffClick();
    void lvCallTypeClick();
    void lvCalledGrpClick();
    void lvFormulaClick();
    void lvRuleClick();
    void lvMobileClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    // Form (tfrmtariffset_form.cpp).
    void CreateForm();
    QWidget* CreateCallTypeTab();
    QWidget* CreateCalledGrpTab();
    QWidget* CreateFormulaTab();
    QWidget* CreateRuleTab();
    QWidget* CreateMobileTab();
    QLineEdit* Edit(const char* name, int keyMode, int length);
    void ConnectHandlers();

    // Lists.
    void FillCallTypes();
    void FillCalledGrp();
    void FillFormulas();
    void FillRules();
    void FillMobiles();

    TariffTab Tab() const;
    QTreeWidget* ListOf(TariffTab tab) const;
    // The entry fields of a tab, key field first.
    std::vector<QWidget*> Fields(TariffTab tab) const;
    void LockFields(TariffTab tab);
    void UnlockFields(TariffTab tab, bool withKey);
    void ClearFields(TariffTab tab);
    // Copies the selected row of the tab into its fields; false without one.
    bool CopyRow(TariffTab tab);
    void Focus(TariffField field);
    void ShowButtons();
    void BeginModify(int prefixMode);
    void CheckBoxToggled(QCheckBox* box, QWidget* field);
    // The switch (tfrmtariffset_switch.cpp).
    void StartTariffSwitch(bool closeAfter);
    void TariffSwitched(const TariffReloadResult& result);

    CDBOper& db_;
    std::string operRight_;
    HelpHandler help_;
    CTariffStore store_;
    CTariffEditState state_;
    int prefixMode_ = CTariffStore::kByPrefix;
    bool shown_ = false;
    TariffSwitch switch_;
    std::string operId_;
    bool switching_ = false;
    bool closeAfterSwitch_ = false;     // the switch was chosen at the reminder on closing
    bool changedBeforeSwitch_ = false;  // the reminder is due again when the switch fails
    // The key filter mode of each numeric field.
    std::vector<std::pair<QLineEdit*, int>> keyModes_;

    QTabWidget* pcTariff = nullptr;
    QWidget* tsCallType = nullptr;
    QWidget* tsCalledGrp = nullptr;
    QWidget* tsFormula = nullptr;
    QWidget* tsRule = nullptr;
    QWidget* tsMobile = nullptr;
    QTreeWidget* lvCallType = nullptr;
    QTreeWidget* lvCalledGrp = nullptr;
    QTreeWidget* lvFormula = nullptr;
    QTreeWidget* lvRule = nullptr;
    QTreeWidget* lvMobile = nullptr;
    QLineEdit* edtCallTypeCode = nullptr;
    QLineEdit* edtCallType = nullptr;
    QLineEdit* edtAreaCode = nullptr;
    QComboBox* cbCallType = nullptr;
    QLineEdit* edtRate = nullptr;
    QLineEdit* edtAddress = nullptr;
    QCheckBox* lblAreaCode = nullptr;
    QCheckBox* lblBCallType = nullptr;
    QCheckBox* lblRate = nullptr;
    QCheckBox* lblAddress = nullptr;
    QLineEdit* edtFormulaID = nullptr;
    QLineEdit* edtStartDur = nullptr;
    QLineEdit* edtStartCount = nullptr;
    QLineEdit* edtStartTariff = nullptr;
    QLineEdit* edtDur = nullptr;
    QLineEdit* edtCount = nullptr;
    QLineEdit* edtTariff = nullptr;
    QRadioButton* ckType = nullptr;
    QRadioButton* ckType1 = nullptr;
    QComboBox* cbCallTypeR = nullptr;
    QComboBox* cbFormulaIDR = nullptr;
    QLineEdit* edtMobile = nullptr;
    QLineEdit* edtMobileAddr = nullptr;
    QCheckBox* lblMobile = nullptr;
    QCheckBox* lblMobileAddr = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnModify = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnMMod = nullptr;
    QPushButton* btnQry = nullptr;
    QPushButton* btnExit = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* btnApplyTariff = nullptr;
    QLabel* lblChainTariff = nullptr;
};
