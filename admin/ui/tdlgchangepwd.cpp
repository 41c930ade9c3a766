/*
 * Dialog in which the logged-in operator changes his own password. Three password edits feed
 * COperatorStore::ChangeOwnPassword when OK is clicked; the store checks the old password,
 * compares the new ones and shows its own messages. The dialog closes only when that call
 * succeeds, and Cancel rejects it.
 */
#include "admin/ui/tdlgchangepwd.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Adds one masked edit as a labelled form row. The edit is parented to the dialog, which owns it.
QLineEdit* PasswordEdit(QDialog& dialog, QFormLayout& form, const char* label, const char* name) {
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMinimumWidth(180);
    form.addRow(label, edit);
    return edit;
}

}  // namespace

TdlgChangePWD::TdlgChangePWD(CDBOper& db, TDataModuleMgr& module, QWidget* parent)
    : QDialog(parent), store_(db, module) {
    setObjectName("dlgChangePWD");
    setWindowTitle("修改密码");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    edtOldPwd = PasswordEdit(*this, *form, "输入原密码:", "edtOldPwd");
    edtNewPwd = PasswordEdit(*this, *form, "输入新密码:", "edtNewPwd");
    edtConfirmPwd = PasswordEdit(*this, *form, "确认新密码:", "edtConfirmPwd");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bsSkinBtnOK = new QPushButton("确定", this);
    bsSkinBtnOK->setObjectName("bsSkinBtnOK");
    bsSkinBtnCancel = new QPushButton("取消", this);
    bsSkinBtnCancel->setObjectName("bsSkinBtnCancel");
    buttons->addWidget(bsSkinBtnOK);
    buttons->addWidget(bsSkinBtnCancel);
    layout->addLayout(buttons);
    connect(bsSkinBtnOK, &QPushButton::clicked, this, &TdlgChangePWD::bsSkinBtnOKClick);
    connect(bsSkinBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The texts are passed untrimmed, so blanks count as part of the passwords. On failure the dialog
// stays open with the entries intact.
void TdlgChangePWD::bsSkinBtnOKClick() {
    if (store_.ChangeOwnPassword(edtOldPwd->text().toStdString(), edtNewPwd->text().toStdString(),
                                 edtConfirmPwd->text().toStdString())) {
        accept();
    }
}
