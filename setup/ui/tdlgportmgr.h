#pragma once

#include "setup/cphonesetup.h"

#include <QDialog>

#include <string>

class CDBOper;
class ISiteMonitor;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// "话机设置": adds, changes and removes booth phones one at a time.
class TdlgPortMgr : public QDialog {
    Q_OBJECT
public:
    // monitor: the port monitor, told of every phone stored, moved or removed; operRight: the
    // rights code of the operator logged in (the cashier profile changes nothing).
    TdlgPortMgr(CDBOper& db, ISiteMonitor& monitor, std::string operRight, QWidget* parent = nullptr);

    void lvPortClick();
    void lvPortDblClick();
    void btnAddClick();
    void btnModifyClick();
    void btnDeleteClick();
    bool btnSaveClick();
    void btnCancelClick();
    void btnExitClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void CreateForm();
    void FillList();
    void Browse(bool rowChosen);
    void SetButtons(bool browsing, bool rowChosen);
    void SetEntries(bool enabled, bool phoneId);
    void ShowCurrentRow();
    void ClearEntries();

    CPhoneSetup core_;
    int mode_ = 0;  // 0 browsing, 1 adding, 2 modifying

    QTreeWidget* lvPort = nullptr;
    QLineEdit* edtPhoneID = nullptr;
    QComboBox* cbEIA = nullptr;
    QLineEdit* edtPortNo = nullptr;
    QLineEdit* edtPhoneNum = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnModify = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnExit = nullptr;
};
