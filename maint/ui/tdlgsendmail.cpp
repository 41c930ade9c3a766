/*
 * Modal prompt for the error report's recipient: an editable combo box offers the support mailbox
 * first, Send accepts only when the trimmed text is non-empty, and AskRecipient turns the outcome
 * into a string.
 */
#include "maint/ui/tdlgsendmail.h"

#include "common/messages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TdlgSendMail::TdlgSendMail(QWidget* parent) : QDialog(parent) {
    setObjectName("dlgSendMail");
    setWindowTitle("发送错误报告");
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel("EMAIL邮箱：", this);
    label->setObjectName("lblEMAIL");
    cbEMAIL = new QComboBox(this);
    cbEMAIL->setObjectName("cbEMAIL");
    cbEMAIL->setEditable(true);
    cbEMAIL->setMinimumWidth(280);
    cbEMAIL->addItem(kSupportAddress);
    label->setBuddy(cbEMAIL);
    row->addWidget(label);
    row->addWidget(cbEMAIL, 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSend = new QPushButton("发送", this);
    btnSend->setObjectName("btnSend");
    btnSend->setDefault(true);
    btnCancel = new QPushButton("取消", this);
    btnCancel->setObjectName("btnCancel");
    buttons->addWidget(btnSend);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnSend, &QPushButton::clicked, this, &TdlgSendMail::btnSendClick);
    connect(btnCancel, &QPushButton::clicked, this, &TdlgSendMail::reject);
}

std::string TdlgSendMail::Recipient() const {
    // Trimmed, so a padded address comes back bare and whitespace alone counts as empty.
    return cbEMAIL->currentText().trimmed().toStdString();
}

void TdlgSendMail::btnSendClick() {
    // Refusing empty here means AskRecipient returns an empty string only on cancel.
    if (Recipient().empty()) {
        ShowInfo("邮箱地址不能为空!");
        cbEMAIL->setFocus();
        return;
    }
    accept();
}

std::string TdlgSendMail::AskRecipient(QWidget* parent) {
    TdlgSendMail dialog(parent);
    // The dialog lives on the stack, so Recipient is read before it is destroyed; cancelling or
    // closing gives an empty string.
    return dialog.exec() == QDialog::Accepted ? dialog.Recipient() : std::string();
}
