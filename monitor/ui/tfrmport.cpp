#include "monitor/ui/tfrmport.h"

#include "booths/iportmonitor.h"
#include "cashier/ui/tfrmchargemgr.h"
#include "cashier/ui/tfrmprechargemgr.h"
#include "common/trace.h"
#include "monitor/picturefile.h"
#include "store/tdatamodulemgr.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>

TFrmPort::TFrmPort(CDBOper& db, IPortMonitor& owner, std::string pictureFolder, QWidget* parent)
    : QFrame(parent), db_(db), owner_(owner), pictureFolder_(std::move(pictureFolder)) {
    CreateForm();
    // The picture a tile shows until its box reports the port.
    LoadPicture("PORTUNLOCK_UNINSTALL.bmp");
    setWindowTitle(QString::fromStdString(tile_.Caption()));
    ApplyColor();
    ShowFigures();
    RefreshHint();
}

QColor TFrmPort::TileQColor(std::uint32_t color) {
    // The system's hint background, as the original screens drew a selected tile.
    if (color == kClInfoBk) return QColor(0xFF, 0xFF, 0xE1);
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

void TFrmPort::SetPhone(int phoneId, int portNo, const std::string& eiaName,
                        const std::string& captionPrefix) {
    tile_.SetPhone(phoneId, portNo, eiaName, captionPrefix);
    setWindowTitle(QString::fromStdString(tile_.Caption()));
    setAccessibleName(windowTitle());
    LblPortID->setText(QString::fromStdString(tile_.PortIdText()));
    LoadPrepaid();
    LoadUnpaidTickets();
}

void TFrmPort::SetPortState(const PortState& state) {
    if (!state.keepPicture) LoadPicture(state.picture);
    tile_.SetPortState(state);
    RefreshHint();
}

int TFrmPort::LoadUnpaidTickets() {
    const int result = tile_.LoadUnpaidTickets(db_);
    ShowFigures();
    RefreshHint();
    return result;
}

int TFrmPort::LoadPrepaid() {
    const int result = tile_.LoadPrepaid(db_);
    ShowFigures();
    RefreshHint();
    return result;
}

void TFrmPort::pmnuPreChargeMgrClick() {
    TraceMsg(1, "Begin TFrmPort::OpenPrepaidWindow");
    // Modal, so the tile has at most this one. It hangs on the tile's window, not on the tile: a
    // reload of the phones while it is open replaces the tiles, and must take neither the open
    // window nor, afterwards, this tile's balance read with it.
    const QPointer<TFrmPort> self(this);
    QPointer<TFrmPreChargeMgr> dialog = new TFrmPreChargeMgr(db_, &owner_, DataModuleMgr(), window());
    dialog->SetPhone(PhoneId());
    dialog->exec();
    delete dialog.data();
    if (self) LoadPrepaid();
    TraceMsg(1, "End   TFrmPort::OpenPrepaidWindow");
}

TFrmChargeMgr* TFrmPort::ChargeWindowFor() {
    if (chargeWindow_ != nullptr) return chargeWindow_;
    // The phone may be open already: in the main window's settlement window, or in a window a
    // tile of the same phone held before the phones were reloaded. That window is taken over.
    TFrmChargeMgr* window = TFrmChargeMgr::Held(PhoneId(), TFrmChargeMgr::Holder::kMain);
    if (window == nullptr) window = TFrmChargeMgr::Held(PhoneId(), TFrmChargeMgr::Holder::kTile);
    if (window != nullptr) {
        window->HandTo(TFrmChargeMgr::Holder::kTile);
    } else {
        // Hangs on the tile's window like the prepaid window: a reload of the phones replaces
        // the tiles, not the window the cashier works in.
        window = new TFrmChargeMgr(db_, &owner_, DataModuleMgr(), PhoneId(), this->window());
        // A closed window goes also when its tile went meanwhile (the phones were reloaded).
        connect(window, &TFrmChargeMgr::closed, window, &QObject::deleteLater);
    }
    chargeWindow_ = window;
    connect(window, &TFrmChargeMgr::closed, this, &TFrmPort::ChargeFormClosed);
    connect(window, &TFrmChargeMgr::settlementWritten, this, [this](int) { Settled(); });
    connect(window, &TFrmChargeMgr::handedOver, this, [this](TFrmChargeMgr* handed) {
        if (handed != chargeWindow_ || handed->GetHolder() == TFrmChargeMgr::Holder::kTile) return;
        chargeWindow_ = nullptr;
        disconnect(handed, nullptr, this, nullptr);
    });
    emit chargeWindowTaken(window);
    return chargeWindow_;
}

void TFrmPort::OpenChargeWindow() {
    TraceMsg(1, "Begin TFrmPort::OpenChargeWindow");
    TFrmChargeMgr* charge = ChargeWindowFor();
    charge->showNormal();
    charge->raise();
    charge->activateWindow();
    TraceMsg(1, "End   TFrmPort::OpenChargeWindow");
}

void TFrmPort::ChargeAtOnce() {
    TraceMsg(1, "Begin TFrmPort::ChargeAtOnce");
    TFrmChargeMgr* charge = ChargeWindowFor();
    const bool shown = charge->isVisible();
    charge->CompleteNow();
    // A window the cashier has open stays open; one made for the click goes.
    if (!shown) {
        chargeWindow_ = nullptr;
        charge->Discard();
        LoadPrepaid();
        if (LoadUnpaidTickets() > 0) SetTileColor(kClRed);
    }
    TraceMsg(1, "End   TFrmPort::ChargeAtOnce");
}

void TFrmPort::ChargeFormClosed(TFrmChargeMgr* window) {
    if (window == nullptr || !window->Closing()) return;
    if (window == chargeWindow_) chargeWindow_ = nullptr;
    LoadPrepaid();
    if (LoadUnpaidTickets() > 0) SetTileColor(kClRed);
}

void TFrmPort::TicketsChanged() {
    if (chargeWindow_ != nullptr) chargeWindow_->TicketsChanged();
    if (TFrmChargeMgr* main = TFrmChargeMgr::Held(PhoneId(), TFrmChargeMgr::Holder::kMain))
        main->TicketsChanged();
}

void TFrmPort::Settled() {
    // The call shown was paid: the booth waits for its next call. A call in progress fills the
    // fields again with its next second.
    for (QLineEdit* field : {EdCharge, EdCallee, EdTimelong, EdAddress, EdRate}) field->clear();
    const int colorClass = tile_.ColorClass();
    if (colorClass != 6 && colorClass != 7) SetTileColor(kClTeal);
    LoadPrepaid();
    if (LoadUnpaidTickets() > 0) SetTileColor(kClRed);
}

void TFrmPort::RefreshHint() {
    const QString hint = QString::fromStdString(tile_.Hint());
    setToolTip(hint);
    imgPort->setToolTip(hint);
}

void TFrmPort::SetTileColor(std::uint32_t color) {
    tile_.SetTileColor(color);
    ApplyColor();
}

void TFrmPort::RestoreTileColor() {
    tile_.RestoreTileColor();
    ApplyColor();
}

void TFrmPort::ShowActiveCall(const CallTicket& ticket) {
    const ActiveCallText text = tile_.ActiveCall(ticket);
    EdPrecharge->setText(QString::fromStdString(text.precharge));
    EdCharge->setText(QString::fromStdString(text.charge));
    EdCallee->setText(QString::fromStdString(text.callee));
    EdTimelong->setText(QString::fromStdString(text.timelong));
    EdAddress->setText(QString::fromStdString(text.address));
    EdRate->setText(QString::fromStdString(text.rate));
}

void TFrmPort::ShowPrepaid(const PrepaidCall& call) {
    tile_.SetPrepaid(call);
    LblCallable->setText(QString::fromStdString(tile_.CallableText()));
    if (tile_.Flashing()) {
        if (!tmWarn->isActive()) tmWarn->start();
    } else if (tmWarn->isActive()) {
        tmWarn->stop();
        // A running call turns the tile lime again with its next second; a locked booth owes.
        if (call.locked) SetTileColor(kClRed);
    }
    RefreshHint();
}

void TFrmPort::tmWarnTimer() {
    SetTileColor(tile_.Color() == kClRed ? kClTeal : kClRed);
}

void TFrmPort::pmnuOpenLockClick() {
    owner_.LockPort(tile_.EiaName(), tile_.PortNo(), false);
}

void TFrmPort::pmnuCloseLockClick() {
    owner_.LockPort(tile_.EiaName(), tile_.PortNo(), true);
}

void TFrmPort::imgPortDblClick() {
    owner_.LockPort(tile_.EiaName(), tile_.PortNo(), tile_.State().lock == '1');
}

bool TFrmPort::eventFilter(QObject* watched, QEvent* event) {
    if (watched == imgPort) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            emit picturePressed(this, mouse->button(), mouse->globalPosition().toPoint());
            if (!pressHooked_ && mouse->button() == Qt::RightButton)
                pmPort->popup(mouse->globalPosition().toPoint());
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) imgPortDblClick();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TFrmPort::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    if (event->spontaneous()) return;
    tile_.Show(db_);
    ApplyColor();
    ShowFigures();
    RefreshHint();
}

void TFrmPort::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit settlementRequested(this);
    QFrame::mouseDoubleClickEvent(event);
}

void TFrmPort::LoadPicture(const std::string& name) {
    const std::string file = PictureFile(pictureFolder_, name);
    QPixmap picture(QString::fromStdString(file));
    if (picture.isNull()) TraceMsg(3, "TFrmPort: no picture in %s", file.c_str());
    imgPort->setPixmap(picture);
}

void TFrmPort::ShowFigures() {
    EdPrecharge->setText(QString::fromStdString(tile_.PrechargeText()));
    EdTotalCharge->setText(QString::fromStdString(tile_.TotalChargeText()));
    EdTotalTimelong->setText(QString::fromStdString(tile_.TotalTimelongText()));
    LblTicketNum->setText(QString::fromStdString(tile_.TicketNumText()));
}

void TFrmPort::ApplyColor() {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, TileQColor(tile_.Color()));
    setPalette(colours);
}
