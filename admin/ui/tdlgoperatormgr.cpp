/*
 * Dialog for adding, changing and deleting operators, built on COperatorStore and the
 * operatorrights checks. It keeps three modes: Browse (pick from the list), Add and Modify.
 * SetMode enables buttons and fields from the mode and the rights of the logged-in operator over
 * the selected one. rows_ mirrors the list line for line, and the selection is held as selectedId_
 * and selectedRight_. Save and Cancel always return to Browse, then reload or reselect so the form
 * shows what is stored.
 */
#include "admin/ui/tdlgoperatormgr.h"

#include "common/messages.h"
#include "store/cdboper.h"
#include "store/tdatamodulemgr.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using operatorrights::Operator;

TdlgOperatorMgr::TdlgOperatorMgr(CDBOper& db, TDataModuleMgr& module, QWidget* parent)
    : QDialog(parent), store_(db, module), module_(module) {
    CreateForm();
    // types_ keeps the loaded codes so that a name picked in the box can later be turned back into
    // its code on save.
    if (store_.LoadRightTypes(types_)) {
        for (const ParamCode& type : types_) cbOperType->addItem(QString::fromStdString(type.name));
    }
    // -1 leaves no type shown until an operator is selected or one is picked.
    cbOperType->setCurrentIndex(-1);
    LoadList();
    SetMode(Mode::Browse);
}

void TdlgOperatorMgr::CreateForm() {
    setObjectName("dlgOperatorMgr");
    setWindowTitle("操作员管理");
    auto* layout = new QHBoxLayout(this);
    lvOper = new QTreeWidget(this);
    lvOper->setObjectName("lvOper");
    lvOper->setHeaderLabels({"操作员", "操作员类型"});
    lvOper->setRootIsDecorated(false);
    lvOper->setMinimumWidth(260);
    lvOper->header()->resizeSection(0, 120);
    layout->addWidget(lvOper, 1);

    auto* right = new QVBoxLayout;
    layout->addLayout(right);
    auto* grid = new QGridLayout;
    right->addLayout(grid);
    // Every edit gets the event filter for Enter. The password edits show a hint that leaving them
    // empty keeps the stored password.
    auto edit = [this](const char* name, bool password) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        if (password) {
            e->setEchoMode(QLineEdit::Password);
            e->setPlaceholderText("不填则不修改");
        }
        e->installEventFilter(this);
        return e;
    };
    edtOperID = edit("edtOperID", false);
    edtOperID->setMaxLength(30);
    edtPwd = edit("edtPwd", true);
    edtConfirmPwd = edit("edtConfirmPwd", true);
    cbOperType = new QComboBox(this);
    cbOperType->setObjectName("cbOperType");
    const char* const labels[] = {"操作员", "密码", "确认密码", "操作员类型"};
    QWidget* const fields[] = {edtOperID, edtPwd, edtConfirmPwd, cbOperType};
    for (int row = 0; row < 4; ++row) {
        auto* label = new QLabel(labels[row], this);
        label->setBuddy(fields[row]);
        grid->addWidget(label, row, 0);
        grid->addWidget(fields[row], row, 1);
    }
    grid->setColumnMinimumWidth(1, 170);

    auto* buttons = new QGridLayout;
    right->addLayout(buttons);
    right->addStretch();
    auto button = [this](const char* text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    btnAdd = button("增加", "btnAdd");
    btnModify = button("修改", "btnModify");
    btnDelete = button("删除", "btnDelete");
    btnSave = button("保存", "btnSave");
    btnCancel = button("取消", "btnCancel");
    btnExit = button("退出", "btnExit");
    QPushButton* const all[] = {btnAdd, btnModify, btnDelete, btnSave, btnCancel, btnExit};
    // Six buttons in two rows of three: row i / 3, column i % 3.
    for (int i = 0; i < 6; ++i) buttons->addWidget(all[i], i / 3, i % 3);

    connect(btnAdd, &QPushButton::clicked, this, &TdlgOperatorMgr::btnAddClick);
    connect(btnModify, &QPushButton::clicked, this, &TdlgOperatorMgr::btnModifyClick);
    connect(btnDelete, &QPushButton::clicked, this, &TdlgOperatorMgr::btnDeleteClick);
    connect(btnSave, &QPushButton::clicked, this, &TdlgOperatorMgr::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TdlgOperatorMgr::btnCancelClick);
    connect(btnExit, &QPushButton::clicked, this, &TdlgOperatorMgr::btnExitClick);
    connect(lvOper, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { ShowSelected(item); });
    connect(lvOper, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { ShowSelected(item); });
    // A double-click selects the operator and, in Browse mode, starts Modify at once.
    connect(lvOper, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        ShowSelected(item);
        if (mode_ == Mode::Browse) btnModifyClick();
    });
}

