/*
 * Applies one disposition to a single ticket of a CSettlement, chosen from the types
 * CTicketDisposition loads for a valid or invalid ticket. Each non-spontaneous show refills the
 * type list and hides the fee field; choosing a type maps it to a Type and shows the fee field
 * only for a new fee. OK hands the type, the typed fee and the operator id to Apply, which changes
 * the settlement; kDone accepts the dialog and kAskFee sends the cashier back to the fee.
 */
#include "cashier/ui/tfrmbilldeal.h"

#include "cashier/csettlement.h"
#include "cashier/ui/keycheck.h"
#include "common/messages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using Type = CTicketDisposition::Type;
using Result = CTicketDisposition::Result;

TFrmBillDeal::TFrmBillDeal(CDBOper& db, CSettlement& settlement, std::size_t index, std::string operId,
                           QWidget* parent)
    : QDialog(parent), disposition_(db), settlement_(settlement), index_(index), operId_(std::move(operId)) {
    CreateForm();
    // Only activated is followed, which a cashier's choice emits and setCurrentIndex does not.
    connect(cbDealType, &QComboBox::activated, this, [this](int) { cbDealTypeCloseUp(); });
    connect(bsSkinBtnOK, &QPushButton::clicked, this, &TFrmBillDeal::bsSkinBtnOKClick);
    connect(bsSkinBtnExit, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmBillDeal::CreateForm() {
    setObjectName("FrmBillDeal");
    setWindowTitle("话单处理");
    bsSkinStdLblDealType = new QLabel("处理方式", this);
    bsSkinStdLblDealType->setObjectName("bsSkinStdLblDealType");
    cbDealType = new QComboBox(this);
    cbDealType->setObjectName("cbDealType");
    cbDealType->setMinimumWidth(160);
    cbDealType->installEventFilter(this);
    bsSkinStdLblCharge = new QLabel("话费(元)", this);
    bsSkinStdLblCharge->setObjectName("bsSkinStdLblCharge");
    edtCharge = new QLineEdit(this);
    edtCharge->setObjectName("edtCharge");
    edtCharge->setMaxLength(16);
    edtCharge->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtCharge->installEventFilter(this);
    bsSkinBtnOK = new QPushButton("确定", this);
    bsSkinBtnOK->setObjectName("bsSkinBtnOK");
    bsSkinBtnExit = new QPushButton("退出", this);
    bsSkinBtnExit->setObjectName("bsSkinBtnExit");
    // Neither button is fixed as the default; Enter in the fee field and the list is handled by
    // the event filter.
    for (QPushButton* button : {bsSkinBtnOK, bsSkinBtnExit}) {
        button->setAutoDefault(true);
        button->setDefault(false);
    }
    auto* grid = new QGridLayout;
    grid->addWidget(bsSkinStdLblDealType, 0, 0);
    grid->addWidget(cbDealType, 0, 1);
    grid->addWidget(bsSkinStdLblCharge, 1, 0);
    grid->addWidget(edtCharge, 1, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bsSkinBtnOK);
    buttons->addWidget(bsSkinBtnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(300, 130);
}

void TFrmBillDeal::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show, from the window system, keeps the choice made; any other show starts
    // with no type and the fee field hidden.
    if (event->spontaneous()) return;
    bsSkinStdLblCharge->hide();
    edtCharge->hide();
    cbDealType->clear();
    type_ = Type::kNone;
    // An index past the settlement's list leaves the type list empty.
    if (index_ >= settlement_.Tickets().size()) return;
    const SettleTicket& ticket = settlement_.Tickets()[index_];
    if (!ticket.valid) edtCharge->setText(QString::fromStdString(ticket.fee.Text2()));
    if (!disposition_.LoadTypes(ticket.valid, types_)) return;
    for (const CTicketDisposition::DealType& type : types_)
        cbDealType->addItem(QString::fromStdString(type.name));
    // Nothing is chosen until the cashier chooses.
    cbDealType->setCurrentIndex(-1);
}

void TFrmBillDeal::cbDealTypeCloseUp() {
    const int chosen = cbDealType->currentIndex();
    // A position outside types_, such as −1 when nothing is chosen, counts as no type.
    type_ = chosen >= 0 && chosen < static_cast<int>(types_.size())
                ? CTicketDisposition::TypeOf(types_[chosen].code)
                : Type::kNone;
    const bool fee = type_ == Type::kNewFee;
    bsSkinStdLblCharge->setVisible(fee);
    edtCharge->setVisible(fee);
    // Choosing the new-fee type again refills the field with the ticket's current fee, dropping
    // what was typed.
    if (fee && index_ < settlement_.Tickets().size())
        edtCharge->setText(QString::fromStdString(settlement_.Tickets()[index_].fee.Text2()));
    if (fee) {
        edtCharge->setFocus();
        edtCharge->selectAll();
    } else {
        bsSkinBtnOK->setFocus();
    }
}

void TFrmBillDeal::bsSkinBtnOKClick() {
    if (cbDealType->currentIndex() < 0) {
        ShowInfo("请选择处理方式!");
        cbDealType->setFocus();
        return;
    }
    // Apply gets the fee text whether or not the field is shown; any other result leaves the
    // dialog open as it is.
    const Result result =
        disposition_.Apply(type_, settlement_, index_, edtCharge->text().toStdString(), operId_);
    if (result == Result::kDone) {
        accept();
    } else if (result == Result::kAskFee) {
        edtCharge->setFocus();
        edtCharge->selectAll();
    }
}

bool TFrmBillDeal::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == edtCharge || watched == cbDealType)) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
            // Enter in the list moves to a visible fee field; otherwise, and in the fee field, it
            // presses OK, and the key is consumed either way.
            if (watched == edtCharge || !edtCharge->isVisible()) {
                bsSkinBtnOKClick();
            } else {
                edtCharge->setFocus();
            }
            return true;
        }
        // Other keys in the fee field that KeyCheck refuses in mode 1 are dropped.
        if (watched == edtCharge && !KeyCheck(key, 1)) return true;
    }
    return QDialog::eventFilter(watched, event);
}
