/*
 * Builds the program's main window: the menus, a toolbar of drawn glyph buttons and the status
 * panels, each registered by object name in actions_ so that ApplyRights can show or hide them by
 * the shellrights lists. Once the window is shown it posts Login. Login checks the database, runs
 * the login dialog, then embeds either the booth port manager with its backup, sound and
 * tariff-following threads or, at a head office, the chain state view. The menu handlers open
 * modal dialogs over the shared database object and the data module's current operator, and most
 * of them first pass the Allowed rights check. The charge window is tracked apart, passed between
 * tiles and the main window through its closed and handedOver signals.
 */
#include "shell/ui/tfrmmain.h"

#include "admin/ui/tdlgchangepwd.h"
#include "admin/ui/tdlglogmgr.h"
#include "admin/ui/tdlgoperatormgr.h"
#include "admin/ui/tdlgsyslock.h"
#include "admin/ui/tfrmhandover.h"
#include "admin/ui/tfrmlogin.h"
#include "booths/iportmonitor.h"
#include "cashier/ui/tdlgdiscount.h"
#include "cashier/ui/tdlgservicefee.h"
#include "cashier/ui/tfrmchargemgr.h"
#include "cashier/ui/tfrmprechargemgr.h"
#include "chain/chainoffice.h"
#include "chain/chaintarifffollower.h"
#include "chain/ui/tdlgchainincome.h"
#include "chain/ui/tdlgchooseshop.h"
#include "chain/ui/tfrmchainstate.h"
#include "common/messages.h"
#include "common/programpath.h"
#include "common/settings.h"
#include "common/startuphelpers.h"
#include "common/trace.h"
#include "maint/cerrorreport.h"
#include "maint/playmusic.h"
#include "maint/tdatabackupthread.h"
#include "maint/ui/tdlgrestoredb.h"
#include "maint/ui/tdlgsendmail.h"
#include "monitor/ui/tfrmlockmgr.h"
#include "monitor/ui/tfrmport.h"
#include "reports/ui/tdlgpapersize.h"
#include "reports/ui/tdlgreportview.h"
#include "reports/ui/tdlgshiftreport.h"
#include "reports/ui/tdlgstat.h"
#include "reports/ui/tfrmhisticket.h"
#include "setup/ui/tdlgeiamgr.h"
#include "setup/ui/tdlgportmgr.h"
#include "shell/shellrights.h"
#include "shell/ui/tdlgabout.h"
#include "shell/ui/tdlgconfig.h"
#include "shell/ui/tdlgpricequote.h"
#include "shell/ui/tfrm_settrace.h"
#include "shell/ui/thelpviewer.h"
#include "store/cdboper.h"
#include "store/readdbconfig.h"
#include "store/tdatamodulemgr.h"
#include "tariffset/ui/tdlgmultiple.h"
#include "tariffset/ui/tfrmtariffset.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr const char* kUserCaption = "登录用户：";
constexpr const char* kTimeCaption = "登录时间：";
constexpr const char* kNoRightText = "当前操作员没有此项操作的权限!";
constexpr const char* kUpToDateText = "已经是最新版本，不需要升级";
// Period of tmDog, which polls the update check once a minute after an update was requested.
constexpr int kDogPeriodMs = 60000;

// "Begin TFrmMain::Name" on entry and "End   TFrmMain::Name" on every way out, at level 0.
class TraceMark {
public:
    explicit TraceMark(const char* name) : name_(name) { TraceMsg(0, "Begin TFrmMain::%s", name_); }
    ~TraceMark() { TraceMsg(0, "End   TFrmMain::%s", name_); }
    TraceMark(const TraceMark&) = delete;
    TraceMark& operator=(const TraceMark&) = delete;

private:
    // Not owned; every caller here passes a string literal, which outlives the mark.
    const char* name_;
};

// Shorthand for the shared data module that holds the current operator's id, rights and shift
// start.
TDataModuleMgr& Module() {
    return DataModuleMgr();
}

// A toolbar glyph: the button's character on a rounded square of its colour.
QIcon Glyph(const QString& glyph, QColor color) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    // The one-pixel margin keeps the antialiased edge inside the 32 by 32 pixmap.
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 7, 7);
    QFont font = p.font();
    font.setPixelSize(18);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    // The text box is one pixel shorter than the pixmap, which lifts the glyph slightly.
    p.drawText(QRectF(0, 0, 32, 31), Qt::AlignCenter, glyph);
    return QIcon(pixmap);
}

}  // namespace

// Order matters: CreateForm registers every action before ApplyRights looks them up by name, and
// autoLock_ is read before any port manager or charge window copies it.
TFrmMain::TFrmMain(Services services, QWidget* parent) : QMainWindow(parent), services_(std::move(services)) {
    setObjectName("FrmMain");
    setWindowTitle(kWindowClass);
    CreateForm();
    autoLock_ = IsAutoLock();
    pnlName->setText(QString::fromStdString(settings::SuperName()));
    ApplyRights();
    // Without a makeDb factory db_ stays null, and Login then closes the window without asking.
    db_ = services_.makeDb ? services_.makeDb() : nullptr;
    // The update check closes the program once the updater runs.
    SetCloseMainWindowHook([this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); });
}

