/*
 * Builds the shared parameter form inside the given dialog: a right-aligned field of at most 16
 * characters, a label that is its buddy, and the two buttons. They are laid out as the field row,
 * a stretch, then the buttons pushed right. Every widget is parented to the dialog, which owns
 * them; the returned struct only points at them.
 */
#include "paramdialogform.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ParamDialogForm CreateParamDialogForm(QDialog& dialog, const char* labelName, const char* labelText,
                                      const char* editName) {
    ParamDialogForm form;
    form.edit = new QLineEdit(&dialog);
    form.edit->setObjectName(editName);
    form.edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form.edit->setMaxLength(16);
    // The dialog must override eventFilter to see the field's key presses.
    form.edit->installEventFilter(&dialog);
    form.label = new QLabel(QString::fromUtf8(labelText), &dialog);
    form.label->setObjectName(labelName);
    form.label->setBuddy(form.edit);
    form.ok = new QPushButton("确定", &dialog);
    form.ok->setObjectName("bsSkinBtnOK");
    form.exit = new QPushButton("取消", &dialog);
    form.exit->setObjectName("bsSkinBtnExit");

    auto* row = new QHBoxLayout;
    row->addWidget(form.label);
    row->addWidget(form.edit, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(form.ok);
    buttons->addWidget(form.exit);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(row);
    layout->addStretch(1);
    layout->addLayout(buttons);
    QWidget::setTabOrder(form.edit, form.ok);
    QWidget::setTabOrder(form.ok, form.exit);
    dialog.resize(300, 110);
    return form;
}
