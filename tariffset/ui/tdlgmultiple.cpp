/*
 * A Qt dialog that edits the rate multiplier through a CRateMultiplier core. The constructor
 * builds a label, a six-character value field and two buttons, then fills the field from the
 * stored value. OK hands the field's text to the core's Save, and the dialog closes only when the
 * value is saved. In the field, Enter acts as OK, and every other key is passed to KeyCheck.
 */
#include "tariffset/ui/tdlgmultiple.h"

#include "cashier/ui/keycheck.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TdlgMultiple::TdlgMultiple(CDBOper& db, std::string operRight, QWidget* parent)
    : QDialog(parent), core_(db, std::move(operRight)) {
    setObjectName("dlgMultiple");
    setWindowTitle("费率浮动设置");
    edtValue = new QLineEdit(this);
    edtValue->setObjectName("edtValue");
    // Six characters are enough for the largest accepted value, 100000.
    edtValue->setMaxLength(6);
    edtValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtValue->installEventFilter(this);
    bsSkinStdLblMultiple = new QLabel("费率浮动值(%)", this);
    bsSkinStdLblMultiple->setObjectName("bsSkinStdLblMultiple");
    bsSkinStdLblMultiple->setBuddy(edtValue);
    bsSkinBtnOK = new QPushButton("确定", this);
    bsSkinBtnOK->setObjectName("bsSkinBtnOK");
    bsSkinBtnOK->setAutoDefault(false);
    bsSkinBtnExit = new QPushButton("取消", this);
    bsSkinBtnExit->setObjectName("bsSkinBtnExit");
    bsSkinBtnExit->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->addWidget(bsSkinStdLblMultiple);
    row->addWidget(edtValue, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bsSkinBtnOK);
    buttons->addWidget(bsSkinBtnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(300, 110);

    // If the read fails, the field is left empty.
    if (core_.Read()) edtValue->setText(QString::number(core_.Value()));
    connect(bsSkinBtnOK, &QPushButton::clicked, this, &TdlgMultiple::bsSkinBtnOKClick);
    connect(bsSkinBtnExit, &QPushButton::clicked, this, &TdlgMultiple::bsSkinBtnExitClick);
}

void TdlgMultiple::bsSkinBtnOKClick() {
    switch (core_.Save(edtValue->text().toStdString())) {
        case CRateMultiplier::SaveResult::kSaved:
            // The field is rewritten with the core's number, e.g. " 100000 " becomes 100000,
            // before the dialog closes.
            edtValue->setText(QString::number(core_.Value()));
            accept();
            break;
        // A refusal keeps the dialog open and selects the text for retyping; the core has already
        // shown the range message.
        case CRateMultiplier::SaveResult::kRefused:
            edtValue->setFocus();
            edtValue->selectAll();
            break;
        // Blank input and a failed save leave the dialog open and unchanged.
        case CRateMultiplier::SaveResult::kEmpty:
        case CRateMultiplier::SaveResult::kFailed:
            break;
    }
}

void TdlgMultiple::bsSkinBtnExitClick() {
    reject();
}

bool TdlgMultiple::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses in the value field are handled here; everything else goes to the base
    // filter.
    if (watched == edtValue && event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
            bsSkinBtnOKClick();
            return true;
        }
        // Keys that KeyCheck(key, 0) rejects are consumed here and never reach the field.
        if (!KeyCheck(key, 0)) return true;
    }
    return QDialog::eventFilter(watched, event);
}
