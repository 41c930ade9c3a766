// The form of the tariff editor: five tabs of a list and its entries, and the button row.
#include "tariffset/ui/tfrmtariffset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Builds a flat, read-only list. Rows are selected whole and cells can't be edited in place, so
// every change goes through the entry fields below. Each column widens to fit its longest text.
QTreeWidget* List(QWidget* parent, const char* name, const QStringList& columns) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setAlternatingRowColors(true);
    list->setUniformRowHeights(true);
    // Grid lines between the cells; a selected row keeps the platform's highlight.
    list->setStyleSheet(
        "QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }"
        "QTreeView::item:selected { background: palette(highlight); color: palette(highlighted-text); }");
    // ResizeToContents sizes each column to its text, so the user can't drag a column wider.
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return list;
}

// A plain caption tied to its field through setBuddy, for entries whose caption toggles nothing,
// unlike Check.
QLabel* Label(QWidget* parent, const char* caption, QWidget* buddy) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setBuddy(buddy);
    return label;
}

// A minimum of 10 characters keeps a combo from collapsing to a sliver while it is still empty.
QComboBox* Combo(QWidget* parent, const char* name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setMinimumContentsLength(10);
    return combo;
}

// A check box that stands for its field's label: the field is named after it.
QCheckBox* Check(QWidget* parent, const char* name, const char* caption, QWidget* field) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
    box->setObjectName(name);
    // The box has no buddy link to its field, so its caption is also given to the field as its
    // accessible name. What toggling the box does is wired in ConnectHandlers through
    // CheckBoxToggled.
    field->setAccessibleName(QString::fromUtf8(caption));
    return box;
}

// A tab: its list above, its entries in a grid below.
QWidget* Page(QTreeWidget* list, QLayout* entries, QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    // Stretch 1 gives all spare height to the list, while the entry grid keeps its natural height.
    layout->addWidget(list, 1);
    layout->addLayout(entries);
    return page;
}

}  // namespace

// keyMode -1 leaves the field as free text. Any mode of 0 or above puts the field under this
// window's eventFilter and records the mode in keyModes_, so the filter can look up which keys the
// field takes. For example, edtRate gets mode 1, edtAreaCode gets mode 0 and edtAddress gets none.
// length caps how many characters can be typed, such as 5 for a call type code.
QLineEdit* TFrmTariffSet::Edit(const char* name, int keyMode, int length) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setMaxLength(length);
    if (keyMode >= 0) {
        edit->installEventFilter(this);
        keyModes_.emplace_back(edit, keyMode);
    }
    return edit;
}

void TFrmTariffSet::CreateForm() {
    setObjectName("FrmTariffSet");
    setWindowTitle("计费策略");
    pcTariff = new QTabWidget(this);
    pcTariff->setObjectName("pcTariff");
    // Each builder also sets the member pointers of its list and fields, and the handlers
    // connected below rely on them.
    tsCallType = CreateCallTypeTab();
    tsCalledGrp = CreateCalledGrpTab();
    tsFormula = CreateFormulaTab();
    tsRule = CreateRuleTab();
    tsMobile = CreateMobileTab();
    // The order of addTab fixes each tab's index: 0 is call types, 1 prefixes, 2 formulas, 3 rules
    // and 4 mobile ranges.
    pcTariff->addTab(tsCallType, "通话类型");
    pcTariff->addTab(tsCalledGrp, "被叫区号");
    pcTariff->addTab(tsFormula, "计费公式");
    pcTariff->addTab(tsRule, "计费规则");
    pcTariff->addTab(tsMobile, "手机号段");

    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(name);
        // With autoDefault off, a button doesn't become the dialog's default when it has focus, so
        // Enter in an entry field presses none of these buttons.
        b->setAutoDefault(false);
        return b;
    };
    btnAdd = button("btnAdd", "增加");
    btnModify = button("btnModify", "修改");
    btnDelete = button("btnDelete", "删除");
    btnSave = button("btnSave", "保存");
    btnCancel = button("btnCancel", "取消");
    btnMMod = button("btnMMod", "批改");
    btnQry = button("btnQry", "查询");
    btnExit = button("btnExit", "关闭");
    btnHelp = button("btnHelp", "帮助");
    btnApplyTariff = button("btnApplyTariff", "立即启用新资费");
    // Shown once the program gives the window a tariff switch.
    btnApplyTariff->setVisible(false);
    auto* buttons = new QHBoxLayout;
    // The row's order is the order on screen. 立即启用新资费 already has its slot before 关闭 and 帮助, so it
    // appears in place once it is made visible.
    for (QPushButton* b : {btnAdd, btnModify, btnDelete, btnSave, btnCancel, btnMMod, btnQry, btnApplyTariff,
                           btnExit, btnHelp})
        buttons->addWidget(b);
    // Shown at a shop that follows its chain's tariff.
    lblChainTariff = new QLabel(QString::fromUtf8(kChainTariffText), this);
    lblChainTariff->setObjectName("lblChainTariff");
    lblChainTariff->setVisible(false);
    auto* layout = new QVBoxLayout(this);
    // The tabs take the spare height; the chain notice and the button row sit below them.
    layout->addWidget(pcTariff, 1);
    layout->addWidget(lblChainTariff);
    layout->addLayout(buttons);
    resize(860, 560);
    // Connections come last, because every widget they name must already exist.
    ConnectHandlers();
}

