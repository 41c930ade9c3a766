/*
 * Runs the phone setup window: a list of stored phones, with entries for phone id, box, port and
 * number. It uses the same mode_ states as the box window (0 browsing, 1 adding, 2 modifying).
 * core_ loads the phones and box names, checks and stores the entries, and reports which field to
 * refocus after a failed save. The event filter chains Enter through the entries to a save, and
 * screens typed keys in the three digit entries with KeyCheck.
 */
#include "setup/ui/tdlgportmgr.h"

#include "cashier/ui/keycheck.h"
#include "common/messages.h"
#include "setup/ui/setupform.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The caller sets the length cap (9, 2 or 30). Keys go through filter, where the dialog screens
// them.
QLineEdit* DigitsEdit(QWidget* parent, const char* name, int length, QObject* filter) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(length);
    edit->installEventFilter(filter);
    return edit;
}

}  // namespace

TdlgPortMgr::TdlgPortMgr(CDBOper& db, ISiteMonitor& monitor, std::string operRight, QWidget* parent)
    : QDialog(parent), core_(db, monitor, std::move(operRight)) {
    CreateForm();
    core_.LoadPhones();
    FillList();
    if (core_.LoadBoxNames()) {
        for (const std::string& name : core_.BoxNames()) cbEIA->addItem(QString::fromStdString(name));
    }
    // -1 leaves no box chosen until a row is shown or the user picks one.
    cbEIA->setCurrentIndex(-1);
    Browse(false);
}

void TdlgPortMgr::CreateForm() {
    setObjectName("dlgPortMgr");
    setWindowTitle("话机设置");
    lvPort = setupform::List(this, "lvPort", {"话机编号", "所属EIA", "端口位置", "电话号码"});
    lvPort->installEventFilter(this);
    edtPhoneID = DigitsEdit(this, "edtPhoneID", 9, this);
    cbEIA = new QComboBox(this);
    cbEIA->setObjectName("cbEIA");
    // The box combo is filtered for Enter only; the key screening skips it.
    cbEIA->installEventFilter(this);
    edtPortNo = DigitsEdit(this, "edtPortNo", 2, this);
    edtPhoneNum = DigitsEdit(this, "edtPhoneNum", 30, this);
    btnAdd = setupform::Button(this, "btnAdd", "增加");
    btnModify = setupform::Button(this, "btnModify", "修改");
    btnDelete = setupform::Button(this, "btnDelete", "删除");
    btnSave = setupform::Button(this, "btnSave", "保存");
    btnCancel = setupform::Button(this, "btnCancel", "取消");
    btnExit = setupform::Button(this, "btnExit", "退出");

    auto* grid = new QGridLayout;
    setupform::AddRow(grid, this, "lblPhoneID", "话机编号", edtPhoneID);
    setupform::AddRow(grid, this, "lblEIA", "所属EIA", cbEIA);
    setupform::AddRow(grid, this, "lblPortNo", "端口位置", edtPortNo);
    setupform::AddRow(grid, this, "lblPhoneNum", "电话号码", edtPhoneNum);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {btnAdd, btnModify, btnDelete, btnSave, btnCancel, btnExit})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lvPort, 1);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(620, 460);

    connect(lvPort, &QTreeWidget::itemClicked, this, [this] { lvPortClick(); });
    connect(lvPort, &QTreeWidget::itemDoubleClicked, this, [this] { lvPortDblClick(); });
    connect(btnAdd, &QPushButton::clicked, this, &TdlgPortMgr::btnAddClick);
    connect(btnModify, &QPushButton::clicked, this, &TdlgPortMgr::btnModifyClick);
    connect(btnDelete, &QPushButton::clicked, this, &TdlgPortMgr::btnDeleteClick);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &TdlgPortMgr::btnCancelClick);
    connect(btnExit, &QPushButton::clicked, this, &TdlgPortMgr::btnExitClick);
}

void TdlgPortMgr::FillList() {
    // The row to keep is the current row's id. With no current row it is the trimmed phone id
    // entry, which after a save holds the saved phone.
    const QString current =
        lvPort->currentItem() ? lvPort->currentItem()->text(0) : edtPhoneID->text().trimmed();
    lvPort->clear();
    for (const PhoneRow& row : core_.Phones()) {
        auto* item = new QTreeWidgetItem(
            lvPort, {QString::number(row.phone_id), QString::fromStdString(row.eia_name),
                     QString::number(row.port_no), QString::fromStdString(row.phone_num)});
        // The match is on exact id text.
        if (item->text(0) == current) lvPort->setCurrentItem(item);
    }
}

void TdlgPortMgr::SetButtons(bool browsing, bool rowChosen) {
    btnAdd->setEnabled(browsing);
    // Modify and delete need browse mode and a chosen row. Save and cancel are live only outside
    // browse mode.
    btnModify->setEnabled(browsing && rowChosen);
    btnDelete->setEnabled(browsing && rowChosen);
    btnSave->setEnabled(!browsing);
    btnCancel->setEnabled(!browsing);
    btnExit->setEnabled(true);
}

void TdlgPortMgr::SetEntries(bool enabled, bool phoneId) {
    // The phone id can be typed only when adding. In modify mode it names the row and stays
    // locked.
    edtPhoneID->setEnabled(enabled && phoneId);
    cbEIA->setEnabled(enabled);
    edtPortNo->setEnabled(enabled);
    edtPhoneNum->setEnabled(enabled);
}