TFrmMain::~TFrmMain() {
    // Cleared first so that the update check can no longer queue a close on a window being
    // destroyed.
    SetCloseMainWindowHook(nullptr);
    if (chargeWindow_ != nullptr) delete chargeWindow_.data();
    // The threads end before the windows and connections they serve.
    if (maintenance_ != nullptr) maintenance_->Stop();
    if (sound_ != nullptr) sound_->Stop();
    errorReport_.reset();
    // The port monitor and the tiles' windows use the database object: they go first, after the
    // chain tariff's follower, which switches the monitor's engine.
    tariffFollower_.reset();
    delete portMgr_.data();
    db_.reset();
}

// Creates a named action, puts it on menu or on the window, and records it in actions_ under name
// so rights can reach it. A second call with the same name replaces only the map entry; the
// earlier action stays on its menu. handler may be null for an entry with no function.
QAction* TFrmMain::AddAction(QMenu* menu, const char* name, const char* caption, void (TFrmMain::*handler)(),
                             const QKeySequence& shortcut) {
    auto* action = new QAction(QString::fromUtf8(caption), this);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    // A hidden entry lives on the window, so that its shortcut keeps working.
    if (menu != nullptr) {
        menu->addAction(action);
    } else {
        addAction(action);
    }
    if (handler != nullptr) connect(action, &QAction::triggered, this, handler);
    actions_[name] = action;
    return action;
}

// Toolbar counterpart of AddAction. The button Qt creates for the action gets the same object
// name. Toolbar actions are registered under their own names, apart from the menu entries that
// share their handlers, so a rights list must name both.
void TFrmMain::AddButton(QToolBar* bar, const char* name, const char* hint, const QString& glyph, QColor color,
                         void (TFrmMain::*handler)()) {
    auto* action = new QAction(Glyph(glyph, color), QString::fromUtf8(hint), this);
    action->setObjectName(name);
    action->setToolTip(QString::fromUtf8(hint));
    bar->addAction(action);
    if (QWidget* button = bar->widgetForAction(action)) button->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
    actions_[name] = action;
}

