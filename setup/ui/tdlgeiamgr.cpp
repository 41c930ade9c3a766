/*
 * Runs the box setup window: a list of stored boxes above a serial entry and a type choice. mode_
 * (0 browsing, 1 adding, 2 modifying) decides which entries and buttons are live. Every load,
 * check, store and type-to-port lookup goes through core_, and the list is rebuilt from core_
 * after each save or delete. A newly saved box goes straight on to the phone batch window, sized
 * by its type's port count.
 */
#include "setup/ui/tdlgeiamgr.h"

#include "common/messages.h"
#include "setup/ui/setupform.h"
#include "setup/ui/tfrmaddporttoeia.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TdlgEIAMgr::TdlgEIAMgr(CDBOper& db, ISiteMonitor& monitor, std::string operRight, QWidget* parent)
    : QDialog(parent), db_(db), monitor_(monitor), operRight_(operRight), core_(db, monitor, operRight) {
    CreateForm();
    // The type combo is filled only if the types loaded. Index -1 then leaves no type chosen.
    if (core_.LoadTypes()) {
        for (const ParamCode& type : core_.Types()) cbEIAType->addItem(QString::fromStdString(type.name));
    }
    cbEIAType->setCurrentIndex(-1);
    core_.LoadBoxes();
    FillList();
    // Starts with no row chosen, so delete and add-phones stay off.
    Browse(false);
}

void TdlgEIAMgr::CreateForm() {
    setObjectName("dlgEIAMgr");
    setWindowTitle("EIA设置");
    lvEIA = setupform::List(this, "lvEIA", {"EIA设备序列号", "EIA类型"});
    // The filter makes Enter on the list show the current row.
    lvEIA->installEventFilter(this);
    edtEIANO = new QLineEdit(this);
    edtEIANO->setObjectName("edtEIANO");
    edtEIANO->setMaxLength(50);
    // The filter makes Enter in the serial entry move on to the type choice.
    edtEIANO->installEventFilter(this);
    cbEIAType = new QComboBox(this);
    cbEIAType->setObjectName("cbEIAType");
    btnAdd = setupform::Button(this, "btnAdd", "增加");
    btnModify = setupform::Button(this, "btnModify", "修改");
    btnDelete = setupform::Button(this, "btnDelete", "删除");
    btnSave = setupform::Button(this, "btnSave", "保存");
    btnCancel = setupform::Button(this, "btnCancel", "取消");
    btnAddPort = setupform::Button(this, "btnAddPort", "增加话机");
    btnExit = setupform::Button(this, "btnExit", "退出");

    auto* grid = new QGridLayout;
    setupform::AddRow(grid, this, "lblEIANO", "EIA设备序列号", edtEIANO);
    setupform::AddRow(grid, this, "lblEIAType", "EIA类型", cbEIAType);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {btnAdd, btnModify, btnDelete, btnSave, btnCancel, btnAddPort, btnExit})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lvEIA, 1);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(620, 400);

    // The clicked item is not passed on; the handlers read currentItem instead.
    connect(lvEIA, &QTreeWidget::itemClicked, this, [this] { lvEIAClick(); });
    connect(lvEIA, &QTreeWidget::itemDoubleClicked, this, [this] { lvEIADblClick(); });
    connect(btnAdd, &QPushButton::clicked, this, &TdlgEIAMgr::btnAddClick);
    connect(btnModify, &QPushButton::clicked, this, &TdlgEIAMgr::btnModifyClick);
    connect(btnDelete, &QPushButton::clicked, this, &TdlgEIAMgr::btnDeleteClick);
    // The bool result of save is dropped here. Only btnExitClick uses it.
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &TdlgEIAMgr::btnCancelClick);
    connect(btnAddPort, &QPushButton::clicked, this, &TdlgEIAMgr::btnAddPortClick);
    connect(btnExit, &QPushButton::clicked, this, &TdlgEIAMgr::btnExitClick);
}

void TdlgEIAMgr::FillList() {
    lvEIA->clear();
    for (const EiaRow& row : core_.Boxes()) {
        auto* item = new QTreeWidgetItem(
            lvEIA, {QString::fromStdString(row.eia_name), QString::fromStdString(row.typeName)});
        // The port count is kept in the row's user data. ShowRow maps it back to a type name to
        // pick the combo entry.
        item->setData(0, Qt::UserRole, row.port_num);
    }
}

void TdlgEIAMgr::SetButtons(bool add, bool save, bool cancel, bool del, bool addPort) {
    btnAdd->setEnabled(add);
    btnModify->setEnabled(false);  // a box is changed by double-clicking its row
    btnDelete->setEnabled(del);
    btnSave->setEnabled(save);
    btnCancel->setEnabled(cancel);
    btnAddPort->setEnabled(addPort);
    btnExit->setEnabled(true);
}

void TdlgEIAMgr::Browse(bool rowChosen) {
    mode_ = 0;
    edtEIANO->setEnabled(false);
    cbEIAType->setEnabled(false);
    // Add stays on. Delete and add-phones need a chosen row. Save and cancel are off while
    // browsing.
    SetButtons(true, false, false, rowChosen, rowChosen);
}

void TdlgEIAMgr::ShowRow(QTreeWidgetItem* item) {
    edtEIANO->setText(item->text(0));
    const int ports = item->data(0, Qt::UserRole).toInt();
    // If no listed type has this port count, findText gives -1 and the combo shows nothing.
    cbEIAType->setCurrentIndex(cbEIAType->findText(QString::fromStdString(core_.TypeNameOf(ports))));
}

