/*
 * Builds the prepaid window: three captioned fields in a two-column grid, and a right-aligned row
 * of deposit, refund and exit buttons below a stretch. Each field is made with the window as its
 * event filter, which is how the window's Enter and focus handling reaches them. CreateForm must
 * run before the constructor connects the buttons, whose pointers are null until then.
 */
#include "cashier/ui/tfrmprechargemgr.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, QWidget* buddy) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

// Right-aligned and filtered by parent, which must be the window whose eventFilter handles the
// field. Length caps are set by the caller, field by field.
QLineEdit* MakeEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->installEventFilter(parent);
    return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

void TFrmPreChargeMgr::CreateForm() {
    setObjectName("FrmPreChargeMgr");
    setWindowTitle("预存款管理");
    edtPortID = MakeEdit(this, "edtPortID");
    // Phone numbers are capped at 9 characters.
    edtPortID->setMaxLength(9);
    edtBalance = MakeEdit(this, "edtBalance");
    // Disabled, so the cashier can neither focus nor edit the balance; ShowBalance fills it.
    edtBalance->setEnabled(false);
    edtMoney = MakeEdit(this, "edtMoney");
    // Amounts are capped at 16 characters.
    edtMoney->setMaxLength(16);
    bsSkinStdLblPortID = MakeLabel(this, "bsSkinStdLblPortID", "话机编号", edtPortID);
    bsSkinStdLblPreCharge = MakeLabel(this, "bsSkinStdLblPreCharge", "当前预存款(元)", edtBalance);
    bsSkinStdLblAgentPreCharge = MakeLabel(this, "bsSkinStdLblAgentPreCharge", "预存款(元)", edtMoney);
    bsSkinBtnAddPreCharge = MakeButton(this, "bsSkinBtnAddPreCharge", "增加预存款");
    bsSkinBtnReducePreCharge = MakeButton(this, "bsSkinBtnReducePreCharge", "退预存款");
    bsSkinBtnExit = MakeButton(this, "bsSkinBtnExit", "退出");
    // Enter belongs to the fields (it chooses the phone, or moves on to the deposit button), so no
    // button is the default one; a focused button still takes Enter.
    for (QPushButton* button : {bsSkinBtnAddPreCharge, bsSkinBtnReducePreCharge, bsSkinBtnExit}) {
        button->setAutoDefault(true);
        button->setDefault(false);
    }

    // Captions go in column 0 and fields in column 1, which is the only column that stretches.
    auto* grid = new QGridLayout;
    grid->addWidget(bsSkinStdLblPortID, 0, 0);
    grid->addWidget(edtPortID, 0, 1);
    grid->addWidget(bsSkinStdLblPreCharge, 1, 0);
    grid->addWidget(edtBalance, 1, 1);
    grid->addWidget(bsSkinStdLblAgentPreCharge, 2, 0);
    grid->addWidget(edtMoney, 2, 1);
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bsSkinBtnAddPreCharge);
    buttons->addWidget(bsSkinBtnReducePreCharge);
    buttons->addWidget(bsSkinBtnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    // The stretch keeps the buttons at the bottom when the window is taller than its contents.
    layout->addStretch(1);
    layout->addLayout(buttons);
    // Tab goes from phone to amount, then through the buttons in order, leaving out the disabled
    // balance.
    setTabOrder(edtPortID, edtMoney);
    setTabOrder(edtMoney, bsSkinBtnAddPreCharge);
    setTabOrder(bsSkinBtnAddPreCharge, bsSkinBtnReducePreCharge);
    setTabOrder(bsSkinBtnReducePreCharge, bsSkinBtnExit);
    resize(360, 170);
}
