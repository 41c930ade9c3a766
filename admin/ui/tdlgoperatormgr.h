#pragma once

#include "admin/coperatorstore.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The operator manager: list, add, modify and delete operators. Password edits always start
// empty; an empty password on modify keeps the stored one. The buttons and edits follow the
// rights rules, and the operator store checks them again on every change.
class TdlgOperatorMgr : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Browse, Add, Modify };

    TdlgOperatorMgr(CDBOper& db, TDataModuleMgr& module, QWidget* parent = nullptr);

    Mode CurrentMode() const { return mode_; }
    // Selects the operator's row as a click would; false when it is not listed.
    bool SelectOperator(const std::string& id);

    void btnAddClick();
    void btnModifyClick();
    void btnDeleteClick();
    // true when saved.
    bool btnSaveClick();
    void btnCancelClick();
    void btnExitClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateForm();
    bool LoadList();
    void ShowSelected(QTreeWidgetItem* item);
    void SetMode(Mode mode);
    void ClearFields();
    operatorrights::Operator Current() const;
    operatorrights::Operator Selected() const;

    COperatorStore store_;
    TDataModuleMgr& module_;
    ParamCodeList types_;
    std::vector<COperatorStore::Row> rows_;
    Mode mode_ = Mode::Browse;
    std::string selectedId_;
    std::string selectedRight_;

    QLineEdit* edtOperID = nullptr;
    QLineEdit* edtPwd = nullptr;
    QLineEdit* edtConfirmPwd = nullptr;
    QComboBox* cbOperType = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnModify = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnExit = nullptr;
    QTreeWidget* lvOper = nullptr;
};