QWidget* TFrmTariffSet::CreateCallTypeTab() {
    auto* page = new QWidget(this);
    page->setObjectName("tsCallType");
    lvCallType = List(page, "lvCallType", {"通话类型编码", "通话类型"});
    // Both call type entries take any text, so the code is bounded only by its 5-character cap.
    edtCallTypeCode = Edit("edtCallTypeCode", -1, 5);
    edtCallType = Edit("edtCallType", -1, 100);
    auto* grid = new QGridLayout;
    grid->addWidget(Label(page, "通话类型编码", edtCallTypeCode), 0, 0);
    grid->addWidget(edtCallTypeCode, 0, 1);
    grid->addWidget(Label(page, "通话类型", edtCallType), 0, 2);
    grid->addWidget(edtCallType, 0, 3);
    return Page(lvCallType, grid, page);
}

QWidget* TFrmTariffSet::CreateCalledGrpTab() {
    auto* page = new QWidget(this);
    page->setObjectName("tsCalledGrp");
    lvCalledGrp = List(page, "lvCalledGrp", {"被叫区号", "通话类型", "费率(元)", "地址"});
    edtAreaCode = Edit("edtAreaCode", 0, 24);
    cbCallType = Combo(page, "cbCallType");
    edtRate = Edit("edtRate", 1, 16);
    edtAddress = Edit("edtAddress", -1, 40);
    // Four check boxes stand in as captions for the four entries. Their pairs are listed again in
    // ConnectHandlers, and the two lists must match.
    lblAreaCode = Check(page, "lblAreaCode", "被叫区号", edtAreaCode);
    lblBCallType = Check(page, "lblBCallType", "通话类型", cbCallType);
    lblRate = Check(page, "lblRate", "费率(元)", edtRate);
    lblAddress = Check(page, "lblAddress", "地址", edtAddress);
    auto* grid = new QGridLayout;
    grid->addWidget(lblAreaCode, 0, 0);
    grid->addWidget(edtAreaCode, 0, 1);
    grid->addWidget(lblBCallType, 0, 2);
    grid->addWidget(cbCallType, 0, 3);
    grid->addWidget(lblRate, 1, 0);
    grid->addWidget(edtRate, 1, 1);
    grid->addWidget(lblAddress, 1, 2);
    grid->addWidget(edtAddress, 1, 3);
    return Page(lvCalledGrp, grid, page);
}

QWidget* TFrmTariffSet::CreateFormulaTab() {
    auto* page = new QWidget(this);
    page->setObjectName("tsFormula");
    lvFormula = List(page, "lvFormula",
                     {"公式ID", "起始时长", "起始次数", "起始费率(元)", "正常时长", "正常次数",
                      "正常费率(元)", "计费方式"});
    // The ID, the counts and the durations all use mode 0; the two rates use mode 1, as edtRate
    // does.
    edtFormulaID = Edit("edtFormulaID", 0, 3);
    edtStartDur = Edit("edtStartDur", 0, 5);
    edtStartCount = Edit("edtStartCount", 0, 5);
    edtStartTariff = Edit("edtStartTariff", 1, 16);
    edtDur = Edit("edtDur", 0, 5);
    edtCount = Edit("edtCount", 0, 5);
    edtTariff = Edit("edtTariff", 1, 16);
    // Both radios have page as parent and are the only radio buttons on it, so Qt's
    // auto-exclusivity pairs them. 市话计费 is checked at the start so that one of them is always
    // chosen.
    ckType = new QRadioButton("市话计费", page);
    ckType->setObjectName("ckType");
    ckType->setChecked(true);
    ckType1 = new QRadioButton("流量计费", page);
    ckType1->setObjectName("ckType1");
    auto* grid = new QGridLayout;
    const struct {
        const char* caption;
        QWidget* field;
        int row, column;
    } cells[] = {
        {"公式ID", edtFormulaID, 0, 0},    {"起始时长", edtStartDur, 1, 0},
        {"起始次数", edtStartCount, 1, 2}, {"起始费率(元)", edtStartTariff, 1, 4},
        {"正常时长", edtDur, 2, 0},        {"正常次数", edtCount, 2, 2},
        {"正常费率(元)", edtTariff, 2, 4},
    };
    // Each cell puts its caption at (row, column) and its field at column+1, so 起始次数 at (1,2)
    // places its field at (1,3). Row 0 leaves columns 2 and 3 free for the two radios.
    for (const auto& cell : cells) {
        grid->addWidget(Label(page, cell.caption, cell.field), cell.row, cell.column);
        grid->addWidget(cell.field, cell.row, cell.column + 1);
    }
    grid->addWidget(ckType, 0, 2);
    grid->addWidget(ckType1, 0, 3);
    return Page(lvFormula, grid, page);
}

