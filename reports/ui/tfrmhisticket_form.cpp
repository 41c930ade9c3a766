/*
 * Builds the history ticket dialog's widgets and layout: a period row, a row of filters and
 * buttons, the ticket grid, and a totals row. MakeLabel and MakeValue wrap formwidgets::Make to
 * produce captions and framed, right-aligned value fields. CreateForm assigns every widget pointer
 * the header declares and gives each one the object name it is looked up by. It also takes the
 * grid's column count and header labels from CHisTicketQuery::Headers.
 */
#include "reports/ui/tfrmhisticket.h"

#include "reports/ui/formwidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <iterator>

namespace {

using formwidgets::Make;
using formwidgets::MakeButton;

// The caption text is taken as UTF-8 bytes.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* text) {
    auto* label = Make<QLabel>(parent, name);
    label->setText(QString::fromUtf8(text));
    return label;
}

// Starts empty; ShowRows fills it and ClearRows blanks it again.
QLabel* MakeValue(QWidget* parent, const char* name) {
    auto* label = MakeLabel(parent, name, "");
    label->setFrameShape(QFrame::StyledPanel);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(100);
    return label;
}

}  // namespace

void TFrmHisTicket::CreateForm() {
    // These object names are the ones tests use to find the dialog's controls.
    setObjectName("FrmHisTicket");
    setWindowTitle("历史话单");
    bsSkinStdLblStartTime = MakeLabel(this, "bsSkinStdLblStartTime", "开始时间");
    bsSkinDateEdStartDate = Make<QDateEdit>(this, "bsSkinDateEdStartDate");
    bsSkinTimeEdStartTime = Make<QTimeEdit>(this, "bsSkinTimeEdStartTime");
    bsSkinStdLblEndTime = MakeLabel(this, "bsSkinStdLblEndTime", "结束时间");
    bsSkinDateEdEndDate = Make<QDateEdit>(this, "bsSkinDateEdEndDate");
    bsSkinTimeEdEndTime = Make<QTimeEdit>(this, "bsSkinTimeEdEndTime");
    for (QDateEdit* date : {bsSkinDateEdStartDate, bsSkinDateEdEndDate}) {
        date->setDisplayFormat("yyyy-MM-dd");
        date->setCalendarPopup(true);
        date->setMinimumWidth(125);
    }
    for (QTimeEdit* time : {bsSkinTimeEdStartTime, bsSkinTimeEdEndTime}) {
        time->setDisplayFormat("HH:mm:ss");
        // Both times start at midnight, and the constructor sets only the dates, so a fresh window
        // runs from today 00:00 to tomorrow 00:00.
        time->setTime(QTime(0, 0));
        time->setMinimumWidth(90);
    }
    // The buddy ties each caption to its date edit, for keyboard focus and accessibility.
    bsSkinStdLblStartTime->setBuddy(bsSkinDateEdStartDate);
    bsSkinStdLblEndTime->setBuddy(bsSkinDateEdEndDate);
    bsSkinTimeEdStartTime->setAccessibleName("开始时刻");
    bsSkinTimeEdEndTime->setAccessibleName("结束时刻");
    RBCallType = Make<QCheckBox>(this, "RBCallType");
    RBCallType->setText("话单类型");
    cbCallType = Make<QComboBox>(this, "cbCallType");
    cbCallType->setMinimumWidth(120);
    cbCallType->setAccessibleName("话单类型");
    RBPhoneID = Make<QCheckBox>(this, "RBPhoneID");
    RBPhoneID->setText("话机编号");
    edtPhoneID = Make<QLineEdit>(this, "edtPhoneID");
    edtPhoneID->setAccessibleName("话机编号");
    edtPhoneID->setMaxLength(static_cast<int>(CHisTicketQuery::kMaxPhoneDigits));
    // Only digits can be typed, up to kMaxPhoneDigits of them. An empty field still passes the
    // validator, so the query itself must refuse it.
    edtPhoneID->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edtPhoneID));
    edtPhoneID->setMaximumWidth(90);
    bsSkinBtnQry = MakeButton(this, "bsSkinBtnQry", "查询");
    btnOutTicket = MakeButton(this, "btnOutTicket", "导出话单");
    btnReprint = MakeButton(this, "btnReprint", "重印收据");
    btnExit = MakeButton(this, "btnExit", "退出");

    // Starts with one row, the empty placeholder that Grid skips and ClearRows restores.
    sgTicket = new QTableWidget(1, static_cast<int>(CHisTicketQuery::Headers().size()), this);
    sgTicket->setObjectName("sgTicket");
    QStringList headers;
    for (const std::string& header : CHisTicketQuery::Headers()) headers << QString::fromStdString(header);
    sgTicket->setHorizontalHeaderLabels(headers);
    sgTicket->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgTicket->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells cannot be edited, so Grid always reads back exactly what ShowRows wrote.
    sgTicket->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgTicket->verticalHeader()->setVisible(false);
    sgTicket->setWordWrap(false);
    // Widths are applied to the columns in order, and the last section then stretches to fill the
    // remaining space.
    const int widths[] = {44, 110, 150, 96, 96, 66, 60, 50, 80};
    for (int column = 0; column < static_cast<int>(std::size(widths)); ++column)
        sgTicket->setColumnWidth(column, widths[column]);
    sgTicket->horizontalHeader()->setStretchLastSection(true);

    lblNTotalFee = MakeLabel(this, "lblNTotalFee", "总话费(元)：");
    lblTotalMoney = MakeValue(this, "lblTotalMoney");
    lblNTotalTimeLong = MakeLabel(this, "lblNTotalTimeLong", "总时长(时/分/秒)：");
    lblTotalTimelong = MakeValue(this, "lblTotalTimelong");
    lblNTotalCounter = MakeLabel(this, "lblNTotalCounter", "总计费次数(次)：");
    lblTotalCounter = MakeValue(this, "lblTotalCounter");

    auto* period = new QHBoxLayout;
    for (QWidget* w :
         std::initializer_list<QWidget*>{bsSkinStdLblStartTime, bsSkinDateEdStartDate, bsSkinTimeEdStartTime,
                                         bsSkinStdLblEndTime, bsSkinDateEdEndDate, bsSkinTimeEdEndTime}) {
        period->addWidget(w);
    }
    period->addStretch(1);
    auto* filters = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{RBCallType, cbCallType, RBPhoneID, edtPhoneID}) {
        filters->addWidget(w);
    }
    filters->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*>{bsSkinBtnQry, btnOutTicket, btnReprint, btnExit})
        filters->addWidget(w);
    auto* totals = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{lblNTotalFee, lblTotalMoney, lblNTotalTimeLong,
                                                      lblTotalTimelong, lblNTotalCounter, lblTotalCounter}) {
        totals->addWidget(w);
    }
    totals->addStretch(1);
    // The vertical layout is installed on the dialog; the row layouts added to it are reparented
    // along with their widgets.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(period);
    layout->addLayout(filters);
    layout->addWidget(sgTicket, 1);
    layout->addLayout(totals);
    resize(780, 480);
}