void TFrmMain::CreateForm() {
    resize(1024, 720);
    QMenuBar* mbMain = menuBar();
    mbMain->setObjectName("mbMain");

    mnuSystem = mbMain->addMenu("系统管理(&S)");
    mnuSystem->setObjectName("mnuSystem");
    AddAction(mnuSystem, "miSystem", "系统配置", &TFrmMain::miSystemClick);
    AddAction(mnuSystem, "mnuSysDataSet", "系统参数设置(&C)", &TFrmMain::mnuSysDataSetClick);
    mnuSystem->addSeparator();
    AddAction(mnuSystem, "mnuHaveover", "交班", &TFrmMain::mnuHaveoverClick);
    AddAction(mnuSystem, "mnuLock", "系统锁定(&L)", &TFrmMain::mnuLockClick, QKeySequence("Ctrl+Alt+U"));
    AddAction(mnuSystem, "mnuModPasswd", "修改密码(&C)", &TFrmMain::mnuModPasswdClick);
    mnuSystem->addSeparator();
    AddAction(mnuSystem, "mnuUserMgr", "操作员管理(&U)", &TFrmMain::mnuUserMgrClick);
    AddAction(mnuSystem, "mnuLogMgr", "日志管理(&F)", &TFrmMain::mnuLogMgrClick);
    mnuSystem->addSeparator();
    AddAction(mnuSystem, "mnuClose", "系统退出(&Q)", &TFrmMain::mnuCloseClick, QKeySequence("Ctrl+Q"));

    mnuDataSet = mbMain->addMenu("数据设置(&D)");
    mnuDataSet->setObjectName("mnuDataSet");
    // Menu titles are registered too, so that a rights list can hide a whole menu at once.
    actions_["mnuDataSet"] = mnuDataSet->menuAction();
    AddAction(mnuDataSet, "mmuChargeSet", "费率设置", &TFrmMain::mmuChargeSetClick);
    AddAction(mnuDataSet, "mnuServerFeeSet", "手续费设置(&I)", &TFrmMain::mnuServerFeeSetClick);
    mnuDataSet->addSeparator();
    AddAction(mnuDataSet, "mnuEIASet", "EIA设置(&E)", &TFrmMain::mnuEIASetClick);
    AddAction(mnuDataSet, "mnuPortSet", "话机设置(&P)", &TFrmMain::mnuPortSetClick);
    mnuDataSet->addSeparator();
    AddAction(mnuDataSet, "mnuDisctSet", "优惠设置(&G)", &TFrmMain::mnuDisctSetClick);

    mnuBusiness = mbMain->addMenu("营收管理(&B)");
    mnuBusiness->setObjectName("mnuBusiness");
    AddAction(mnuBusiness, "mnuPortMgr", "端口管理(&V)", &TFrmMain::mnuPortMgrClick);
    AddAction(mnuBusiness, "mnuPreChargeMgr", "预存款管理(&P)", &TFrmMain::mnuPreChargeMgrClick,
              QKeySequence("Ctrl+P"));
    AddAction(mnuBusiness, "mnuChargeMgr", "收费管理(&M)", &TFrmMain::mnuChargeMgrClick, QKeySequence("Ctrl+M"));
    AddAction(mnuBusiness, "mnuStat", "营盘(&N)", &TFrmMain::mnuStatClick);
    AddAction(mnuBusiness, "mnuPriceQuote", "资费查询(&F)", &TFrmMain::mnuPriceQuoteClick, QKeySequence("Ctrl+J"));
    AddAction(mnuBusiness, "mnuShiftReport", "交班报表(&J)", &TFrmMain::mnuShiftReportClick);
    mnuBusiness->addSeparator();
    AddAction(mnuBusiness, "mnuDelAllWarn", "清除所有告警(&X)", &TFrmMain::mnuDelAllWarnClick);

    mnuReportMgr = mbMain->addMenu("报表管理(&R)");
    mnuReportMgr->setObjectName("mnuReportMgr");
    actions_["mnuReportMgr"] = mnuReportMgr->menuAction();
    // Report generation and installation have no function of their own: they are shown greyed.
    AddAction(mnuReportMgr, "mnuReportView", "报表生成(&O)", nullptr)->setEnabled(false);
    AddAction(mnuReportMgr, "mnuReportResultView", "报表预览(&E)", &TFrmMain::mnuReportResultViewClick);
    AddAction(mnuReportMgr, "mnuInstallRePort", "报表安装(&F)", nullptr)->setEnabled(false);
    mnuReportMgr->addSeparator();
    AddAction(mnuReportMgr, "mnuPrintSet", "打印设置(&T)", &TFrmMain::mnuPrintSetClick);

    mnuChain = mbMain->addMenu("连锁报表(&C)");
    mnuChain->setObjectName("mnuChain");
    actions_["mnuChain"] = mnuChain->menuAction();
    AddAction(mnuChain, "mnuChainStat", "营收统计(&N)", &TFrmMain::mnuChainStatClick);
    AddAction(mnuChain, "mnuChainHisTicket", "话单查询(&H)", &TFrmMain::mnuChainHisTicketClick);
    AddAction(mnuChain, "mnuChainShiftReport", "交班报表(&J)", &TFrmMain::mnuChainShiftReportClick);

    mnuHelpMgr = mbMain->addMenu("帮助(&H)");
    mnuHelpMgr->setObjectName("mnuHelpMgr");
    AddAction(mnuHelpMgr, "mnuHelp", "帮助主题(&T)", &TFrmMain::mnuHelpClick, QKeySequence(Qt::Key_F1));
    AddAction(mnuHelpMgr, "mnuAbout", "关于(&A)", &TFrmMain::mnuAboutClick, QKeySequence(Qt::Key_F2));
    // The three remaining menus are registered the same way, under their object names.
    for (QMenu* menu : {mnuSystem, mnuBusiness, mnuHelpMgr}) actions_[menu->objectName().toStdString()] = menu->menuAction();

    // Entries that are never shown; two of them answer their shortcuts.
    AddAction(nullptr, "mnuLogin", "注销(&W)", &TFrmMain::mnuLoginClick);
    // Shift+Ctrl+F12 opens the trace dialog although no menu shows it.
    AddAction(nullptr, "mnuTrace", "跟踪(&T)", &TFrmMain::mnuTraceClick, QKeySequence("Shift+Ctrl+F12"));
    AddAction(nullptr, "mnuCountClickNum", "点击率统计", &TFrmMain::mnuCountClickNumClick,
              QKeySequence("Shift+Ctrl+F10"));
    AddAction(nullptr, "mnuUpdate", "升级", &TFrmMain::mnuUpdateClick);
    AddAction(nullptr, "mnuMultipleSet", "费率浮动设置(&M)", &TFrmMain::mnuMultipleSetClick);
    AddAction(nullptr, "mnuDBBackup", "数据库恢复(&M)", &TFrmMain::mnuDBBackupClick);
    AddAction(nullptr, "mnuSendErrport", "发送错误报告", &TFrmMain::mnuSendErrportClick);

    pnlTool = addToolBar("pnlTool");
    pnlTool->setObjectName("pnlTool");
    pnlTool->setMovable(false);
    pnlTool->setIconSize(QSize(32, 32));
    pnlTool->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Buttons stand edge to edge, as on the form.
    pnlTool->layout()->setSpacing(0);
    AddButton(pnlTool, "btnExit", "系统退出", "退", QColor(0xb0, 0x3a, 0x2e), &TFrmMain::mnuCloseClick);
    AddButton(pnlTool, "btnLock", "系统锁定", "锁", QColor(0x6c, 0x5b, 0x7b), &TFrmMain::mnuLockClick);
    AddButton(pnlTool, "btnPWD", "修改密码", "密", QColor(0x2e, 0x86, 0xab), &TFrmMain::mnuModPasswdClick);
    AddButton(pnlTool, "btnUser", "操作员管理", "员", QColor(0x1f, 0x7a, 0x4d), &TFrmMain::mnuUserMgrClick);
    AddButton(pnlTool, "btnLog", "日志管理", "志", QColor(0x8a, 0x6d, 0x1f), &TFrmMain::mnuLogMgrClick);
    AddButton(pnlTool, "btnEIA", "EIA设置", "箱", QColor(0x3b, 0x5b, 0x92), &TFrmMain::mnuEIASetClick);
    AddButton(pnlTool, "btnPhone", "话机设置", "话", QColor(0x1b, 0x8a, 0x8a), &TFrmMain::mnuPortSetClick);
    AddButton(pnlTool, "btnWarning", "清除所有告警", "警", QColor(0xd3, 0x6b, 0x00), &TFrmMain::mnuDelAllWarnClick);

    pnlMain = new QWidget(this);
    pnlMain->setObjectName("pnlMain");
    auto* mainLayout = new QVBoxLayout(pnlMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(pnlMain);

    QStatusBar* pnlStatus = statusBar();
    pnlStatus->setObjectName("pnlStatus");
    // Each status panel is a sunken label with a minimum width, added left to right in the order
    // created.
    auto panel = [pnlStatus, this](const char* name, int width) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        label->setMinimumWidth(width);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        pnlStatus->addWidget(label);
        return label;
    };
    pnlCom = panel("pnlCom", 164);
    pnlUser = panel("pnlUser", 145);
    pnlTime = panel("pnlTime", 180);
    pnlName = panel("pnlName", 139);
    // Bare captions until ShowOperator appends the operator id and login time.
    pnlUser->setText(kUserCaption);
    pnlTime->setText(kTimeCaption);

    tmDog = new QTimer(this);
    tmDog->setObjectName("tmDog");
    // Started only by mnuUpdateClick and stopped by tmDogTimer once the update check answers.
    tmDog->setInterval(kDogPeriodMs);
    connect(tmDog, &QTimer::timeout, this, &TFrmMain::tmDogTimer);
}

