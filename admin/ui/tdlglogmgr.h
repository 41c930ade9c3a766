#pragma once

#include "admin/clogquery.h"

#include <QDialog>

#include <string>

class QComboBox;
class QDateEdit;
class QPushButton;
class QTreeWidget;

// The operation log of a period, for all operators or the one chosen.
class TdlgLogMgr : public QDialog {
    Q_OBJECT
public:
    TdlgLogMgr(CDBOper& db, const std::string& curOperId, QWidget* parent = nullptr);

    void btnQueryClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateForm();

    CLogQuery query_;

    QComboBox* cbOper = nullptr;
    QDateEdit* dtStart = nullptr;
    QDateEdit* dtEnd = nullptr;
    QPushButton* btnQuery = nullptr;
    QPushButton* btnExit = nullptr;
    QTreeWidget* lvLog = nullptr;
};
