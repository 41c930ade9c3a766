/*
 * Shows the port monitor window. It holds a scroll area of booth tiles, a warnings combo box and a
 * context menu that acts on the selected tile. Three timers drive the monitor core. The core comes
 * from the factory with this window as its callback target. It then gets the prepaid guard
 * settings and loads its data, and the tiles are built from its phone list. Callbacks such as
 * PortStateChanged, ActiveCall, TicketEnded and PrepaidChanged find the tile by phone id and
 * update it. Selection is kept in selected_ and shown by the kClInfoBk colour, and every reload
 * drops it.
 */
#include "monitor/ui/tfrmportmgr.h"

#include "booths/iportmonitor.h"
#include "common/messages.h"
#include "common/settings.h"
#include "common/trace.h"
#include "monitor/ui/tfrmport.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {

// Gap between tiles and around them.
constexpr int kGap = 10;

}  // namespace

TFrmPortMgr::TFrmPortMgr(CDBOper& db, const MonitorFactory& makeMonitor, std::string pictureFolder,
                         QWidget* parent)
    : QWidget(parent), db_(db), pictureFolder_(std::move(pictureFolder)) {
    CreateForm();
    connect(cbWarning, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmWarn->popup(cbWarning->mapToGlobal(pos)); });
    connect(mnuDelAllWarn, &QAction::triggered, this, &TFrmPortMgr::mnuDelAllWarnClick);
    // The window's menu acts only on the selected tile. With none selected, its items do nothing.
    connect(pmnuChargeMgr, &QAction::triggered, this, [this] {
        if (selected_ != nullptr) emit selected_->settlementRequested(selected_);
    });
    connect(pmnuPreChargeMgr, &QAction::triggered, this, [this] {
        if (selected_ != nullptr) selected_->pmnuPreChargeMgrClick();
    });
    connect(pmnuPortOpenLock, &QAction::triggered, this, [this] {
        if (selected_ != nullptr) selected_->pmnuOpenLockClick();
    });
    connect(pmnuPortCloseLock, &QAction::triggered, this, [this] {
        if (selected_ != nullptr) selected_->pmnuCloseLockClick();
    });
    // tmMsg and tmCall are started in showEvent. Only tmEIAConnect runs from construction on.
    connect(tmMsg, &QTimer::timeout, this, [this] { monitor_->DrainEvents(); });
    connect(tmCall, &QTimer::timeout, this, [this] { monitor_->Tick(); });
    connect(tmEIAConnect, &QTimer::timeout, this, [this] { monitor_->LookForMissingBoxes(); });

    // The core is made only after every connection is in place. PhonesChanged and WarningsChanged
    // ignore calls while monitor_ is unset, and are called here once InitData has run.
    monitor_ = makeMonitor(*this);
    ApplyPrepaidGuard();
    monitor_->InitData();
    PhonesChanged();
    WarningsChanged();
    tmEIAConnect->start();
}

TFrmPortMgr::~TFrmPortMgr() {
    // The core calls back into this window until it is gone.
    monitor_.reset();
}

// A linear search that returns the first tile of the phone, or null when there is none. Core
// callbacks for a phone without a tile are then ignored.
TFrmPort* TFrmPortMgr::TileOf(int phoneId) const {
    for (TFrmPort* tile : tiles_) {
        if (tile->PhoneId() == phoneId) return tile;
    }
    return nullptr;
}