// Returns null for a name never registered, so the rights loops skip list names that have no
// action here.
QAction* TFrmMain::Action(const std::string& name) const {
    const auto found = actions_.find(name);
    return found == actions_.end() ? nullptr : found->second;
}

// Full rights are decided by shellrights from the current operator's rights profile; any other
// profile gets the restricted view.
bool TFrmMain::FullRights() const {
    return shellrights::FullProfile(Module().CurOperRight);
}

// Shows the no-rights message itself, so a caller only has to return on false.
bool TFrmMain::Allowed() const {
    if (FullRights()) return true;
    ShowInfo(kNoRightText);
    return false;
}

// Visibility is set in four passes, and a later pass overrides an earlier one for a name found in
// two lists. For example, an operator without full rights at a head office sees no full-only or
// head-office entry, and booth entries are hidden there whatever the rights.
void TFrmMain::ApplyRights() {
    TraceMark mark("ApplyRights");
    const bool full = FullRights();
    for (const std::string& name : shellrights::ShownInBoth())
        if (QAction* action = Action(name)) action->setVisible(true);
    for (const std::string& name : shellrights::FullOnly())
        if (QAction* action = Action(name)) action->setVisible(full);
    const bool office = services_.headOffice.has_value();
    for (const std::string& name : shellrights::HeadOfficeOnly())
        if (QAction* action = Action(name)) action->setVisible(office && full);
    if (!office) return;
    for (const std::string& name : shellrights::BoothsOnly())
        if (QAction* action = Action(name)) action->setVisible(false);
}

// The time shown is the moment of this call, not the operator's stored shift start, so a handover
// shows its own time.
void TFrmMain::ShowOperator() {
    pnlUser->setText(kUserCaption + QString::fromStdString(Module().CurOperID));
    pnlTime->setText(kTimeCaption + QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss"));
}

void TFrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for instance a restore from minimised;
    // only the program's own first show, before any login and outside a close, posts the login.
    if (event->spontaneous() || loggedIn_ || closing_) return;
    // The login window is modal: it runs once the main window is on the screen.
    QMetaObject::invokeMethod(this, &TFrmMain::Login, Qt::QueuedConnection);
}

void TFrmMain::Login() {
    TraceMark mark("Login");
    pnlUser->setText(kUserCaption);
    pnlTime->setText(kTimeCaption);
    if (db_ == nullptr || !db_->Connected()) {
        // The connection error has been shown. The end-of-run marker stays as it was: a run that
        // never reached the database says nothing about how the last one ended.
        loggedIn_ = false;
        closeWithoutQuestion_ = true;
        close();
        return;
    }
    // Only a fresh login tears down the previous operator's state. The follower is reset before
    // the port manager whose monitor it switches, as in the destructor. The chain state view,
    // unlike the port manager, is kept across logins.
    if (!loggedIn_) {
        loggedIn_ = true;
        showMaximized();
        if (chargeWindow_ != nullptr) chargeWindow_->close();
        tariffFollower_.reset();
        delete portMgr_.data();
        Module().ClearOperator();
        {
            TFrmLogin login(*db_, Module(), this);
            login.exec();
        }
        // An empty operator id after the dialog means nobody logged in, so the program ends
        // without the exit question.
        if (Module().CurOperID.empty()) {
            closeWithoutQuestion_ = true;
            close();
            return;
        }
        if (services_.headOffice) {
            if (chainState_ == nullptr) CreateChainState();
        } else if (portMgr_ == nullptr) {
            CreatePortMgr();
        }
        ApplyRights();
    }
    ShowOperator();
}

