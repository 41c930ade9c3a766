/*
 * Builds the lock manager dialog, in which an operator picks an operation type, a box and a phone,
 * and hands them to a CLockMgrCore. The core reads the lists from the database and carries the
 * operation out on the ILockTarget. The constructor lays out the form, wires the signals, and then
 * fills the operation and box lists. The phone list follows the chosen box through
 * bsSkinComboBoxEIACloseUp. SelectBooth can preset the box and phone. OK sends the three visible
 * texts to the core.
 */
#include "monitor/ui/tfrmlockmgr.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Replaces the box's items with the strings in order. An empty vector leaves the box empty, so its
// current text is empty.
void Fill(QComboBox* box, const std::vector<std::string>& items) {
    box->clear();
    for (const std::string& item : items) box->addItem(QString::fromStdString(item));
}

}  // namespace

TFrmLockMgr::TFrmLockMgr(CDBOper& db, ILockTarget& target, QWidget* parent)
    : QDialog(parent), core_(db), target_(target) {
    CreateForm();
    // Any change of the chosen box, whether by the operator or by setCurrentIndex, reloads the
    // phone list.
    connect(bsSkinComboBoxEIA, &QComboBox::currentIndexChanged, this, &TFrmLockMgr::bsSkinComboBoxEIACloseUp);
    connect(bsSkinBtnOK, &QPushButton::clicked, this, &TFrmLockMgr::BtnOkEvent);
    connect(bsSkinBtnExit, &QPushButton::clicked, this, &QDialog::reject);
    // Both lists are asked for even when the first fails: each failure has its own message.
    const int types = InitOperType();
    const int boxes = InitEIAName();
    // A count of 0 (an empty list) or -1 (a failure) leaves the dialog unfilled either way, and
    // SelectBooth then chooses nothing.
    listsFilled_ = types > 0 && boxes > 0;
}

