/*
 * Asks by which column a batch change picks its rows, with four radio buttons in one group box.
 * 按被叫区号 is checked at the start, so exactly one button is always set. Choice passes the states of
 * the last three buttons to TypeListChoice, which turns them into the number the header lists. 确定
 * only accepts the dialog, and the caller reads Choice afterwards.
 */
#include "tariffset/ui/tfrmtypelist.h"

#include "tariffset/typelistchoice.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFrmTypeList::TFrmTypeList(QWidget* parent) : QDialog(parent) {
    setObjectName("FrmTypeList");
    setWindowTitle("类型选择");
    // Clears the context-help flag so the title bar shows no "?" button.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* group = new QGroupBox(this);
    auto radio = [group](const char* name, const char* caption) {
        auto* button = new QRadioButton(QString::fromUtf8(caption), group);
        button->setObjectName(name);
        return button;
    };
    rbAreaCode = radio("rbAreaCode", "按被叫区号");
    rbCallType = radio("rbCallType", "按通话类型");
    rbRate = radio("rbRate", "按费率");
    rbAddress = radio("rbAddress", "按地址");
    rbAreaCode->setChecked(true);
    auto* choices = new QVBoxLayout(group);
    for (QRadioButton* button : {rbAreaCode, rbCallType, rbRate, rbAddress}) choices->addWidget(button);
    btnExit = new QPushButton("确定", this);
    btnExit->setObjectName("btnExit");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    resize(220, 200);
    connect(btnExit, &QPushButton::clicked, this, &TFrmTypeList::btnExitClick);
}

int TFrmTypeList::Choice() const {
    return TypeListChoice(rbCallType->isChecked(), rbRate->isChecked(), rbAddress->isChecked());
}

void TFrmTypeList::btnExitClick() {
    accept();
}