void TFrmMain::CreatePortMgr() {
    // Created on a shop login; the settingsChanged connection keeps its auto-lock in step with the
    // settings dialog.
    portMgr_ = new TFrmPortMgr(*db_, services_.makeMonitor, services_.pictureFolder, pnlMain);
    portMgr_->setObjectName("FrmPortMgr");
    portMgr_->SetAutoLock(autoLock_);
    connect(this, &TFrmMain::settingsChanged, portMgr_, &TFrmPortMgr::SetAutoLock);
    pnlMain->layout()->addWidget(portMgr_);
    portMgr_->show();
    OfferLinkAddressChoice();
    StartThreads();
    // Each ticket the port manager shows plays the charge sound.
    if (sound_ != nullptr) connect(portMgr_, &TFrmPortMgr::ticketShown, sound_.get(), &PlayMusic::Play);
    // A shop that follows its chain's tariff takes up each version its head office publishes
    // while it runs, as 立即启用新资费 would.
    database_param shop;
    // The follower is built only when chain tariff following is set and ReadDbConfig returns
    // non-zero. Its reload lambda holds the monitor's address, so it must be reset before the port
    // manager is deleted, as Login and the destructor do.
    if (settings::ChainTariff() && ReadDbConfig(&shop) != 0) {
        auto* monitor = &portMgr_->Monitor();
        tariffFollower_ = std::make_unique<CChainTariffFollower>(
            shop, std::chrono::seconds(5),
            [monitor](TariffReloadDone done) { monitor->ReloadTariffs(std::move(done)); },
            [](const std::string& line) { LogMsg("%s", line.c_str()); });
        tariffFollower_->Start();
    }
}

// Head-office counterpart of CreatePortMgr. With no port manager there is no link address check,
// sound thread or tariff follower.
void TFrmMain::CreateChainState() {
    chainState_ = new TFrmChainState(*services_.headOffice, pnlMain);
    pnlMain->layout()->addWidget(chainState_);
    chainState_->show();
    // The head office's own database is backed up as a shop's is; there is no charge sound.
    if (maintenance_ == nullptr && services_.maintenance) {
        // The lambda reads the current operator id at each call, so after a handover backups name
        // the new operator.
        maintenance_ = std::make_unique<TDataBackupThread>([] { return DataModuleMgr().CurOperID; });
        maintenance_->Start();
    }
}

// Empty until the chain state view exists; the order is that of chainState_->Shops().
std::vector<int> TFrmMain::ChainShops() const {
    std::vector<int> shops;
    if (chainState_ != nullptr)
        for (const chain::ShopStatus& shop : chainState_->Shops()) shops.push_back(shop.shop);
    return shops;
}

// Copies the head office's parameters and replaces only the database name with the shop's schema.
// On failure it names the shop number and returns null. The caller owns the connection, which
// closes when the pointer goes.
std::unique_ptr<CDBOper> TFrmMain::ShopDb(int shop) const {
    database_param param = *services_.headOffice;
    SetDbParamText(param.database, chain::ShopSchema(shop));
    // A shop's schema at the head office lives on the head office's own server, which runs: a
    // failure here is no reason to start a database service.
    auto db = std::make_unique<CDBOper>(param, [](std::string*) { return 0; });
    if (db->Connected()) return db;
    ShowError("门店 " + std::to_string(shop) + " 的数据无法打开");
    return nullptr;
}

void TFrmMain::mnuChainStatClick() {
    // Checked first because ShopDb dereferences headOffice.
    if (!services_.headOffice || !Allowed()) return;
    TdlgChainIncome dialog(*services_.headOffice, ChainShops(), this);
    dialog.exec();
}

void TFrmMain::mnuChainHisTicketClick() {
    if (!services_.headOffice || !Allowed()) return;
    TdlgChooseShop choose("话单查询", ChainShops(), TdlgChooseShop::Ask::kShop, this);
    if (choose.exec() != QDialog::Accepted) return;
    // The shop's connection lives only as long as the modal query window.
    std::unique_ptr<CDBOper> db = ShopDb(choose.Shop());
    if (db == nullptr) return;
    TFrmHisTicket window(*db, this);
    window.setWindowTitle(QString("话单查询 - 门店 %1").arg(choose.Shop()));
    window.exec();
}

void TFrmMain::mnuChainShiftReportClick() {
    if (!services_.headOffice || !Allowed()) return;
    TdlgChooseShop choose("交班报表", ChainShops(), TdlgChooseShop::Ask::kShopAndShift, this);
    if (choose.exec() != QDialog::Accepted) return;
    std::unique_ptr<CDBOper> db = ShopDb(choose.Shop());
    if (db != nullptr) TdlgShiftReport::Run(this, *db, choose.OperatorId(), choose.Since());
}

void TFrmMain::OfferLinkAddressChoice() {
    // With, say, 2 unchosen addresses, a full operator gets the configuration tool and any other
    // operator is told that 2 addresses await a choice.
    const std::size_t addresses = portMgr_->Monitor().UnchosenLinkAddresses();
    if (addresses == 0) return;
    // The configuration tool sets the database and restores backups: it is the owner's alone.
    if (FullRights()) {
        if (services_.startConfigTool) services_.startConfigTool();
        return;
    }
    ShowInfo("本机有" + std::to_string(addresses) +
             "个IP地址,尚未选择与话机盒通信的地址,话机盒可能无法连接。\n请通知店主用配置工具选择通信地址。");
}

