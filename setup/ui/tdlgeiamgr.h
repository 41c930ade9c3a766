#pragma once

#include "setup/ceiasetup.h"

#include <QDialog>

#include <string>

class CDBOper;
class ISiteMonitor;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// "EIA设置": adds, retypes and removes the shop's boxes; a new box goes on to the batch of phones.
class TdlgEIAMgr : public QDialog {
    Q_OBJECT
public:
    // monitor: the port monitor, told of every box stored or removed; operRight: the rights code
    // of the operator logged in (the cashier profile changes nothing).
    TdlgEIAMgr(CDBOper& db, ISiteMonitor& monitor, std::string operRight, QWidget* parent = nullptr);

    void lvEIAClick();
    void lvEIADblClick();
    void btnAddClick();
    void btnModifyClick();
    void btnDeleteClick();
    bool btnSaveClick();
    void btnCancelClick();
    void btnAddPortClick();
    void btnExitClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void CreateForm();
    void FillList();
    void Browse(bool rowChosen);
    void SetButtons(bool add, bool save, bool cancel, bool del, bool addPort);
    void ShowRow(QTreeWidgetItem* item);
    // The batch of phones for the box, window-modal over this dialog.
    void OpenBatch(const std::string& eiaName, int portCount);

    CDBOper& db_;
    ISiteMonitor& monitor_;
    std::string operRight_;
    CEiaSetup core_;
    int mode_ = 0;  // 0 browsing, 1 adding, 2 modifying

    QTreeWidget* lvEIA = nullptr;
    QLineEdit* edtEIANO = nullptr;
    QComboBox* cbEIAType = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnModify = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnAddPort = nullptr;
    QPushButton* btnExit = nullptr;
};
