/*
 * Builds a modal prompt that collects an operator id and a password and hands both back as typed;
 * it checks nothing itself. OK is wired to accept and Cancel to reject, so the caller's exec()
 * result tells whether Id and Password should be read, and both convert the edits' QString text to
 * UTF-8 std::string.
 */
#include "deskset/ui/tdlgownerlogin.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TdlgOwnerLogin::TdlgOwnerLogin(QWidget* parent) : QDialog(parent) {
    setObjectName("dlgOwnerLogin");
    setWindowTitle("店主确认");
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel("恢复数据库将替换现有数据,请店主输入操作员和密码:", this);
    note->setObjectName("lblNote");
    layout->addWidget(note);
    auto* form = new QFormLayout;
    edtUserID = new QLineEdit(this);
    edtUserID->setObjectName("edtUserID");
    // Typing is capped at 20 characters for the id and 64 for the password below.
    edtUserID->setMaxLength(20);
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName("edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setMaxLength(64);
    auto* idLabel = new QLabel("操作员(&U)", this);
    idLabel->setBuddy(edtUserID);
    auto* passwordLabel = new QLabel("密码(&P)", this);
    passwordLabel->setBuddy(edtPassword);
    form->addRow(idLabel, edtUserID);
    form->addRow(passwordLabel, edtPassword);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton("确定", this);
    btnOK->setObjectName("btnOK");
    // As the default button, OK is triggered by Enter in either edit, so the dialog is accepted
    // without a click.
    btnOK->setDefault(true);
    btnCancel = new QPushButton("取消", this);
    btnCancel->setObjectName("btnCancel");
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::string TdlgOwnerLogin::Id() const {
    return edtUserID->text().toStdString();
}

std::string TdlgOwnerLogin::Password() const {
    return edtPassword->text().toStdString();
}
