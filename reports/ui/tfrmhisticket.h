#pragma once

#include "reports/chisticketquery.h"

#include <QDate>
#include <QDialog>
#include <QString>

class CDBOper;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimeEdit;

// The paid tickets of a period, of one call type and of one booth phone if asked, with the
// totals of fee, duration and charge count; the grid can be exported.
class TFrmHisTicket : public QDialog {
    Q_OBJECT
public:
    explicit TFrmHisTicket(CDBOper& db, QWidget* parent = nullptr);

    // The phone filter on, with the phone given (the settlement window and the income dialog).
    void SetPhoneFilter(bool on, const QString& phone);
    // The period as given (times "hh:mm:ss").
    void SetPeriod(const QDate& startDate, const QString& startTime, const QDate& endDate,
                   const QString& endTime);
    // The grid's texts as shown.
    ExportGrid Grid() const;

    void bsSkinBtnQryClick();
    void btnOutTicketClick();
    // The receipts kept from the period (of the phone when its filter is on), to print again.
    void btnReprintClick();

private:
    void CreateForm();
    void ShowRows(const std::vector<CHisTicketQuery::Row>& rows, const CHisTicketQuery::Totals& totals);
    void ClearRows();

    CDBOper& db_;
    CHisTicketQuery query_;

    QLabel* bsSkinStdLblStartTime = nullptr;
    QDateEdit* bsSkinDateEdStartDate = nullptr;
    QTimeEdit* bsSkinTimeEdStartTime = nullptr;
    QLabel* bsSkinStdLblEndTime = nullptr;
    QDateEdit* bsSkinDateEdEndDate = nullptr;
    QTimeEdit* bsSkinTimeEdEndTime = nullptr;
    QCheckBox* RBCallType = nullptr;
    QComboBox* cbCallType = nullptr;
    QCheckBox* RBPhoneID = nullptr;
    QLineEdit* edtPhoneID = nullptr;
    QPushButton* bsSkinBtnQry = nullptr;
    QPushButton* btnOutTicket = nullptr;
    QPushButton* btnReprint = nullptr;
    QPushButton* btnExit = nullptr;
    QTableWidget* sgTicket = nullptr;
    QLabel* lblNTotalFee = nullptr;
    QLabel* lblTotalMoney = nullptr;
    QLabel* lblNTotalTimeLong = nullptr;
    QLabel* lblTotalTimelong = nullptr;
    QLabel* lblNTotalCounter = nullptr;
    QLabel* lblTotalCounter = nullptr;
};