// Each thread is made at most once per run, and a later login reuses the running ones. A backup
// thread that fails to connect is reported on the monitor and is still started.
void TFrmMain::StartThreads() {
    if (maintenance_ == nullptr && services_.maintenance) {
        maintenance_ = std::make_unique<TDataBackupThread>([] { return DataModuleMgr().CurOperID; });
        if (!maintenance_->Connected()) portMgr_->Monitor().Warning("建立备份线程失败!", true);
        maintenance_->Start();
    }
    if (sound_ == nullptr) {
        sound_ = std::make_unique<PlayMusic>(ProgramFolder() + "/charge.wav");
        sound_->Start();
    }
}

bool TFrmMain::IsAutoLock() const {
    return settings::AutoLock();
}

// Only updates the flag; open windows learn the value through settingsChanged, which the settings
// dialog's callback emits.
void TFrmMain::RefreshAutoLock() {
    autoLock_ = IsAutoLock();
}

void TFrmMain::RestoreRequest() {
    TraceMark mark("RestoreRequest");
    if (isMinimized()) {
        // Passing through showNormal brings a minimised window back maximised.
        showNormal();
        showMaximized();
    }
    raise();
    activateWindow();
}

void TFrmMain::closeEvent(QCloseEvent* event) {
    TraceMark mark("FormCloseQuery");
    // The exit question is asked only of a logged-in operator, and only when no silent close was
    // requested.
    if (!closeWithoutQuestion_ && loggedIn_ && !ShowConfirm("是否退出K4200系统")) {
        event->ignore();
        return;
    }
    // Written only now that the program really ends: a refused close keeps the marker of a run
    // that has not ended.
    if (!closeWithoutQuestion_ && !settings::SetDBLoginOn(false)) TraceAlways("写注册表失败");
    // closing_ stops showEvent from posting another login while the window goes away.
    closing_ = true;
    if (chargeWindow_ != nullptr) chargeWindow_->close();
    THelpViewer::Instance().close();
    event->accept();
    // Emitted only after the close has been accepted.
    emit programEnds();
}

void TFrmMain::mnuCloseClick() {
    TraceMark mark("mnuCloseClick");
    close();
}

void TFrmMain::mnuHaveoverClick() {
    TraceMark mark("mnuHaveoverClick");
    if (!ShowConfirm("确定交班")) return;
    // The takings of the operator who hands over, kept as a report file and shown before anyone
    // takes over; the handover goes on when the report is dismissed, whatever became of it.
    TdlgShiftReport::Run(this, *db_, Module().CurOperID, Module().CurOperSince,
                         QString::fromStdString(services_.shiftReportFolder));
    // A cancelled handover leaves the operator, the status bar and the rights as they were.
    if (!TFrmHandover::Run(*db_, Module(), this)) return;
    ShowOperator();
    ApplyRights();
}

void TFrmMain::mnuLockClick() {
    TraceMark mark("mnuLockClick");
    TdlgSysLock::Run(Module(), Module().CurOperID, this);
}

void TFrmMain::mnuLoginClick() {
    TraceMark mark("mnuLoginClick");
    if (!ShowConfirm("是否确定注销?" + Module().CurOperID)) return;
    // Clearing loggedIn_ makes Login redo the whole login instead of only refreshing the status
    // bar.
    loggedIn_ = false;
    Login();
}

void TFrmMain::mnuModPasswdClick() {
    // Open to every operator: there is no rights check.
    TdlgChangePWD dialog(*db_, Module(), this);
    dialog.exec();
}

void TFrmMain::mnuUserMgrClick() {
    if (!Allowed()) return;
    TdlgOperatorMgr dialog(*db_, Module(), this);
    dialog.exec();
}

void TFrmMain::mnuLogMgrClick() {
    if (!Allowed()) return;
    TdlgLogMgr dialog(*db_, Module().CurOperID, this);
    dialog.exec();
}

void TFrmMain::mnuSysDataSetClick() {
    if (!Allowed()) return;
    TdlgConfig dialog(
        [this] {
            pnlName->setText(QString::fromStdString(settings::SuperName()));
            RefreshAutoLock();
            if (portMgr_ != nullptr) {
                portMgr_->Monitor().SetSysDateTime(settings::SysDateTime());
                portMgr_->ApplyPrepaidGuard();
            }
            emit settingsChanged(autoLock_);
        },
        this);
    dialog.exec();
}

void TFrmMain::miSystemClick() {
    if (!Allowed()) return;
    // A configuration tool that cannot be started is no reason to stop the counter.
    if (services_.startConfigTool) services_.startConfigTool();
}

void TFrmMain::mnuDisctSetClick() {
    if (!Allowed()) return;
    TdlgDiscount dialog(*db_, Module().CurOperRight, this);
    dialog.exec();
}

void TFrmMain::mnuServerFeeSetClick() {
    if (!Allowed()) return;
    TdlgServiceFee dialog(*db_, Module().CurOperRight, this);
    dialog.exec();
}

