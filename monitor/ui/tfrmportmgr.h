#pragma once

#include "monitor/cmonitorview.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDBOper;
class IPortMonitor;
class TFrmChargeMgr;
class TFrmPort;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QScrollArea;
class QTimer;

// The port monitor window: the warning list on top and one booth tile per phone below, fed by
// the port monitor's core, which it drives with its timers.
class TFrmPortMgr : public QWidget, public CMonitorView {
    Q_OBJECT
public:
    // Makes the core with this window as its view.
    using MonitorFactory = std::function<std::unique_ptr<IPortMonitor>(CMonitorView& view)>;

    // db: the windows' shared database object, for the tiles; pictureFolder: the absolute folder
    // of the state pictures. The core is made and loaded here.
    TFrmPortMgr(CDBOper& db, const MonitorFactory& makeMonitor, std::string pictureFolder,
                QWidget* parent = nullptr);
    ~TFrmPortMgr() override;

    IPortMonitor& Monitor() { return *monitor_; }
    // Tiles in phone id order.
    const std::vector<TFrmPort*>& Tiles() const { return tiles_; }
    TFrmPort* TileOf(int phoneId) const;
    TFrmPort* SelectedTile() const { return selected_; }
    // The box of the tile selected last, also after the selection was cleared.
    const std::string& LastEiaName() const { return lastEiaName_; }

    // The view of the core.
    void PhonesChanged() override;
    void PortStateChanged(int phoneId, const PortState& state) override;
    void ActiveCall(int phoneId, const CallTicket& ticket) override;
    void TicketEnded(int phoneId, const CallTicket& ticket) override;
    void UnpaidChanged(int phoneId) override;
    void WarningsChanged() override;
    void PrepaidChanged(int phoneId, const PrepaidCall& call) override;
    void Message(const std::string& text) override;

    // Sorts the tiles by phone id and places them from the top of the scroll box.
    void CreatePortFrm();

    // The prepaid guard's setting is given to the core again (after the system parameters changed).
    void ApplyPrepaidGuard();
    // Whether a settlement locks its booth, as the main window read it: every settlement window
    // the tiles opened or open takes it.
    void SetAutoLock(bool autoLock);

    void mnuDelAllWarnClick();
    void sbPortClick();

signals:
    // An ended call was shown on its booth's tile (the charge sound rings for it).
    void ticketShown(int phoneId);
    // Passes SetAutoLock on to the tiles' settlement windows, also to one whose tile went.
    void autoLockChanged(bool autoLock);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateForm();
    // Places the tiles in rows, as many per row as the visible width holds.
    void PlaceTiles();
    void TilePressed(TFrmPort* tile, Qt::MouseButton button, const QPoint& globalPos);
    void ChargeWindowTaken(TFrmChargeMgr* window);

    CDBOper& db_;
    std::string pictureFolder_;
    std::unique_ptr<IPortMonitor> monitor_;
    std::vector<TFrmPort*> tiles_;
    TFrmPort* selected_ = nullptr;
    std::string lastEiaName_;
    bool autoLock_ = false;

    QLabel* lblWarning = nullptr;
    QComboBox* cbWarning = nullptr;
    QMenu* pmWarn = nullptr;
    QAction* mnuDelAllWarn = nullptr;
    QScrollArea* sbPort = nullptr;
    QWidget* sbPortClient = nullptr;
    QMenu* pmPort = nullptr;
    QAction* pmnuChargeMgr = nullptr;
    QAction* pmnuPreChargeMgr = nullptr;
    QAction* pmnuPortOpenLock = nullptr;
    QAction* pmnuPortCloseLock = nullptr;
    QTimer* tmCall = nullptr;
    QTimer* tmMsg = nullptr;
    QTimer* tmEIAConnect = nullptr;
};
