/*
 * Implements the rate-quote dialog. The user types a called number and a duration. btnQuoteClick
 * builds an ended call from them, passes it to the quote function given at construction, and fills
 * the labels from the rated ticket, looking up the call type's name in the database. The dialog
 * holds a reference to the CDBOper, so the database object must outlive it.
 */
#include "shell/ui/tdlgpricequote.h"

#include "common/messages.h"
#include "common/money.h"
#include "store/cdboper.h"
#include "tariff/ratequery.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A value label: read-only, but selectable with the mouse so the shown figure can be copied.
QLabel* Value(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setMinimumWidth(200);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A price in fen as the tickets hold it (a rate may have fractions of a fen), in yuan.
QString Yuan(double fen) {
    // Whole fen are formatted by Money's Text2. A fractional value such as 12.5 fen is shown as
    // 12.5 / 100 with four decimals, "0.1250". The 1e-9 tolerance treats floating-point noise
    // around a whole number as whole.
    if (std::abs(fen - std::round(fen)) < 1e-9)
        return QString::fromStdString(Money::Fen(static_cast<std::int64_t>(std::llround(fen))).Text2());
    return QString::number(fen / 100, 'f', 4);
}

}  // namespace

TdlgPriceQuote::TdlgPriceQuote(CDBOper& db, Quote quote, QWidget* parent)
    : QDialog(parent), db_(db), quote_(std::move(quote)) {
    setObjectName("dlgPriceQuote");
    setWindowTitle("资费查询");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    edtCalled = new QLineEdit(this);
    edtCalled->setObjectName("edtCalled");
    // The typed number is limited to kTicketCalledKeep characters.
    edtCalled->setMaxLength(static_cast<int>(kTicketCalledKeep));
    edtCalled->installEventFilter(this);
    form->addRow("被叫号码", edtCalled);
    auto* duration = new QHBoxLayout;
    seMinutes = new QSpinBox(this);
    seMinutes->setObjectName("seMinutes");
    seMinutes->setRange(0, 999);
    // The duration starts at one minute and can range up to 999 minutes 59 seconds.
    seMinutes->setValue(1);
    seSeconds = new QSpinBox(this);
    seSeconds->setObjectName("seSeconds");
    seSeconds->setRange(0, 59);
    duration->addWidget(seMinutes);
    duration->addWidget(new QLabel("分", this));
    duration->addWidget(seSeconds);
    duration->addWidget(new QLabel("秒", this));
    duration->addStretch();
    form->addRow("通话时长", duration);
    lblCallType = Value(this, "lblCallType");
    lblAddress = Value(this, "lblAddress");
    lblRate = Value(this, "lblRate");
    lblCounter = Value(this, "lblCounter");
    lblFee = Value(this, "lblFee");
    form->addRow("话单类型", lblCallType);
    form->addRow("地区", lblAddress);
    form->addRow("费率(元)", lblRate);
    form->addRow("计费次数", lblCounter);
    form->addRow("话费(元)", lblFee);
    lblWhy = new QLabel(this);
    lblWhy->setObjectName("lblWhy");
    lblWhy->setWordWrap(true);
    layout->addWidget(lblWhy);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnQuote = new QPushButton("查询", this);
    btnQuote->setObjectName("btnQuote");
    // As the default button, Quote runs when Enter is pressed in the number field.
    btnQuote->setDefault(true);
    btnClose = new QPushButton("退出", this);
    btnClose->setObjectName("btnClose");
    buttons->addWidget(btnQuote);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(btnQuote, &QPushButton::clicked, this, &TdlgPriceQuote::btnQuoteClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(380);
}

bool TdlgPriceQuote::eventFilter(QObject* watched, QEvent* event) {
    // A called number is digits (and the * and # a telephone has).
    if (watched == edtCalled && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text.size() == 1 && text[0].isPrint() && !text[0].isDigit() && text[0] != '*' && text[0] != '#')
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

std::string TdlgPriceQuote::CallTypeName(const std::string& code) {
    std::vector<std::vector<std::string>> rows;
    // Returns an empty name when the code is empty, the bound query does not return 1, or it finds
    // no row. An empty code never reaches the database because the checks stop at the first true
    // one.
    if (code.empty() || db_.QueryBound("select param_name from tbl_param_code where param_code=?", {code}, rows) != 1 ||
        rows.empty())
        return std::string();
    return rows.front().front();
}

void TdlgPriceQuote::btnQuoteClick() {
    const std::string called = edtCalled->text().trimmed().toStdString();
    if (called.empty()) {
        ShowInfo("请输入被叫号码!");
        edtCalled->setFocus();
        return;
    }
    // For example, 2 minutes 30 seconds gives 150. The largest duration, 999 × 60 + 59 = 59999,
    // fits easily.
    const auto seconds = static_cast<std::uint32_t>(seMinutes->value() * 60 + seSeconds->value());
    CallTicket rated;
    CRate::RatingDetail detail;
    // An empty quote function and one that returns false both end here. The labels then keep the
    // figures of the previous quote.
    if (!quote_ || !quote_(ratequery::EndedCall(called, seconds), rated, detail)) {
        ShowError("计费引擎未启动,无法查询资费!");
        return;
    }
    const std::string name = CallTypeName(rated.call_type);
    // The code is shown alone when no name is found; otherwise the code is followed by its name.
    lblCallType->setText(QString::fromStdString(name.empty() ? std::string(rated.call_type)
                                                             : std::string(rated.call_type) + " " + name));
    lblAddress->setText(QString::fromStdString(rated.address));
    lblRate->setText(Yuan(rated.rate));
    lblCounter->setText(QString::number(rated.counter));
    lblFee->setText(Yuan(rated.total_fee));
    lblWhy->setText(QString::fromStdString(ratequery::ReadableLine(rated, name, detail)));
}
