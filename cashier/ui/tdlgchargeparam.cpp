/*
 * Implements the base of the parameter dialogs. The constructor builds the field, label and
 * buttons, then wires the OK button to bsSkinBtnOKClick and the cancel button to reject. A save
 * passes the field text and the operator's rights code to the subclass's Save and shows whatever
 * messages the core queued. It then closes on kSaved or reselects the field on kRefused. The event
 * filter turns Enter in the field into the same save, and drops keys that KeyCheck rejects for the
 * mode the subclass chose.
 */
#include "cashier/ui/tdlgchargeparam.h"

#include "cashier/ui/keycheck.h"
#include "cashier/ui/showmessages.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TdlgChargeParam::TdlgChargeParam(CDBOper& db, std::string operRight, const Form& form, QWidget* parent)
    : QDialog(parent), core_(db), operRight_(std::move(operRight)), keyMode_(form.keyMode) {
    // CreateForm must run before the connects, since the button pointers are null until it creates
    // them.
    CreateForm(form);
    connect(bsSkinBtnOK, &QPushButton::clicked, this, &TdlgChargeParam::bsSkinBtnOKClick);
    connect(bsSkinBtnExit, &QPushButton::clicked, this, &QDialog::reject);
}

void TdlgChargeParam::CreateForm(const Form& form) {
    setObjectName(form.objectName);
    setWindowTitle(QString::fromUtf8(form.title));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(form.editName);
    edit_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit_->setMaxLength(16);
    // Makes this dialog the field's filter, so eventFilter sees its keys before the field does.
    edit_->installEventFilter(this);
    label_ = new QLabel(QString::fromUtf8(form.labelText), this);
    label_->setObjectName(form.labelName);
    label_->setBuddy(edit_);
    bsSkinBtnOK = new QPushButton("确定", this);
    bsSkinBtnOK->setObjectName("bsSkinBtnOK");
    bsSkinBtnExit = new QPushButton("取消", this);
    bsSkinBtnExit->setObjectName("bsSkinBtnExit");

    auto* row = new QHBoxLayout;
    row->addWidget(label_);
    row->addWidget(edit_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bsSkinBtnOK);
    buttons->addWidget(bsSkinBtnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch(1);
    layout->addLayout(buttons);
    QWidget::setTabOrder(edit_, bsSkinBtnOK);
    QWidget::setTabOrder(bsSkinBtnOK, bsSkinBtnExit);
    resize(300, 110);
}

void TdlgChargeParam::ShowValue(const QString& text) {
    edit_->setText(text);
}

void TdlgChargeParam::bsSkinBtnOKClick() {
    QString shown;
    // The subclass's Save calls the core, which may queue messages, so they are shown before the
    // result is acted on.
    const CChargeParams::SaveResult result = Save(edit_->text().toStdString(), operRight_, shown);
    ShowMessages(core_.TakeMessages());
    switch (result) {
        case CChargeParams::SaveResult::kSaved:
            // Shows the value as the core stored it; for example, 1.5 typed for the service fee
            // comes back as 1.50.
            edit_->setText(shown);
            accept();
            break;
        case CChargeParams::SaveResult::kRefused:
            edit_->setFocus();
            edit_->selectAll();
            break;
        // Empty and failed saves leave the dialog as it is; any message was already shown above.
        case CChargeParams::SaveResult::kEmpty:
        case CChargeParams::SaveResult::kFailed:
            break;
    }
}

bool TdlgChargeParam::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        // Both Return and keypad Enter save. The event is consumed, so the field never sees it.
        if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
            bsSkinBtnOKClick();
            return true;
        }
        // Returning true swallows a key that KeyCheck refuses before it reaches the field.
        if (!KeyCheck(key, keyMode_)) return true;
    }
    return QDialog::eventFilter(watched, event);
}
