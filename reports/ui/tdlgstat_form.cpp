/*
 * Builds the income dialog's widgets and layout. The period edits go on top, the phone filter and
 * sum on the second row, the pay record list takes the spare height, and the buttons sit at the
 * bottom right. Widgets are created by name. The constructor connects signals right after this, so
 * every pointer it uses must be set here.
 */
#include "reports/ui/tdlgstat.h"

#include "reports/ui/formwidgets.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

using formwidgets::Make;
using formwidgets::MakeButton;

}  // namespace

void TdlgStat::CreateForm() {
    setObjectName("dlgStat");
    setWindowTitle("营盘");
    bsSkinStdLblStartTime = Make<QLabel>(this, "bsSkinStdLblStartTime");
    bsSkinStdLblStartTime->setText("开始时间");
    edtSDate = Make<QDateEdit>(this, "edtSDate");
    edtSTime = Make<QTimeEdit>(this, "edtSTime");
    bsSkinStdLblEndTime = Make<QLabel>(this, "bsSkinStdLblEndTime");
    bsSkinStdLblEndTime->setText("结束时间");
    edtEDate = Make<QDateEdit>(this, "edtEDate");
    edtETime = Make<QTimeEdit>(this, "edtETime");
    // Only the date edits get the event filter; TdlgStat::eventFilter turns Enter there into a
    // move to the matching time edit.
    for (QDateEdit* date : {edtSDate, edtEDate}) {
        date->setDisplayFormat("yyyy-MM-dd");
        date->setCalendarPopup(true);
        date->setMinimumWidth(125);
        date->installEventFilter(this);
    }
    for (QTimeEdit* time : {edtSTime, edtETime}) {
        time->setDisplayFormat("HH:mm:ss");
        // Times start at 00:00, so the constructor's dates alone set the default period.
        time->setTime(QTime(0, 0));
        time->setMinimumWidth(90);
    }
    // Each label is tied to its date edit; the time edits have no label, so they carry accessible
    // names instead.
    bsSkinStdLblStartTime->setBuddy(edtSDate);
    bsSkinStdLblEndTime->setBuddy(edtEDate);
    edtSTime->setAccessibleName("开始时刻");
    edtETime->setAccessibleName("结束时刻");
    RBPhoneID = Make<QCheckBox>(this, "RBPhoneID");
    RBPhoneID->setText("话机号");
    edtPhoneID = Make<QLineEdit>(this, "edtPhoneID");
    // Defaults to "0" and stays disabled until the checkbox is ticked.
    edtPhoneID->setText("0");
    edtPhoneID->setAccessibleName("话机号");
    // Digits only, at most kMaxPhoneDigits of them; the pattern also accepts an empty field.
    edtPhoneID->setMaxLength(static_cast<int>(CIncomeQuery::kMaxPhoneDigits));
    edtPhoneID->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edtPhoneID));
    edtPhoneID->setMaximumWidth(90);
    lblNMoney = Make<QLabel>(this, "lblNMoney");
    lblNMoney->setText("收入(元)");
    lblMoney = Make<QLabel>(this, "lblMoney");
    // Shows "0.00" until a query sets the sum.
    lblMoney->setText("0.00");
    lblMoney->setFrameShape(QFrame::StyledPanel);
    lblMoney->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblMoney->setMinimumWidth(110);
    bsSkinBtnOK = MakeButton(this, "bsSkinBtnOK", "确定");
    bsSkinBtnExit = MakeButton(this, "bsSkinBtnExit", "取消");
    btnPrint = MakeButton(this, "btnPrint", "打印");
    bsSkinBtnHisTicket = MakeButton(this, "bsSkinBtnHisTicket", "历史话单");

    lvPayRecord = Make<QTreeWidget>(this, "lvPayRecord");
    lvPayRecord->setRootIsDecorated(false);
    lvPayRecord->setUniformRowHeights(true);
    lvPayRecord->setToolTip("话单列表");
    // Four columns in the order bsSkinBtnOKClick fills them and btnPrintClick reads them back:
    // userCsn, phone, amount and date.
    lvPayRecord->setHeaderLabels({"收入编号", "话机号", "收入金额(元)", "收入时间"});
    lvPayRecord->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvPayRecord->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Widths for the first three columns; the last one takes the rest.
    lvPayRecord->header()->resizeSection(0, 170);
    lvPayRecord->header()->resizeSection(1, 70);
    lvPayRecord->header()->resizeSection(2, 110);

    auto* period = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{bsSkinStdLblStartTime, edtSDate, edtSTime,
                                                      bsSkinStdLblEndTime, edtEDate, edtETime}) {
        period->addWidget(w);
    }
    period->addStretch(1);
    auto* filter = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{RBPhoneID, edtPhoneID, lblNMoney, lblMoney})
        filter->addWidget(w);
    filter->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QWidget* w :
         std::initializer_list<QWidget*>{bsSkinBtnOK, btnPrint, bsSkinBtnHisTicket, bsSkinBtnExit}) {
        buttons->addWidget(w);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(period);
    layout->addLayout(filter);
    // Only the list gets stretch, so resizing the dialog grows the list alone.
    layout->addWidget(lvPayRecord, 1);
    layout->addLayout(buttons);
    resize(640, 440);
}