void TFrmPortMgr::PhonesChanged() {
    if (!monitor_) return;
    TraceMsg(0, "Bgin    TFrmPortMgr::InitTreeAndPorts");
    // Dropped because the selected tile is about to go.
    selected_ = nullptr;
    // A reload may come from inside a tile's own handler: the old tiles go at the next turn of
    // the event loop.
    for (TFrmPort* tile : tiles_) {
        tile->hide();
        // Detached at once, so the tile leaves the scroll area now even though its deletion waits.
        tile->setParent(nullptr);
        tile->deleteLater();
    }
    tiles_.clear();
    for (const PhoneRow& phone : monitor_->Phones()) {
        auto* tile = new TFrmPort(db_, *monitor_, pictureFolder_, sbPortClient);
        tile->setObjectName(QString("FrmPort%1").arg(phone.phone_id));
        // The tile only emits picturePressed. TilePressed here selects it and opens this window's
        // menu.
        tile->SetPressHooked(true);
        connect(tile, &TFrmPort::picturePressed, this, &TFrmPortMgr::TilePressed);
        connect(tile, &TFrmPort::chargeWindowTaken, this, &TFrmPortMgr::ChargeWindowTaken);
        tile->SetPhone(phone.phone_id, phone.port_no, phone.eia_name, "话机");
        if (const PortState* state = monitor_->StateOf(phone.phone_id)) {
            tile->SetPortState(*state);
        } else {
            // A phone the core holds no state for yet gets a fixed default state with the
            // uninstalled picture.
            tile->SetPortState({4, '1', "PORTUNLOCK_UNINSTALL.bmp", "?", "?", true});
        }
        tiles_.push_back(tile);
    }
    CreatePortFrm();
    // Shown only after CreatePortFrm has sorted and placed them.
    for (TFrmPort* tile : tiles_) tile->show();
}

void TFrmPortMgr::SetAutoLock(bool autoLock) {
    autoLock_ = autoLock;
    emit autoLockChanged(autoLock);
}

void TFrmPortMgr::ChargeWindowTaken(TFrmChargeMgr* window) {
    window->SetAutoLock(autoLock_);
    // UniqueConnection ensures that a window taken over again by a later tile, after a reload, is
    // not connected a second time.
    connect(this, &TFrmPortMgr::autoLockChanged, window, &TFrmChargeMgr::SetAutoLock, Qt::UniqueConnection);
}

void TFrmPortMgr::CreatePortFrm() {
    // Orders the tiles by phone id. stable_sort keeps the core's order among tiles with equal ids.
    std::stable_sort(tiles_.begin(), tiles_.end(),
                     [](const TFrmPort* a, const TFrmPort* b) { return a->PhoneId() < b->PhoneId(); });
    sbPort->horizontalScrollBar()->setValue(0);
    sbPort->verticalScrollBar()->setValue(0);
    PlaceTiles();
}

void TFrmPortMgr::PlaceTiles() {
    // The step is the tile's own size, so tiles never overlap whatever the font makes of them;
    // as many columns as the visible width holds.
    const QSize tileSize = tiles_.empty() ? QSize(0, 0) : tiles_.front()->size();
    const int available = sbPort->viewport()->width() - kGap;
    // For example, with a 900-pixel viewport and 280-by-143 tiles: available is 890, and 890 / 290
    // gives 3 columns. Tile 4 then sits in column 1, row 1, at (300, 163). There is at least one
    // column even when the viewport is narrower than a tile.
    const int columns = tiles_.empty() ? 1 : std::max(1, available / (tileSize.width() + kGap));
    int right = 0;
    int bottom = 0;
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const int left = kGap + static_cast<int>(i % columns) * (kGap + tileSize.width());
        const int top = kGap + static_cast<int>(i / columns) * (kGap + tileSize.height());
        tiles_[i]->move(left, top);
        right = std::max(right, left + tileSize.width());
        bottom = std::max(bottom, top + tileSize.height());
    }
    // The client area covers at least the viewport, so presses on empty space reach sbPortClick
    // through eventFilter. It grows past the viewport so the scroll bars reach every tile.
    sbPortClient->resize(std::max(right + kGap, sbPort->viewport()->width()),
                         std::max(bottom + kGap, sbPort->viewport()->height()));
}

void TFrmPortMgr::PortStateChanged(int phoneId, const PortState& state) {
    if (TFrmPort* tile = TileOf(phoneId)) tile->SetPortState(state);
}

