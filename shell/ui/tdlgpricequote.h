#pragma once

#include "tariff/crate.h"

#include <QDialog>

#include <functional>
#include <string>

class CDBOper;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The price quote at the counter: a called number and a duration in, the call type, the place,
// the rate and the fee out, from the engine that rates the booths' calls.
class TdlgPriceQuote : public QDialog {
    Q_OBJECT
public:
    // Prices an ended call as the counter would; false when no engine is running.
    using Quote = std::function<bool(const CallTicket& call, CallTicket& rated, CRate::RatingDetail& detail)>;

    TdlgPriceQuote(CDBOper& db, Quote quote, QWidget* parent = nullptr);

    void btnQuoteClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string CallTypeName(const std::string& code);

    CDBOper& db_;
    Quote quote_;

    QLineEdit* edtCalled = nullptr;
    QSpinBox* seMinutes = nullptr;
    QSpinBox* seSeconds = nullptr;
    QPushButton* btnQuote = nullptr;
    QPushButton* btnClose = nullptr;
    QLabel* lblCallType = nullptr;
    QLabel* lblAddress = nullptr;
    QLabel* lblRate = nullptr;
    QLabel* lblCounter = nullptr;
    QLabel* lblFee = nullptr;
    QLabel* lblWhy = nullptr;
};