void TFrmMain::mmuChargeSetClick() {
    if (!Allowed()) return;
    TFrmTariffSet window(
        *db_, Module().CurOperRight,
        [](const std::string& topic) { HtmlHelpShow("K4200Help.dat", "K4200Help.chm", topic); }, this);
    // A shop of a chain that follows its head office's tariff edits none here.
    window.SetFollowsChain(settings::ChainTariff());
    // The running agent's engine switches to the saved tables without a restart.
    window.SetTariffSwitch(
        [portMgr = portMgr_](TariffReloadDone done) {
            // The port manager pointer is captured as it was at opening. With none, the reload
            // reports a reason and done is still called once.
            if (portMgr != nullptr) return portMgr->Monitor().ReloadTariffs(std::move(done));
            TariffReloadResult none;
            none.reason = "端口监控没有运行";
            done(none);
        },
        Module().CurOperID);
    window.exec();
}

void TFrmMain::mnuEIASetClick() {
    // The dialog needs the live monitor, so it does nothing at a head office or before a shop
    // login.
    if (!Allowed() || portMgr_ == nullptr) return;
    TdlgEIAMgr dialog(*db_, portMgr_->Monitor(), Module().CurOperRight, this);
    dialog.exec();
}

void TFrmMain::mnuPortSetClick() {
    if (!Allowed() || portMgr_ == nullptr) return;
    TdlgPortMgr dialog(*db_, portMgr_->Monitor(), Module().CurOperRight, this);
    dialog.exec();
}

void TFrmMain::mnuMultipleSetClick() {
    if (!Allowed()) return;
    TdlgMultiple dialog(*db_, Module().CurOperRight, this);
    dialog.exec();
}

void TFrmMain::mnuStatClick() {
    TdlgStat dialog(*db_, Module().CurOperID, this);
    dialog.exec();
}

void TFrmMain::mnuPriceQuoteClick() {
    if (portMgr_ == nullptr) return;
    TdlgPriceQuote dialog(
        *db_,
        [this](const CallTicket& call, CallTicket& rated, CRate::RatingDetail& detail) {
            return portMgr_ != nullptr && portMgr_->Monitor().QuoteCall(call, rated, detail);
        },
        this);
    dialog.exec();
}

void TFrmMain::mnuShiftReportClick() {
    TdlgShiftReport::Run(this, *db_, Module().CurOperID, Module().CurOperSince);
}

void TFrmMain::mnuReportResultViewClick() {
    if (!Allowed()) return;
    TdlgReportView dialog(this);
    dialog.exec();
}

void TFrmMain::mnuPrintSetClick() {
    if (!Allowed()) return;
    // An empty reportFolder service falls back to the dialog's own default folder.
    const QString folder = services_.reportFolder.empty() ? TdlgPaperSize::ReportFolder()
                                                          : QString::fromStdString(services_.reportFolder);
    TdlgPaperSize dialog(*db_, Module().CurOperRight, folder, this);
    dialog.exec();
}

void TFrmMain::mnuDBBackupClick() {
    // A restore replaces the shop's data: the owner's alone.
    if (!Allowed() || maintenance_ == nullptr) return;
    TdlgRestoreDB dialog(*maintenance_, Module().CurOperID, this);
    // After a restore the monitor reloads its data and the tiles learn that the phones changed, so
    // the screen matches the restored database.
    connect(&dialog, &TdlgRestoreDB::Restored, this, [this] {
        if (portMgr_ == nullptr) return;
        portMgr_->Monitor().InitData();
        portMgr_->PhonesChanged();
    });
    dialog.exec();
}

void TFrmMain::mnuSendErrportClick() {
    const std::string recipient = TdlgSendMail::AskRecipient(this);
    if (recipient.empty()) return;
    // Made on first use and kept for later sends.
    if (errorReport_ == nullptr) errorReport_ = std::make_unique<CErrorReport>(ProgramFolder());
    errorReport_->Send(recipient);
}

void TFrmMain::mnuPortMgrClick() {
    if (portMgr_ == nullptr) return;
    TFrmLockMgr dialog(*db_, portMgr_->Monitor(), this);
    // Preselects the selected tile's booth, otherwise the last EIA with phone -1, otherwise
    // nothing.
    if (TFrmPort* tile = portMgr_->SelectedTile()) {
        dialog.SelectBooth(tile->Tile().EiaName(), tile->PhoneId());
    } else if (!portMgr_->LastEiaName().empty()) {
        dialog.SelectBooth(portMgr_->LastEiaName(), -1);
    }
    dialog.exec();
}

void TFrmMain::mnuPreChargeMgrClick() {
    if (portMgr_ == nullptr) return;
    // Held as a guarded pointer because the tile may go away while the dialog runs.
    const QPointer<TFrmPort> selected = portMgr_->SelectedTile();
    TFrmPreChargeMgr dialog(*db_, &portMgr_->Monitor(), Module(), this);
    if (selected != nullptr) dialog.SetPhone(selected->PhoneId());
    dialog.exec();
    // The balance of the booth the deposit or refund was for, and of the selected one.
    if (portMgr_ == nullptr) return;
    // The dialog's phone may differ from the selected tile's, so both reload; a phone with no tile
    // is skipped.
    if (TFrmPort* tile = portMgr_->TileOf(dialog.Core().PhoneId())) tile->LoadPrepaid();
    if (selected != nullptr) selected->LoadPrepaid();
}