// rows_ and the list are replaced only when loading succeeds, and both keep the same order, so a
// list line's index is also its index in rows_. A failed load leaves both as they were.
bool TdlgOperatorMgr::LoadList() {
    std::vector<COperatorStore::Row> rows;
    if (!store_.LoadOperators(rows)) return false;
    rows_ = std::move(rows);
    lvOper->clear();
    for (const COperatorStore::Row& row : rows_) {
        auto* item = new QTreeWidgetItem(lvOper);
        item->setText(0, QString::fromStdString(row.id));
        item->setText(1, QString::fromStdString(row.rightName));
    }
    return true;
}

// The logged-in operator as held in the module, used as the acting side of every rights check.
Operator TdlgOperatorMgr::Current() const {
    return {module_.CurOperID, module_.CurOperRight};
}
Operator TdlgOperatorMgr::Selected() const {
    return {selectedId_, selectedRight_};
}

bool TdlgOperatorMgr::SelectOperator(const std::string& id) {
    // Exact match on the id column. Returns false when the id is no longer listed, for example
    // after a failed reload.
    const QList<QTreeWidgetItem*> found = lvOper->findItems(QString::fromStdString(id), Qt::MatchExactly, 0);
    if (found.isEmpty()) return false;
    lvOper->setCurrentItem(found.front());
    ShowSelected(found.front());
    return true;
}

void TdlgOperatorMgr::ShowSelected(QTreeWidgetItem* item) {
    // Ignored in Add mode, so a stray click cannot overwrite the entries of the new operator.
    if (!item || mode_ == Mode::Add) return;
    const int index = lvOper->indexOfTopLevelItem(item);
    // Guards against an item that does not map into rows_.
    if (index < 0 || index >= static_cast<int>(rows_.size())) return;
    selectedId_ = rows_[index].id;
    selectedRight_ = rows_[index].right;
    edtOperID->setText(QString::fromStdString(selectedId_));
    // The type box is matched by name; a name not in the box gives -1 and shows no type.
    cbOperType->setCurrentIndex(cbOperType->findText(QString::fromStdString(rows_[index].rightName)));
    // Stored passwords are never shown: the edits start empty and empty keeps the password.
    edtPwd->clear();
    edtConfirmPwd->clear();
    // Re-runs the rights checks so that Modify and Delete fit the newly selected operator.
    if (mode_ == Mode::Browse) SetMode(Mode::Browse);
}

// Only enables or disables controls; the store checks the same rights again on save and delete.
// For example, "boss" (RT001) selecting "cash" (RT002) gets both password and type. Selecting
// himself gives the password only, since MayChangeType refuses one's own type. Selecting "chief"
// allows neither, so Modify stays disabled.
void TdlgOperatorMgr::SetMode(Mode mode) {
    mode_ = mode;
    const bool browsing = mode == Mode::Browse;
    const bool chosen = !selectedId_.empty();
    btnAdd->setEnabled(browsing);
    // Modify is offered when at least one of the password or the type may change.
    btnModify->setEnabled(browsing && chosen &&
                          (operatorrights::MayChangePassword(Current(), Selected()).empty() ||
                           operatorrights::MayChangeType(Current(), Selected()).empty()));
    btnDelete->setEnabled(browsing && chosen && operatorrights::MayDelete(Current(), Selected()).empty());
    btnSave->setEnabled(!browsing);
    btnCancel->setEnabled(!browsing);
    btnExit->setEnabled(true);
    // The list is locked outside Browse, so the selection cannot change in the middle of an edit.
    lvOper->setEnabled(browsing);
    const bool passwords =
        mode == Mode::Add ||
        (mode == Mode::Modify && operatorrights::MayChangePassword(Current(), Selected()).empty());
    const bool type = mode == Mode::Add ||
                      (mode == Mode::Modify && operatorrights::MayChangeType(Current(), Selected()).empty());
    edtOperID->setEnabled(mode == Mode::Add);
    edtPwd->setEnabled(passwords);
    edtConfirmPwd->setEnabled(passwords);
    cbOperType->setEnabled(type);
}