void TdlgEIAMgr::lvEIAClick() {
    QTreeWidgetItem* item = lvEIA->currentItem();
    // While adding, list clicks are ignored so the serial being typed is kept. In modify mode the
    // row is shown but the edit buttons stay.
    if (item == nullptr || mode_ == 1) return;
    ShowRow(item);
    if (mode_ == 0) SetButtons(true, false, false, true, true);
}

void TdlgEIAMgr::lvEIADblClick() {
    QTreeWidgetItem* item = lvEIA->currentItem();
    if (item == nullptr || mode_ == 1) return;
    ShowRow(item);
    // Double-click is the only way into modify mode, because btnModify is never enabled.
    btnModifyClick();
}

void TdlgEIAMgr::btnAddClick() {
    mode_ = 1;
    edtEIANO->clear();
    cbEIAType->setCurrentIndex(-1);
    edtEIANO->setEnabled(true);
    cbEIAType->setEnabled(true);
    SetButtons(false, true, true, false, false);
    edtEIANO->setFocus();
}

void TdlgEIAMgr::btnModifyClick() {
    mode_ = 2;
    // The serial names the box being changed, so it stays locked while modifying.
    edtEIANO->setEnabled(false);
    cbEIAType->setEnabled(true);
    SetButtons(false, true, true, false, false);
    cbEIAType->setFocus();
}

bool TdlgEIAMgr::btnSaveClick() {
    const std::string serial = edtEIANO->text().toStdString();
    const std::string type = cbEIAType->currentText().toStdString();
    // The port count is read from the chosen type before saving. It is used only to size the batch
    // for a new box.
    const int ports = core_.PortCountOf(type);
    // Any mode other than 1 saves as a modify. On failure the mode and entries stay as they are so
    // the user can correct them.
    const CEiaSetup::Outcome outcome = mode_ == 1 ? core_.Add(serial, type) : core_.Modify(serial, type);
    if (!outcome.saved) {
        // Serial focus is skipped in modify mode, where the entry is disabled.
        if (outcome.focus == CEiaSetup::Field::kSerial && edtEIANO->isEnabled()) edtEIANO->setFocus();
        if (outcome.focus == CEiaSetup::Field::kType) cbEIAType->setFocus();
        return false;
    }
    // Whether this was an add is taken before Browse resets mode_ to 0.
    const bool added = mode_ == 1;
    FillList();
    // The saved box is reselected by its trimmed serial matched exactly against the rebuilt list.
    const QList<QTreeWidgetItem*> found = lvEIA->findItems(edtEIANO->text().trimmed(), Qt::MatchExactly);
    if (!found.isEmpty()) lvEIA->setCurrentItem(found.front());
    Browse(true);
    // The batch opens only after the dialog is back in browse state.
    if (added) OpenBatch(edtEIANO->text().trimmed().toStdString(), ports);
    return true;
}

void TdlgEIAMgr::btnCancelClick() {
    if (mode_ == 1) {
        edtEIANO->clear();
        cbEIAType->setCurrentIndex(-1);
    } else if (mode_ == 2 && lvEIA->currentItem() != nullptr) {
        ShowRow(lvEIA->currentItem());
    }
    // Row buttons return only if a row is chosen and the serial is not empty. After a cancelled
    // add the entry is empty, so they stay off.
    Browse(lvEIA->currentItem() != nullptr && !edtEIANO->text().isEmpty());
}

void TdlgEIAMgr::btnDeleteClick() {
    // If core_ refuses the delete, the list and entries are left untouched.
    if (!core_.Delete(edtEIANO->text().toStdString())) return;
    FillList();
    edtEIANO->clear();
    cbEIAType->setCurrentIndex(-1);
    Browse(false);
}

void TdlgEIAMgr::btnAddPortClick() {
    const std::string serial = edtEIANO->text().trimmed().toStdString();
    if (serial.empty()) {
        ShowInfo("EIA设备序列号不能为空,请输入!");
        return;
    }
    OpenBatch(serial, core_.PortCountOf(cbEIAType->currentText().toStdString()));
}

void TdlgEIAMgr::OpenBatch(const std::string& eiaName, int portCount) {
    // Parented to this dialog and deleted on close. open() shows it window-modal and returns at
    // once.
    auto* batch = new TFrmAddPortToEIA(db_, monitor_, eiaName, portCount, operRight_, this);
    batch->setAttribute(Qt::WA_DeleteOnClose);
    batch->open();
}

void TdlgEIAMgr::btnExitClick() {
    // Leaving mid-edit asks whether to save. Cancel stays; yes saves, and stays if the save fails;
    // no discards.
    if (mode_ == 1 || mode_ == 2) {
        const int answer = ShowYesNoCancel(mode_ == 1 ? "是否保存增加的结果?" : "是否保存修改的结果?");
        if (answer == kAnswerCancel) return;
        if (answer == kAnswerYes && !btnSaveClick()) return;
    }
    // The base reject is called directly, since this class's reject leads back here.
    QDialog::reject();
}

// Escape and the title-bar close come through reject, so they get the same save prompt as Exit.
void TdlgEIAMgr::reject() {
    btnExitClick();
}

bool TdlgEIAMgr::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Enter in the serial entry moves on to the type choice and is consumed.
        if (enter && watched == edtEIANO) {
            cbEIAType->setFocus();
            return true;
        }
        if (enter && watched == lvEIA) {
            // Enter on the list acts as a click on the current row.
            lvEIAClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
