#pragma once

#include "cashier/ui/tfrmchargemgr.h"
#include "chain/ui/tfrmchainstate.h"
#include "monitor/ui/tfrmportmgr.h"
#include "store/database_param.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class CChainTariffFollower;
class CDBOper;
class CErrorReport;
class PlayMusic;
class TDataBackupThread;
class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;

// The main window of the counter program: logs the operator in, holds the port monitor, offers
// every other window through its menu and toolbar by the operator's rights, and ends the program
// in order.
class TFrmMain : public QMainWindow {
    Q_OBJECT
public:
    // The window's caption, and the name a second start finds the first by.
    static constexpr const char* kWindowClass = "Zorva K4200 IP超市营业系统";

    struct Services {
        // The database operation object; its connected flag decides whether login can start.
        std::function<std::unique_ptr<CDBOper>()> makeDb;
        // The port monitor's core, made when the port monitor window is.
        TFrmPortMgr::MonitorFactory makeMonitor;
        // The absolute folder of the booth state pictures.
        std::string pictureFolder;
        // Starts the configuration tool; false when it could not be started.
        std::function<bool()> startConfigTool;
        // Where each handover saves the shift report of the operator who hands over; empty: the
        // report is only shown.
        std::string shiftReportFolder;
        // The report folder with the paper types' folders (打印设置); empty: the one beside the
        // program folder.
        std::string reportFolder;
        // Whether the database maintenance thread runs (backups, checks, purges of the settings
        // store's database).
        bool maintenance = false;
        // A chain's head office, with its own server's connection values (the owner's, on
        // "ipdb"): the shops' state takes the booths' place, and the reports read the shops'
        // schemas. Unset: a shop.
        std::optional<database_param> headOffice;
    };

    explicit TFrmMain(Services services, QWidget* parent = nullptr);
    ~TFrmMain() override;

    void Login();
    bool IsAutoLock() const;
    void RefreshAutoLock();
    void ApplyRights();
    // A later start of the program asked for this window.
    void RestoreRequest();

    CDBOper& Db() { return *db_; }
    TFrmPortMgr* PortMgr() const { return portMgr_; }
    TFrmChargeMgr* ChargeWindow() const { return chargeWindow_; }
    // A head office's view of its shops; null at a shop and before the login.
    TFrmChainState* ChainState() const { return chainState_; }
    // The maintenance thread and the charge sound, running from the first login; null before.
    TDataBackupThread* Maintenance() const { return maintenance_.get(); }
    PlayMusic* Sound() const { return sound_.get(); }
    // A menu entry, toolbar button or hidden entry by its name; null when there is none.
    QAction* Action(const std::string& name) const;

    // The handlers, named as the form binds them.
    void mnuCloseClick();
    void mnuHaveoverClick();
    void mnuLockClick();
    void mnuLoginClick();
    void mnuModPasswdClick();
    void mnuUserMgrClick();
    void mnuLogMgrClick();
    void mnuSysDataSetClick();
    void miSystemClick();
    void mnuDisctSetClick();
    void mnuServerFeeSetClick();
    void mmuChargeSetClick();
    void mnuEIASetClick();
    void mnuPortSetClick();
    void mnuMultipleSetClick();
    void mnuStatClick();
    void mnuPriceQuoteClick();
    void mnuShiftReportClick();
    void mnuReportResultViewClick();
    void mnuPrintSetClick();
    void mnuDBBackupClick();
    void mnuSendErrportClick();
    void mnuPortMgrClick();
    void mnuPreChargeMgrClick();
    void mnuChargeMgrClick();
    void mnuDelAllWarnClick();
    void mnuHelpClick();
    void mnuAboutClick();
    void mnuTraceClick();
    void mnuCountClickNumClick();
    void mnuUpdateClick();
    // The head office's reports: each asks for the shop first.
    void mnuChainStatClick();
    void mnuChainHisTicketClick();
    void mnuChainShiftReportClick();

signals:
    // The close went ahead: the program ends.
    void programEnds();
    // 系统参数 were saved: the settings the windows were given, read again. The settlement windows
    // and the port monitor window take them from here; none of them reads the settings store.
    void settingsChanged(bool autoLock);

protected:
    void showEvent(QShowEvent* event) override;
    // The close query.
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateForm();
    QAction* AddAction(QMenu* menu, const char* name, const char* caption, void (TFrmMain::*handler)(),
                       const QKeySequence& shortcut = QKeySequence());
    void AddButton(QToolBar* bar, const char* name, const char* hint, const QString& glyph, QColor color,
                   void (TFrmMain::*handler)());
    // Entries of the full profile check the profile themselves: a hidden entry is no lock.
    bool FullRights() const;
    bool Allowed() const;
    void ShowOperator();
    void CreatePortMgr();
    void CreateChainState();
    std::vector<int> ChainShops() const;
    // A connection to shop's schema at the head office; null (message shown) when it cannot be opened.
    std::unique_ptr<CDBOper> ShopDb(int shop) const;
    // No address chosen for the link to the boxes: an owner gets the configuration tool, a
    // cashier is told to call the owner.
    void OfferLinkAddressChoice();
    // The threads the port monitor's first showing starts: maintenance and the charge sound.
    void StartThreads();
    void AdoptChargeWindow(TFrmChargeMgr* window);
    void CMChargeFrmClose(TFrmChargeMgr* window);
    void tmDogTimer();

    Services services_;
    std::unique_ptr<CDBOper> db_;
    bool loggedIn_ = false;
    bool closeWithoutQuestion_ = false;
    bool autoLock_ = false;
    bool closing_ = false;
    QPointer<TFrmPortMgr> portMgr_;
    std::unique_ptr<CChainTariffFollower> tariffFollower_;  // at a shop following its chain's tariff
    QPointer<TFrmChargeMgr> chargeWindow_;
    QPointer<TFrmChainState> chainState_;
    std::map<std::string, QAction*> actions_;
    std::unique_ptr<TDataBackupThread> maintenance_;
    std::unique_ptr<PlayMusic> sound_;
    std::unique_ptr<CErrorReport> errorReport_;

    QMenu* mnuSystem = nullptr;
    QMenu* mnuDataSet = nullptr;
    QMenu* mnuBusiness = nullptr;
    QMenu* mnuReportMgr = nullptr;
    QMenu* mnuHelpMgr = nullptr;
    QMenu* mnuChain = nullptr;
    QToolBar* pnlTool = nullptr;
    QWidget* pnlMain = nullptr;
    QLabel* pnlCom = nullptr;
    QLabel* pnlUser = nullptr;
    QLabel* pnlTime = nullptr;
    QLabel* pnlName = nullptr;
    QTimer* tmDog = nullptr;
};