QWidget* TFrmTariffSet::CreateRuleTab() {
    auto* page = new QWidget(this);
    page->setObjectName("tsRule");
    lvRule = List(page, "lvRule", {"通话类型", "公式ID"});
    cbCallTypeR = Combo(page, "cbCallTypeR");
    cbFormulaIDR = Combo(page, "cbFormulaIDR");
    auto* grid = new QGridLayout;
    grid->addWidget(Label(page, "通话类型", cbCallTypeR), 0, 0);
    grid->addWidget(cbCallTypeR, 0, 1);
    grid->addWidget(Label(page, "公式ID", cbFormulaIDR), 0, 2);
    grid->addWidget(cbFormulaIDR, 0, 3);
    // Stretch on columns 1 and 3 lets the two combos share the extra width while the captions stay
    // narrow.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return Page(lvRule, grid, page);
}

QWidget* TFrmTariffSet::CreateMobileTab() {
    auto* page = new QWidget(this);
    page->setObjectName("tsMobile");
    lvMobile = List(page, "lvMobile", {"手机号段", "手机归属地"});
    // Only the number range is filtered with mode 0; the place name is free text of up to 50
    // characters.
    edtMobile = Edit("edtMobile", 0, 20);
    edtMobileAddr = Edit("edtMobileAddr", -1, 50);
    lblMobile = Check(page, "lblMobile", "手机号段", edtMobile);
    lblMobileAddr = Check(page, "lblMobileAddr", "手机归属地", edtMobileAddr);
    auto* grid = new QGridLayout;
    grid->addWidget(lblMobile, 0, 0);
    grid->addWidget(edtMobile, 0, 1);
    grid->addWidget(lblMobileAddr, 0, 2);
    grid->addWidget(edtMobileAddr, 0, 3);
    return Page(lvMobile, grid, page);
}

void TFrmTariffSet::ConnectHandlers() {
    // The lambdas drop the signals' arguments, because each handler reads the current tab and
    // selection itself. btnSaveClick's bool result is ignored here.
    connect(pcTariff, &QTabWidget::currentChanged, this, [this] { pcTariffChange(); });
    connect(btnAdd, &QPushButton::clicked, this, &TFrmTariffSet::btnAddClick);
    connect(btnModify, &QPushButton::clicked, this, &TFrmTariffSet::btnModifyClick);
    connect(btnDelete, &QPushButton::clicked, this, &TFrmTariffSet::btnDeleteClick);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &TFrmTariffSet::btnCancelClick);
    connect(btnMMod, &QPushButton::clicked, this, &TFrmTariffSet::btnMModClick);
    connect(btnQry, &QPushButton::clicked, this, &TFrmTariffSet::btnQryClick);
    connect(btnExit, &QPushButton::clicked, this, &TFrmTariffSet::btnExitClick);
    connect(btnHelp, &QPushButton::clicked, this, &TFrmTariffSet::btnHelpClick);
    connect(btnApplyTariff, &QPushButton::clicked, this, &TFrmTariffSet::btnApplyTariffClick);
    connect(lvCallType, &QTreeWidget::itemClicked, this, [this] { lvCallTypeClick(); });
    connect(lvCalledGrp, &QTreeWidget::itemClicked, this, [this] { lvCalledGrpClick(); });
    connect(lvFormula, &QTreeWidget::itemClicked, this, [this] { lvFormulaClick(); });
    connect(lvRule, &QTreeWidget::itemClicked, this, [this] { lvRuleClick(); });
    connect(lvMobile, &QTreeWidget::itemClicked, this, [this] { lvMobileClick(); });
    // Double-clicking a row opens it for modify on four lists; lvMobile has no such handler.
    // Nothing happens while an add or modify is under way, or when CopyRow finds no selected row.
    for (QTreeWidget* list : {lvCallType, lvCalledGrp, lvFormula, lvRule}) {
        connect(list, &QTreeWidget::itemDoubleClicked, this, [this] {
            if (!state_.Editing() && CopyRow(Tab())) btnModifyClick();
        });
    }
    // Ties each check box to the field it captions, matching the pairs given to Check in the tab
    // builders.
    const std::pair<QCheckBox*, QWidget*> boxes[] = {
        {lblAreaCode, edtAreaCode}, {lblBCallType, cbCallType}, {lblRate, edtRate},
        {lblAddress, edtAddress},   {lblMobile, edtMobile},     {lblMobileAddr, edtMobileAddr}};
    for (const auto& [box, field] : boxes) {
        connect(box, &QCheckBox::toggled, this, [this, box, field] { CheckBoxToggled(box, field); });
    }
}
