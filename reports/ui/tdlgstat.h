#pragma once

#include "reports/cincomequery.h"

#include <QDialog>
#include <QString>

#include <string>

class CDBOper;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QTreeWidget;

// The income of the operator logged in: the pay records his serials cover in a period, optionally
// of one phone, their sum, the income report of them, and the ticket history of the same period.
class TdlgStat : public QDialog {
    Q_OBJECT
public:
    TdlgStat(CDBOper& db, std::string curOperId, QWidget* parent = nullptr);

    void bsSkinBtnOKClick();
    void btnPrintClick();
    void bsSkinBtnHisTicketClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateForm();
    QString Start() const;
    QString End() const;

    CDBOper& db_;
    CIncomeQuery query_;
    std::string curOperId_;

    QLabel* bsSkinStdLblStartTime = nullptr;
    QDateEdit* edtSDate = nullptr;
    QTimeEdit* edtSTime = nullptr;
    QLabel* bsSkinStdLblEndTime = nullptr;
    QDateEdit* edtEDate = nullptr;
    QTimeEdit* edtETime = nullptr;
    QCheckBox* RBPhoneID = nullptr;
    QLineEdit* edtPhoneID = nullptr;
    QLabel* lblNMoney = nullptr;
    QLabel* lblMoney = nullptr;
    QPushButton* bsSkinBtnOK = nullptr;
    QPushButton* bsSkinBtnExit = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* bsSkinBtnHisTicket = nullptr;
    QTreeWidget* lvPayRecord = nullptr;
};