void TFrmMain::mnuChargeMgrClick() {
    TraceMark mark("mnuChargeMgrClick");
    if (portMgr_ == nullptr) return;
    // The main window owns one charge window at a time; a second click only brings it forward.
    if (chargeWindow_ == nullptr) {
        auto* window = new TFrmChargeMgr(*db_, &portMgr_->Monitor(), Module(), -1, this);
        window->SetAutoLock(autoLock_);
        connect(this, &TFrmMain::settingsChanged, window, &TFrmChargeMgr::SetAutoLock);
        // deleteLater defers the deletion, so CMChargeFrmClose, reached by the same signal, still
        // sees the window alive.
        connect(window, &TFrmChargeMgr::closed, window, &QObject::deleteLater);
        AdoptChargeWindow(window);
        // Typing the selected booth may pass that booth's open window to the main window instead.
        if (TFrmPort* tile = portMgr_->SelectedTile()) window->PresetPhone(tile->PhoneId());
        // If presetting handed the window on, it is closing and is not shown.
        if (window->Closing()) return;
    }
    chargeWindow_->showNormal();
    chargeWindow_->raise();
    chargeWindow_->activateWindow();
}

void TFrmMain::AdoptChargeWindow(TFrmChargeMgr* window) {
    chargeWindow_ = window;
    // closed is posted by the window itself: this runs after its close, never inside it.
    connect(window, &TFrmChargeMgr::closed, this, &TFrmMain::CMChargeFrmClose);
    connect(window, &TFrmChargeMgr::handedOver, this, [this](TFrmChargeMgr* handed) {
        // The current window is let go once its holder is no longer the main window. The
        // disconnect stops its later closed and settlement signals from reaching this window.
        if (handed != chargeWindow_ || handed->GetHolder() == TFrmChargeMgr::Holder::kMain) return;
        chargeWindow_ = nullptr;
        disconnect(handed, nullptr, this, nullptr);
    });
    connect(window, &TFrmChargeMgr::settlementWritten, this, [this](int phoneId) {
        if (portMgr_ == nullptr) return;
        // Marks the matching tile settled when both the port manager and that tile exist.
        if (TFrmPort* tile = portMgr_->TileOf(phoneId)) tile->Settled();
    });
}

void TFrmMain::CMChargeFrmClose(TFrmChargeMgr* window) {
    // Forgets the window only when it is the current one and really closing. Any window a tile
    // passed to the main window is then adopted, so at most one is tracked.
    if (window == chargeWindow_ && window->Closing()) {
        disconnect(window, nullptr, this, nullptr);
        chargeWindow_ = nullptr;
    }
    // A tile's window handed to the main window while its own closed becomes the main window's.
    if (chargeWindow_ == nullptr) {
        if (TFrmChargeMgr* held = TFrmChargeMgr::HeldByMain()) AdoptChargeWindow(held);
    }
}

void TFrmMain::mnuDelAllWarnClick() {
    if (portMgr_ != nullptr) portMgr_->mnuDelAllWarnClick();
}

void TFrmMain::mnuHelpClick() {
    HtmlHelpShow("K4200Help.dat", "K4200Help.chm", std::string());
}

void TFrmMain::mnuAboutClick() {
    TdlgAbout dialog(this);
    dialog.exec();
}

void TFrmMain::mnuTraceClick() {
    Tfrm_setTrace dialog(this);
    dialog.exec();
}

void TFrmMain::mnuCountClickNumClick() {
    // Toggles the stored flag. When a port manager exists, the monitor shows the new state and
    // clears the message 200 ms later. Without one, the toggle happens silently.
    const bool counting = !settings::IsCountClickNum();
    settings::SetIsCountClickNum(counting);
    if (portMgr_ == nullptr) return;
    const std::string text = std::string("是否统计点击率：") + (counting ? "true" : "false");
    portMgr_->Monitor().Warning(text, true);
    // The timer is bound to the port manager, and the captured pointer is checked again, so a
    // manager deleted within the 200 ms gets no call.
    QTimer::singleShot(200, portMgr_.data(), [monitor = portMgr_, text] {
        if (monitor != nullptr) monitor->Monitor().Warning(text, false);
    });
}

void TFrmMain::mnuUpdateClick() {
    if (!ShowConfirm("是否确认要升级K4200系统？")) return;
    ShowInfo("系统正在下载升级包，下载完毕会通知您");
    std::string message;
    // The first call passes 1 and drops its message; tmDog then polls CheckUpdate with 0 each
    // minute.
    CheckUpdate(1, &message);
    tmDog->start();
}

void TFrmMain::tmDogTimer() {
    std::string message;
    // Polling goes on until CheckUpdate returns 1. Of its messages, only the up-to-date text is
    // shown here.
    if (CheckUpdate(0, &message) != 1) return;
    tmDog->stop();
    if (message == kUpToDateText) ShowInfo(message);
}
