/*
 * Lays out a booth tile as a fixed-size raised panel. The state picture sits in a sunken frame,
 * and labels, read-only figure fields and two buttons fill a five-column grid. The tile also gets
 * its context menu and a one-second warning timer. Every widget pointer declared in the class is
 * created here, and the wiring is set up. The detail button and the settlement menu item emit
 * settlementRequested, the charge button emits chargeAtOnceRequested, and the tile connects both
 * signals to its own slots. The lock items call the tile's lock handlers, and the timer drives the
 * flashing.
 */
#include "monitor/ui/tfrmport.h"

#include <QAction>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSizePolicy>
#include <QTimer>

namespace {

// The tile's designed size; with a large screen font everything grows by a quarter.
constexpr int kTileWidth = 280;
constexpr int kTileHeight = 143;
constexpr int kLargeFontHeight = 16;

// Creates a label owned by parent, with the object name used to find it.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// Display-only: read-only and out of the tab order, so the figures stay legible on every tile
// colour and the keyboard never lands in them.
QLineEdit* MakeField(QWidget* parent, const char* name, const QString& accessibleName) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    // The columns share the tile's width evenly, whatever each edit would like to have.
    edit->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    edit->setTextMargins(0, 0, 0, 0);
    // The fields passed an empty name are exactly those given a label buddy below.
    if (!accessibleName.isEmpty()) edit->setAccessibleName(accessibleName);
    return edit;
}

}  // namespace

