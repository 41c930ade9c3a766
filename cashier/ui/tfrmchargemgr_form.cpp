/*
 * Builds the settlement window's widgets and layout: the phone field at the top, the ticket table
 * taking the spare height, a three-column grid of figures and cash fields, and the button row.
 * Every edit field is made with the window itself as its event filter, so key and focus handling
 * for the phone, cash, discount and change fields runs through TFrmChargeMgr::eventFilter.
 * CreateForm has to run before any handler touches the widget pointers, which stay null until
 * then.
 */
#include "cashier/ui/tfrmchargemgr.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Each widget carries its form name as its Qt object name, and its caption is read as UTF-8, which
// the Chinese captions passed here need.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(name);
    return label;
}

// A figure that is shown, not typed: it starts as 0.00 and is right-aligned in a framed panel at
// least 90 pixels wide, so the figures line up in their columns.
QLabel* MakeValue(QWidget* parent, const char* name) {
    auto* label = new QLabel("0.00", parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFrameShape(QFrame::StyledPanel);
    label->setMinimumWidth(90);
    return label;
}

// Right-aligned and capped at 16 characters. Installing parent as the event filter routes the
// edit's key presses and focus changes through the window's eventFilter before the edit sees them.
QLineEdit* MakeEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setMaxLength(16);
    edit->installEventFilter(parent);
    return edit;
}

// A focused button takes Enter, but none is set as the dialog's default, so Enter in an edit field
// is left to the window's filter.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* text) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    button->setAutoDefault(true);
    button->setDefault(false);
    return button;
}

}  // namespace

void TFrmChargeMgr::CreateForm() {
    setObjectName("FrmChargeMgr");
    setWindowTitle("收费管理");
    // Modeless, on top, no border icons.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);

    edtPortID = MakeEdit(this, "edtPortID");
    // The phone field is built like the cash fields, then cut back from 16 to 9 characters.
    edtPortID->setMaxLength(9);
    lblNPortID = MakeLabel(this, "lblNPortID", "话机编号");
    // Starts with one row and the eight ticket columns named below.
    sgTicket = new QTableWidget(1, 8, this);
    sgTicket->setObjectName("sgTicket");
    sgTicket->setHorizontalHeaderLabels(
        {"状态", "被叫号码", "开始时间", "通话时长(秒)", "通话费用(元)", "通话次数", "序号", "费率"});
    // One whole row at a time, never edited in place, which matches the single selectedRow_ the
    // window keeps.
    sgTicket->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgTicket->setSelectionMode(QAbstractItemView::SingleSelection);
    sgTicket->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgTicket->verticalHeader()->setVisible(false);
    sgTicket->setWordWrap(false);
    // Pixel widths in the order of the header labels; the last column still stretches to fill the
    // table's width.
    const int widths[] = {44, 110, 150, 96, 96, 66, 44, 50};
    for (int column = 0; column < 8; ++column) sgTicket->setColumnWidth(column, widths[column]);
    sgTicket->horizontalHeader()->setStretchLastSection(true);

    lblNCallFee = MakeLabel(this, "lblNCallFee", "总话费(元)");
    lblCallFee = MakeValue(this, "lblCallFee");
    bsSkinStdLblAccDisctFee = MakeLabel(this, "bsSkinStdLblAccDisctFee", "帐务优惠(元)");
    lblAccDisctFee = MakeValue(this, "lblAccDisctFee");
    lblNService = MakeLabel(this, "lblNService", "手续费(元)");
    lblService = MakeValue(this, "lblService");
    lblNTotal = MakeLabel(this, "lblNTotal", "总费用(元)");
    lblTotal = MakeValue(this, "lblTotal");
    lblNPre = MakeLabel(this, "lblNPre", "预存款(元)");
    lblPre = MakeValue(this, "lblPre");
    bsSkinStdLblCurrent = MakeLabel(this, "bsSkinStdLblCurrent", "实收现金(元)");
    edtCurrent = MakeEdit(this, "edtCurrent");
    bsSkinStdLblDisctCharge = MakeLabel(this, "bsSkinStdLblDisctCharge", "现场优惠(元)");
    edtDisCharge = MakeEdit(this, "edtDisCharge");
    lblReturn = MakeLabel(this, "lblReturn", "应退款(元)");
    edtReturn = MakeEdit(this, "edtReturn");
    // The change due is computed, never typed. It is still made by MakeEdit, so the window's
    // filter sees its events too.
    edtReturn->setReadOnly(true);
    lblNTimeLong = MakeLabel(this, "lblNTimeLong", "总时长(分钟)");
    lblTimeLong = MakeValue(this, "lblTimeLong");
    // The duration is in minutes, so it starts as 0 rather than MakeValue's 0.00.
    lblTimeLong->setText("0");
    bsSkinStdLblCurrent->setBuddy(edtCurrent);
    bsSkinStdLblDisctCharge->setBuddy(edtDisCharge);
    lblNPortID->setBuddy(edtPortID);

    btnComplete = MakeButton(this, "btnComplete", "缴纳话费");
    btnDealBill = MakeButton(this, "btnDealBill", "话单处理");
    btnPrint = MakeButton(this, "btnPrint", "打印清单");
    btnHistTicket = MakeButton(this, "btnHistTicket", "历史话单");
    btnExit = MakeButton(this, "btnExit", "退出");
    // Both stay off until there is something to act on; CanPrint is the rule for the print button.
    btnDealBill->setEnabled(false);
    btnPrint->setEnabled(false);

    auto* phone = new QHBoxLayout;
    phone->addWidget(lblNPortID);
    phone->addWidget(edtPortID);
    phone->addStretch(1);

    auto* figures = new QGridLayout;
    // Nine caption and value pairs, read row by row from this table.
    QWidget* cells[][2] = {{lblNCallFee, lblCallFee},
                           {bsSkinStdLblAccDisctFee, lblAccDisctFee},
                           {lblNService, lblService},
                           {lblNTotal, lblTotal},
                           {lblNPre, lblPre},
                           {lblNTimeLong, lblTimeLong},
                           {bsSkinStdLblCurrent, edtCurrent},
                           {bsSkinStdLblDisctCharge, edtDisCharge},
                           {lblReturn, edtReturn}};
    // Pair n goes to row n / 3 and to columns 2·(n % 3) and the one after. For example, the cash
    // edit (n = 6) lands on row 2, columns 0 and 1, and the change (n = 8) on row 2, columns 4 and
    // 5.
    for (int n = 0; n < 9; ++n) {
        figures->addWidget(cells[n][0], n / 3, (n % 3) * 2);
        figures->addWidget(cells[n][1], n / 3, (n % 3) * 2 + 1);
    }
    figures->setHorizontalSpacing(10);
    // Only the value columns 1, 3 and 5 stretch; the captions keep their width.
    for (int column : {1, 3, 5}) figures->setColumnStretch(column, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {btnComplete, btnDealBill, btnPrint, btnHistTicket, btnExit})
        buttons->addWidget(button);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(phone);
    layout->addWidget(sgTicket, 1);
    layout->addLayout(figures);
    layout->addLayout(buttons);
    // Tab skips the figures and the table, going from phone to cash, then discount, then the
    // completion button.
    setTabOrder(edtPortID, edtCurrent);
    setTabOrder(edtCurrent, edtDisCharge);
    setTabOrder(edtDisCharge, btnComplete);
    resize(760, 420);
}
