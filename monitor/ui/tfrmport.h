#pragma once

#include "cashier/ui/tfrmchargemgr.h"
#include "monitor/cboothtile.h"

#include <QFrame>
#include <QPointer>

#include <cstdint>
#include <string>

class CDBOper;
class IPortMonitor;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QTimer;

// The booth tile: one phone's picture, hook and lock state, the call in progress, the unpaid
// tickets and the prepaid balance. Lock commands go through the port monitor that owns it.
class TFrmPort : public QFrame {
    Q_OBJECT
public:
    // db: the windows' shared database object; owner: the port monitor's core; pictureFolder: the
    // absolute folder of the state pictures.
    TFrmPort(CDBOper& db, IPortMonitor& owner, std::string pictureFolder, QWidget* parent = nullptr);

    void SetPhone(int phoneId, int portNo, const std::string& eiaName, const std::string& captionPrefix);
    // Unless state.keepPicture, the picture is loaded from the picture folder.
    void SetPortState(const PortState& state);
    int LoadUnpaidTickets();
    int LoadPrepaid();
    void RefreshHint();
    void SetTileColor(std::uint32_t color);
    void RestoreTileColor();
    // A call in progress, or the call that just ended: its fee, duration, callee, place and rate.
    void ShowActiveCall(const CallTicket& ticket);
    // The prepaid guard's word on the booth: minutes left, the warning (the tile flashes), the
    // lock and its reason.
    void ShowPrepaid(const PrepaidCall& call);
    void tmWarnTimer();

    // The port monitor takes the presses of the picture (selection and its own menu); the tile
    // then opens no menu of its own.
    void SetPressHooked(bool hooked) { pressHooked_ = hooked; }

    const CBoothTile& Tile() const { return tile_; }
    int PhoneId() const { return tile_.PhoneId(); }
    // Colour of the tile's background for a tile colour value.
    static QColor TileQColor(std::uint32_t color);

    // The prepaid window for this phone, modal; the balance shown is read again afterwards.
    void pmnuPreChargeMgrClick();
    // The settlement window of this phone: shown (created when there is none), or completed at
    // once without showing. One-click settlement completes only when every figure could be made.
    void OpenChargeWindow();
    void ChargeAtOnce();
    // The settlement window closed: the tile shows what is left to pay (a ticket that arrived
    // during the settlement stays, and keeps the tile red).
    void ChargeFormClosed(TFrmChargeMgr* window);
    // The phone's unpaid tickets changed: an open settlement window of the phone, the tile's or
    // the main window's, reads them again.
    void TicketsChanged();
    TFrmChargeMgr* ChargeWindow() const { return chargeWindow_; }
    // After a settlement of this phone was written (here or in the main window's window): the
    // figures of what is left.
    void Settled();
    // The lock actions of the menus and the picture.
    void pmnuOpenLockClick();
    void pmnuCloseLockClick();
    void imgPortDblClick();

signals:
    // The picture was pressed (before any menu).
    void picturePressed(TFrmPort* tile, Qt::MouseButton button, const QPoint& globalPos);
    // Cashier actions, carried out by the settlement window when it exists.
    void settlementRequested(TFrmPort* tile);
    void chargeAtOnceRequested(TFrmPort* tile);
    // The tile made a settlement window or took one over, before it is shown or completes: the
    // port monitor window gives it the shop's settings.
    void chargeWindowTaken(TFrmChargeMgr* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void CreateForm();
    void LoadPicture(const std::string& name);
    void ShowFigures();
    void ApplyColor();
    TFrmChargeMgr* ChargeWindowFor();

    CDBOper& db_;
    IPortMonitor& owner_;
    std::string pictureFolder_;
    CBoothTile tile_;
    bool pressHooked_ = false;
    QPointer<TFrmChargeMgr> chargeWindow_;

    QFrame* PnlImage = nullptr;
    QLabel* imgPort = nullptr;
    QLabel* LblPortID = nullptr;
    QLabel* LblTicket = nullptr;
    QLabel* LblTicketNum = nullptr;
    QPushButton* BtnCharge = nullptr;
    QPushButton* BtnDetail = nullptr;
    QLabel* LblPrecharge = nullptr;
    QLineEdit* EdPrecharge = nullptr;
    QLineEdit* EdTotalTimelong = nullptr;
    QLineEdit* EdTotalCharge = nullptr;
    QLabel* LblCallee = nullptr;
    QLineEdit* EdCallee = nullptr;
    QLineEdit* EdAddress = nullptr;
    QLabel* LblTimelong = nullptr;
    QLineEdit* EdRate = nullptr;
    QLineEdit* EdTimelong = nullptr;
    QLineEdit* EdCharge = nullptr;
    QLabel* LblCallable = nullptr;
    QTimer* tmWarn = nullptr;
    QMenu* pmPort = nullptr;
    QAction* pmnuChargeMgr = nullptr;
    QAction* pmnuPreChargeMgr = nullptr;
    QAction* pmnuOpenLock = nullptr;
    QAction* pmnuCloseLock = nullptr;
};