void TFrmPort::CreateForm() {
    setObjectName("FrmPort");
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    // Needed so the Window colour that ApplyColor sets in the palette actually paints the tile's
    // background.
    setAutoFillBackground(true);
    QFont bold = font();
    bold.setPointSize(8);
    bold.setBold(true);
    // Every child made below inherits this bold 8-point font.
    setFont(bold);
    // For example, with a font height of 17 the tile becomes 350 by 178 pixels (280*5/4, and
    // 143*5/4 rounded down); with 16 or less it stays 280 by 143.
    const bool large = QFontMetrics(bold).height() > kLargeFontHeight;
    setFixedSize(large ? kTileWidth * 5 / 4 : kTileWidth, large ? kTileHeight * 5 / 4 : kTileHeight);

    PnlImage = new QFrame(this);
    PnlImage->setObjectName("PnlImage");
    PnlImage->setFrameShape(QFrame::Panel);
    PnlImage->setFrameShadow(QFrame::Sunken);
    // 38 is the 32-pixel picture plus a 3-pixel inset on each side, matching imgPort's geometry.
    PnlImage->setFixedSize(38, 38);
    imgPort = new QLabel(PnlImage);
    imgPort->setObjectName("imgPort");
    imgPort->setGeometry(3, 3, 32, 32);
    imgPort->setAccessibleName("话机状态");
    // A right press gives no context menu event to the picture or its parents. The tile's
    // eventFilter handles the picture's presses and double clicks instead, and opens pmPort only
    // when the port monitor has not hooked the presses.
    imgPort->setContextMenuPolicy(Qt::PreventContextMenu);
    imgPort->installEventFilter(this);

    LblPortID = MakeLabel(this, "LblPortID", "端口");
    LblPortID->setAlignment(Qt::AlignCenter);
    LblTicket = MakeLabel(this, "LblTicket", "话单数:");
    LblTicketNum = MakeLabel(this, "LblTicketNum", "0");
    LblTicket->setBuddy(LblTicketNum);
    BtnCharge = new QPushButton("缴费", this);
    BtnCharge->setObjectName("BtnCharge");
    BtnDetail = new QPushButton("详单", this);
    BtnDetail->setObjectName("BtnDetail");
    LblPrecharge = MakeLabel(this, "LblPrecharge", "预存");
    EdPrecharge = MakeField(this, "EdPrecharge", QString());
    LblPrecharge->setBuddy(EdPrecharge);
    EdTotalTimelong = MakeField(this, "EdTotalTimelong", "未缴计费单位");
    EdTotalCharge = MakeField(this, "EdTotalCharge", "未缴话费(元)");
    LblCallee = MakeLabel(this, "LblCallee", "被叫");
    EdCallee = MakeField(this, "EdCallee", QString());
    LblCallee->setBuddy(EdCallee);
    EdAddress = MakeField(this, "EdAddress", "被叫地区");
    LblTimelong = MakeLabel(this, "LblTimelong", "时长");
    EdRate = MakeField(this, "EdRate", "费率(元)");
    EdTimelong = MakeField(this, "EdTimelong", QString());
    LblTimelong->setBuddy(EdTimelong);
    EdCharge = MakeField(this, "EdCharge", "话费(元)");
    LblCallable = MakeLabel(this, "LblCallable", QString());
    LblCallable->setAlignment(Qt::AlignCenter);
    // The line keeps its height while empty, so the tile does not shift when a guarded call starts.
    LblCallable->setFixedHeight(QFontMetrics(bold).height());
    LblCallable->setAccessibleName("可通话时间");
    tmWarn = new QTimer(this);
    tmWarn->setObjectName("tmWarn");
    // Each timeout runs tmWarnTimer, which swaps red and teal, so a warned tile flashes with a
    // two-second period.
    tmWarn->setInterval(1000);
    for (QPushButton* button : {BtnCharge, BtnDetail}) {
        // Like the fields, the buttons ignore their size hints so the grid columns decide their
        // width.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        button->setFixedHeight(22);
    }

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 3, 4, 3);
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(3);
    // Column 0 holds the picture across rows 0 and 1, with the port id under it in row 2. Row 4
    // spans all five columns for the callable-time line.
    grid->addWidget(PnlImage, 0, 0, 2, 1, Qt::AlignCenter);
    grid->addWidget(LblTicket, 0, 1);
    grid->addWidget(LblTicketNum, 0, 2);
    grid->addWidget(BtnCharge, 0, 3);
    grid->addWidget(BtnDetail, 0, 4);
    grid->addWidget(LblPrecharge, 1, 1);
    grid->addWidget(EdPrecharge, 1, 2);
    grid->addWidget(EdTotalTimelong, 1, 3);
    grid->addWidget(EdTotalCharge, 1, 4);
    grid->addWidget(LblPortID, 2, 0);
    grid->addWidget(LblCallee, 2, 1);
    // The callee spans columns 2 and 3, leaving column 4 for its area.
    grid->addWidget(EdCallee, 2, 2, 1, 2);
    grid->addWidget(EdAddress, 2, 4);
    grid->addWidget(LblTimelong, 3, 1);
    grid->addWidget(EdRate, 3, 2);
    grid->addWidget(EdTimelong, 3, 3);
    grid->addWidget(EdCharge, 3, 4);
    grid->addWidget(LblCallable, 4, 0, 1, 5);
    // Columns 2 to 4 share the spare width equally, while the label columns 0 and 1 keep their
    // natural width.
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(4, 1);

    pmPort = new QMenu(this);
    pmPort->setObjectName("pmPort");
    pmnuChargeMgr = pmPort->addAction("收费管理(&C)");
    pmnuChargeMgr->setObjectName("pmnuChargeMgr");
    pmnuPreChargeMgr = pmPort->addAction("预存款管理(&P)");
    pmnuPreChargeMgr->setObjectName("pmnuPreChargeMgr");
    pmnuOpenLock = pmPort->addAction("开锁(&O)");
    pmnuOpenLock->setObjectName("pmnuOpenLock");
    pmnuCloseLock = pmPort->addAction("闭锁(&X)");
    pmnuCloseLock->setObjectName("pmnuCloseLock");

    // The port monitor's own menu emits the same requests for the selected tile.
    connect(pmnuChargeMgr, &QAction::triggered, this, [this] { emit settlementRequested(this); });
    connect(pmnuPreChargeMgr, &QAction::triggered, this, &TFrmPort::pmnuPreChargeMgrClick);
    connect(BtnDetail, &QPushButton::clicked, this, [this] { emit settlementRequested(this); });
    connect(BtnCharge, &QPushButton::clicked, this, [this] { emit chargeAtOnceRequested(this); });
    // Routing through the signals, instead of calling the slots directly, lets outside listeners
    // see each request while the tile still carries it out itself.
    connect(this, &TFrmPort::settlementRequested, this, &TFrmPort::OpenChargeWindow);
    connect(this, &TFrmPort::chargeAtOnceRequested, this, &TFrmPort::ChargeAtOnce);
    connect(pmnuOpenLock, &QAction::triggered, this, &TFrmPort::pmnuOpenLockClick);
    connect(pmnuCloseLock, &QAction::triggered, this, &TFrmPort::pmnuCloseLockClick);
    // Every timeout flips the tile colour while tmWarn runs. ShowPrepaid starts and stops it.
    connect(tmWarn, &QTimer::timeout, this, &TFrmPort::tmWarnTimer);
}