void TdlgPortMgr::Browse(bool rowChosen) {
    mode_ = 0;
    SetEntries(false, false);
    SetButtons(true, rowChosen);
}

void TdlgPortMgr::ShowCurrentRow() {
    QTreeWidgetItem* item = lvPort->currentItem();
    if (item == nullptr) return;
    edtPhoneID->setText(item->text(0));
    cbEIA->setCurrentIndex(cbEIA->findText(item->text(1)));
    edtPortNo->setText(item->text(2));
    edtPhoneNum->setText(item->text(3));
}

void TdlgPortMgr::ClearEntries() {
    edtPhoneID->clear();
    cbEIA->setCurrentIndex(-1);
    edtPortNo->clear();
    edtPhoneNum->clear();
}

void TdlgPortMgr::lvPortClick() {
    // While adding, list clicks are ignored so the entries being typed are kept. In modify mode
    // the row is shown but the edit buttons stay.
    if (lvPort->currentItem() == nullptr || mode_ == 1) return;
    ShowCurrentRow();
    if (mode_ == 0) SetButtons(true, true);
}

void TdlgPortMgr::lvPortDblClick() {
    if (lvPort->currentItem() == nullptr || mode_ == 1) return;
    ShowCurrentRow();
    // Double-click shows the row and goes straight to modify, from browse or from modify.
    btnModifyClick();
}

void TdlgPortMgr::btnAddClick() {
    mode_ = 1;
    ClearEntries();
    SetEntries(true, true);
    SetButtons(false, false);
    edtPhoneID->setFocus();
}

void TdlgPortMgr::btnModifyClick() {
    mode_ = 2;
    SetEntries(true, false);
    SetButtons(false, false);
    cbEIA->setFocus();
}

bool TdlgPortMgr::btnSaveClick() {
    const CPhoneSetup::Input input{edtPhoneID->text().toStdString(), cbEIA->currentText().toStdString(),
                                   edtPortNo->text().toStdString(), edtPhoneNum->text().toStdString()};
    // Any mode other than 1 saves as a modify.
    const CPhoneSetup::Outcome outcome = mode_ == 1 ? core_.Add(input) : core_.Modify(input);
    if (!outcome.saved) {
        QWidget* field = nullptr;
        // Focus goes to the field core_ names, unless that field is disabled, as the phone id is
        // in modify mode. kNone moves nothing.
        switch (outcome.focus) {
            case CPhoneSetup::Field::kPhoneId:
                field = edtPhoneID;
                break;
            case CPhoneSetup::Field::kEia:
                field = cbEIA;
                break;
            case CPhoneSetup::Field::kPortNo:
                field = edtPortNo;
                break;
            case CPhoneSetup::Field::kPhoneNum:
                field = edtPhoneNum;
                break;
            case CPhoneSetup::Field::kNone:
                break;
        }
        if (field != nullptr && field->isEnabled()) field->setFocus();
        return false;
    }
    // Clearing the current row makes FillList reselect by the phone id entry, which holds the
    // saved phone.
    lvPort->setCurrentItem(nullptr);
    FillList();
    // Row buttons return only if the saved phone was found in the reloaded list.
    Browse(lvPort->currentItem() != nullptr);
    return true;
}

void TdlgPortMgr::btnCancelClick() {
    if (mode_ == 1) ClearEntries();
    if (mode_ == 2) ShowCurrentRow();
    // Row buttons return only with a chosen row and a non-empty phone id. After a cancelled add
    // the id is empty, so they stay off.
    Browse(lvPort->currentItem() != nullptr && !edtPhoneID->text().isEmpty());
}

void TdlgPortMgr::btnDeleteClick() {
    if (!core_.Delete(edtPhoneID->text().toStdString())) return;
    // The current row and the entries are cleared first, so FillList has nothing to reselect.
    lvPort->setCurrentItem(nullptr);
    ClearEntries();
    FillList();
    Browse(false);
}

void TdlgPortMgr::btnExitClick() {
    if (mode_ == 1 || mode_ == 2) {
        const int answer = ShowYesNoCancel(mode_ == 1 ? "是否保存增加的结果?" : "是否保存修改的结果?");
        if (answer == kAnswerCancel) return;
        if (answer == kAnswerYes && !btnSaveClick()) return;
    }
    // The base reject is called directly, since this class's reject leads back here.
    QDialog::reject();
}

void TdlgPortMgr::reject() {
    // Escape and the title-bar close get the same save prompt as Exit.
    btnExitClick();
}

bool TdlgPortMgr::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses are handled here.
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    if (watched == lvPort) {
        if (enter) lvPortClick();
        // On the list, Enter acts as a click and is consumed. Other keys return false and reach
        // the list unscreened.
        return enter;
    }
    if (enter) {
        // phone id -> box -> port -> phone number -> save
        if (watched == edtPhoneID) cbEIA->setFocus();
        if (watched == cbEIA) edtPortNo->setFocus();
        if (watched == edtPortNo) edtPhoneNum->setFocus();
        // Enter in the number entry saves. A failed save leaves focus on the field btnSaveClick
        // chose.
        if (watched == edtPhoneNum) btnSaveClick();
        return true;
    }
    // In the three digit entries, a key that KeyCheck(key, 0) refuses is swallowed. The box combo
    // is not screened.
    if (watched != cbEIA && !KeyCheck(key, 0)) return true;
    return QDialog::eventFilter(watched, event);
}