void TFrmPortMgr::ActiveCall(int phoneId, const CallTicket& ticket) {
    if (TFrmPort* tile = TileOf(phoneId)) {
        // A call in progress turns the tile lime before its fields are filled.
        tile->SetTileColor(kClLime);
        tile->ShowActiveCall(ticket);
    }
}

void TFrmPortMgr::TicketEnded(int phoneId, const CallTicket& ticket) {
    if (TFrmPort* tile = TileOf(phoneId)) {
        // An ended call leaves an unpaid ticket, so the tile turns red. The unpaid figures are
        // read again, and any open settlement window of the phone reads its tickets again.
        tile->SetTileColor(kClRed);
        tile->ShowActiveCall(ticket);
        tile->RefreshHint();
        tile->LoadUnpaidTickets();
        tile->TicketsChanged();
        emit ticketShown(phoneId);
    }
}

void TFrmPortMgr::UnpaidChanged(int phoneId) {
    if (TFrmPort* tile = TileOf(phoneId)) {
        tile->LoadUnpaidTickets();
        tile->TicketsChanged();
    }
}

void TFrmPortMgr::WarningsChanged() {
    if (!monitor_) return;
    cbWarning->clear();
    for (const std::string& line : monitor_->Warnings()) cbWarning->addItem(QString::fromStdString(line));
    // The first warning becomes the shown line. With no warnings, the box stays empty.
    if (cbWarning->count() > 0) cbWarning->setCurrentIndex(0);
}

void TFrmPortMgr::PrepaidChanged(int phoneId, const PrepaidCall& call) {
    if (TFrmPort* tile = TileOf(phoneId)) tile->ShowPrepaid(call);
}

void TFrmPortMgr::ApplyPrepaidGuard() {
    monitor_->SetPrepaidGuard({settings::PrepaidGuard(), settings::PrepaidWarnMinutes()});
}

void TFrmPortMgr::Message(const std::string& text) {
    ShowInfo(text);
}

void TFrmPortMgr::mnuDelAllWarnClick() {
    // Clears the warnings in the core, then refills the combo from it.
    monitor_->ClearWarnings();
    WarningsChanged();
}

void TFrmPortMgr::sbPortClick() {
    // A tile that took another colour since it was selected (a call began) keeps it.
    if (selected_ != nullptr && selected_->Tile().Color() == kClInfoBk) selected_->RestoreTileColor();
    // The selection is dropped on every press of empty space, even when the tile kept another
    // colour.
    selected_ = nullptr;
}

void TFrmPortMgr::TilePressed(TFrmPort* tile, Qt::MouseButton button, const QPoint& globalPos) {
    // Every tile still in the selection colour is restored, not only selected_, so afterwards only
    // the pressed tile shows it.
    for (TFrmPort* other : tiles_) {
        if (other->Tile().Color() == kClInfoBk) other->RestoreTileColor();
    }
    selected_ = tile;
    // Remembers the box of the last pressed tile.
    lastEiaName_ = tile->Tile().EiaName();
    tile->SetTileColor(kClInfoBk);
    // A right press also opens this window's menu, whose items then act on this tile.
    if (button == Qt::RightButton) pmPort->popup(globalPos);
}

bool TFrmPortMgr::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sbPortClient && event->type() == QEvent::MouseButtonPress) {
        // A press on empty space clears the selection and is consumed.
        sbPortClick();
        return true;
    }
    // A viewport resize places the tiles again for the new width, and the event still goes on to
    // its target.
    if (watched == sbPort->viewport() && event->type() == QEvent::Resize) PlaceTiles();
    return QWidget::eventFilter(watched, event);
}

void TFrmPortMgr::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Call ticks and event draining begin only once the window is shown. Starting an already
    // running timer restarts it.
    tmCall->start();
    tmMsg->start();
}
