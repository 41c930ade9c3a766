/*
 * Builds the port monitor window's widgets: a warning label and combo box with their context menu
 * on top, and below them a scroll area whose client widget holds the booth tiles, plus the tiles'
 * context menu and three timers. This window's eventFilter is installed on both the client widget
 * and the scroll area's viewport, so it sees their events. The timers get only their intervals
 * here; starting them is left to other code.
 */
#include "monitor/ui/tfrmportmgr.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The parent owns the timer, and the timer is returned stopped.
QTimer* MakeTimer(QObject* parent, const char* name, int interval) {
    auto* timer = new QTimer(parent);
    timer->setObjectName(name);
    timer->setInterval(interval);
    return timer;
}

QAction* MakeAction(QMenu* menu, const char* name, const QString& text) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    return action;
}

}  // namespace

void TFrmPortMgr::CreateForm() {
    setObjectName("FrmPortMgr");
    setWindowTitle("营业管理");
    resize(960, 600);

    lblWarning = new QLabel("告警", this);
    lblWarning->setObjectName("lblWarning");
    cbWarning = new QComboBox(this);
    cbWarning->setObjectName("cbWarning");
    cbWarning->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Right-clicking the warning list emits customContextMenuRequested instead of showing Qt's
    // default menu.
    cbWarning->setContextMenuPolicy(Qt::CustomContextMenu);
    lblWarning->setBuddy(cbWarning);
    pmWarn = new QMenu(this);
    pmWarn->setObjectName("pmWarn");
    mnuDelAllWarn = MakeAction(pmWarn, "mnuDelAllWarn", "清除所有告警(&D)");

    sbPort = new QScrollArea(this);
    sbPort->setObjectName("sbPort");
    sbPort->setAccessibleName("话机");
    // The client widget keeps the size it is given rather than being stretched to the viewport, so
    // scroll bars appear once the tiles need more room.
    sbPort->setWidgetResizable(false);
    // It is made without a parent because setWidget reparents it to the scroll area, which then
    // owns it.
    sbPortClient = new QWidget;
    sbPortClient->setObjectName("sbPortClient");
    sbPort->setWidget(sbPortClient);
    sbPortClient->installEventFilter(this);
    sbPort->viewport()->installEventFilter(this);

    auto* top = new QHBoxLayout;
    top->addWidget(lblWarning);
    top->addWidget(cbWarning, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(sbPort, 1);

    pmPort = new QMenu(this);
    pmPort->setObjectName("pmPort");
    pmnuChargeMgr = MakeAction(pmPort, "pmnuChargeMgr", "话费管理(&M)");
    pmnuPreChargeMgr = MakeAction(pmPort, "pmnuPreChargeMgr", "预存款管理(&P)");
    pmPort->addSeparator();
    pmnuPortOpenLock = MakeAction(pmPort, "pmnuPortOpenLock", "开锁(&O)");
    pmnuPortCloseLock = MakeAction(pmPort, "pmnuPortCloseLock", "闭锁(&X)");

    // Intervals are in milliseconds: one second, a tenth of a second and ten seconds.
    tmCall = MakeTimer(this, "tmCall", 1000);
    tmMsg = MakeTimer(this, "tmMsg", 100);
    tmEIAConnect = MakeTimer(this, "tmEIAConnect", 10000);
}