void TFrmLockMgr::CreateForm() {
    setObjectName("FrmLockMgr");
    setWindowTitle("端口管理");
    bsSkinStdLblOperType = new QLabel("操作类型", this);
    bsSkinStdLblOperType->setObjectName("bsSkinStdLblOperType");
    cbOperType = new QComboBox(this);
    cbOperType->setObjectName("cbOperType");
    cbOperType->installEventFilter(this);
    bsSkinStdLblOperType->setBuddy(cbOperType);
    bsSkinStdLblEIAName = new QLabel("EIA设备序列号", this);
    bsSkinStdLblEIAName->setObjectName("bsSkinStdLblEIAName");
    bsSkinComboBoxEIA = new QComboBox(this);
    bsSkinComboBoxEIA->setObjectName("bsSkinComboBoxEIA");
    bsSkinStdLblEIAName->setBuddy(bsSkinComboBoxEIA);
    bsSkinStdLblPort = new QLabel("话机编号", this);
    bsSkinStdLblPort->setObjectName("bsSkinStdLblPort");
    bsSkinComboBoxPort = new QComboBox(this);
    bsSkinComboBoxPort->setObjectName("bsSkinComboBoxPort");
    bsSkinStdLblPort->setBuddy(bsSkinComboBoxPort);
    bsSkinBtnOK = new QPushButton("确定", this);
    bsSkinBtnOK->setObjectName("bsSkinBtnOK");
    // As the default button, OK is pressed by Enter anywhere else in the dialog.
    bsSkinBtnOK->setDefault(true);
    bsSkinBtnExit = new QPushButton("取消", this);
    bsSkinBtnExit->setObjectName("bsSkinBtnExit");

    auto* grid = new QGridLayout;
    grid->addWidget(bsSkinStdLblOperType, 0, 0);
    grid->addWidget(cbOperType, 0, 1);
    grid->addWidget(bsSkinStdLblEIAName, 1, 0);
    grid->addWidget(bsSkinComboBoxEIA, 1, 1);
    grid->addWidget(bsSkinStdLblPort, 2, 0);
    grid->addWidget(bsSkinComboBoxPort, 2, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bsSkinBtnOK);
    buttons->addWidget(bsSkinBtnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setTabOrder(cbOperType, bsSkinComboBoxEIA);
    setTabOrder(bsSkinComboBoxEIA, bsSkinComboBoxPort);
    setTabOrder(bsSkinComboBoxPort, bsSkinBtnOK);
    setTabOrder(bsSkinBtnOK, bsSkinBtnExit);
    resize(340, 170);
}

int TFrmLockMgr::InitOperType() {
    const int result = core_.InitOperType();
    cbOperType->clear();
    for (const ParamCode& type : core_.OperTypes()) cbOperType->addItem(QString::fromStdString(type.name));
    // Nothing is chosen until the operator picks an operation.
    cbOperType->setCurrentIndex(-1);
    return result;
}

int TFrmLockMgr::InitEIAName() {
    std::vector<std::string> names;
    const int result = core_.InitEIAName(names);
    // Signals stay blocked while the boxes are filled and box 0 is chosen, so no phone list is
    // read here. The phone list stays empty until the box changes or SelectBooth picks one.
    const QSignalBlocker quiet(bsSkinComboBoxEIA);
    Fill(bsSkinComboBoxEIA, names);
    bsSkinComboBoxEIA->setCurrentIndex(0);
    bsSkinComboBoxPort->clear();
    return result;
}

int TFrmLockMgr::InitPort(const std::string& eiaName) {
    std::vector<std::string> phones;
    const int result = core_.InitPort(eiaName, phones);
    Fill(bsSkinComboBoxPort, phones);
    bsSkinComboBoxPort->setCurrentIndex(0);
    return result;
}

void TFrmLockMgr::SelectBooth(const std::string& eiaName, int phoneId) {
    if (!listsFilled_) return;
    // The box must match exactly, ignoring case (MatchFixedString). An unknown box leaves the
    // dialog as it was.
    const int box = bsSkinComboBoxEIA->findText(QString::fromStdString(eiaName), Qt::MatchFixedString);
    if (box < 0) return;
    bsSkinComboBoxEIA->setCurrentIndex(box);
    // Called directly because setCurrentIndex emits no change signal when the box was already
    // current, and the phone list must still be read.
    bsSkinComboBoxEIACloseUp();
    if (phoneId < 0) return;
    // Phones are matched by their number as decimal text; for example, phoneId 7 matches the item
    // "7".
    const int phone = bsSkinComboBoxPort->findText(QString::number(phoneId), Qt::MatchFixedString);
    if (phone >= 0) bsSkinComboBoxPort->setCurrentIndex(phone);
}

void TFrmLockMgr::bsSkinComboBoxEIACloseUp() {
    const std::string box = bsSkinComboBoxEIA->currentText().toStdString();
    // Empty text (no boxes) or the "all" entry clears the phone list, so the choice sent on OK
    // then carries an empty phone.
    if (!box.empty() && box != "all") {
        InitPort(box);
    } else {
        bsSkinComboBoxPort->clear();
    }
}

void TFrmLockMgr::BtnOkEvent() {
    // With no operation picked (index -1), the first text is empty.
    const LockChoice choice{cbOperType->currentText().toStdString(),
                            bsSkinComboBoxEIA->currentText().toStdString(),
                            bsSkinComboBoxPort->currentText().toStdString()};
    // Only a missing operation keeps the dialog open, with focus moved to the operation list.
    // Every other result closes it through accept().
    if (core_.BtnOkEvent(choice, target_) == CLockMgrCore::OkResult::kNoOperType) {
        cbOperType->setFocus();
        return;
    }
    accept();
}

bool TFrmLockMgr::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cbOperType && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return or Enter in the operation list moves focus to the box list and is consumed here,
        // so it never presses the default OK button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            bsSkinComboBoxEIA->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