void TdlgOperatorMgr::ClearFields() {
    edtOperID->clear();
    edtPwd->clear();
    edtConfirmPwd->clear();
    cbOperType->setCurrentIndex(-1);
}

void TdlgOperatorMgr::btnAddClick() {
    // The refusal message comes back from MayAdd, and an empty one allows the add.
    if (const std::string refused = operatorrights::MayAdd(Current()); !refused.empty()) {
        ShowInfo(refused);
        return;
    }
    ClearFields();
    SetMode(Mode::Add);
    edtOperID->setFocus();
}

void TdlgOperatorMgr::btnModifyClick() {
    if (selectedId_.empty()) {
        ShowInfo("请先选择要修改的操作员!");
        return;
    }
    SetMode(Mode::Modify);
    // When only the type may change, the password edits are disabled and keep no focus.
    if (edtPwd->isEnabled()) edtPwd->setFocus();
}

bool TdlgOperatorMgr::btnSaveClick() {
    // No type chosen gives an empty code, which the store refuses with its own message.
    const std::string code = cbOperType->currentIndex() < 0
                                 ? std::string()
                                 : CDBOper::ParamCodeByName(cbOperType->currentText().toStdString(), types_);
    const std::string password = edtPwd->text().toStdString();
    const std::string confirm = edtConfirmPwd->text().toStdString();
    bool saved = false;
    if (mode_ == Mode::Add) {
        saved = store_.Add(edtOperID->text().toStdString(), password, confirm, code);
        // After a failed add with a blank id, the focus goes back to the id.
        if (!saved && edtOperID->text().trimmed().isEmpty()) edtOperID->setFocus();
    } else if (mode_ == Mode::Modify) {
        saved = store_.Modify(selectedId_, password, confirm, code);
    }
    if (!saved) return false;
    // The new id is trimmed to match how the store saves it, so it can be found in the reloaded
    // list.
    const std::string id = mode_ == Mode::Add ? edtOperID->text().trimmed().toStdString() : selectedId_;
    // Browse must be set before SelectOperator, because ShowSelected ignores items in Add mode.
    mode_ = Mode::Browse;
    LoadList();
    // Cleared first, so that if the operator cannot be found the form shows no selection and
    // Modify and Delete stay disabled.
    selectedId_.clear();
    if (!SelectOperator(id)) ClearFields();
    SetMode(Mode::Browse);
    return true;
}

void TdlgOperatorMgr::btnDeleteClick() {
    // The store asks for confirmation and shows any refusal; on false the form stays as it is.
    if (!store_.Delete(selectedId_)) return;
    selectedId_.clear();
    selectedRight_.clear();
    LoadList();
    ClearFields();
    SetMode(Mode::Browse);
}

void TdlgOperatorMgr::btnCancelClick() {
    const Mode was = mode_;
    // Browse must be set first so that SelectOperator can show the item again.
    mode_ = Mode::Browse;
    // Leaving Add drops the selection. Leaving Modify reselects the operator, which restores the
    // stored id and type, empties the passwords and discards the edits.
    if (was == Mode::Add || !SelectOperator(selectedId_)) {
        selectedId_.clear();
        selectedRight_.clear();
        ClearFields();
    }
    SetMode(Mode::Browse);
}

void TdlgOperatorMgr::btnExitClick() {
    if (mode_ != Mode::Browse) {
        const int answer =
            ShowYesNoCancel(mode_ == Mode::Add ? "是否保存增加的结果?" : "是否保存修改的结果?");
        if (answer == kAnswerCancel) return;
        if (answer == kAnswerYes && !btnSaveClick()) return;
    }
    accept();
}

bool TdlgOperatorMgr::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter moves through the form: from the id straight to the type box, from the
            // password to the confirmation, and from the confirmation to Save without clicking it.
            if (watched == edtOperID) {
                cbOperType->setFocus();
                return true;
            }
            if (watched == edtPwd) {
                edtConfirmPwd->setFocus();
                return true;
            }
            if (watched == edtConfirmPwd) {
                btnSave->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
