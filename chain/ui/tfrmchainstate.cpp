/*
 * Builds the head office's state view and keeps it current. A timer calls Refresh every
 * kRefreshMs, and Refresh hands a copy of the connection parameters to a CChainWorker, whose
 * thread reads each shop's status. The returned part calls Show on the window's thread, which
 * redraws the table, colours troubled rows and emits refreshed(). A tick that comes while a
 * reading is pending is skipped, so readings never overlap. ShopStateText and ReadChainStatus are
 * defined here and also used by the income dialog.
 */
#include "chain/ui/tfrmchainstate.h"

#include "chain/ui/cchainworker.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Column indexes of the state table; kColumns is their count and also bounds the row-colouring
// loop.
enum Column { kShop, kState, kBehind, kAsOf, kError, kColumns };

// Background for the rows of shops with an error; the next colour is for stale rows without one.
const QColor kBrokenColor(0xf6, 0xd5, 0xd1);
const QColor kWaitingColor(0xfb, 0xee, 0xc8);

QTableWidgetItem* Cell(const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(align);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

// Checked in order: a running channel reads as running even with an error stored. Otherwise any
// error gives 中断 before the waiting state is looked at, and anything else counts as stopped.
QString ShopStateText(const chain::ShopStatus& shop) {
    if (shop.state == "running") return "运行中";
    if (!shop.error.empty()) return "中断";
    if (shop.state == "waiting for the shop") return "等待门店";
    return "已停止";
}

bool ReadChainStatus(const database_param& office, std::vector<chain::ShopStatus>* shops, std::string* error) {
    // Only reads: the chain's option file is never written from here.
    chain::CChainOffice chainOffice(office, std::string());
    std::vector<chain::ChannelState> channels;
    // Each step runs only if the one before returned true, so Channels needs a connection and
    // ReadShopStatus needs the channel list.
    return chainOffice.Connect(error) && chainOffice.Channels(&channels, error) &&
           chain::ReadShopStatus(office, channels, shops, error);
}

TFrmChainState::TFrmChainState(const database_param& office, QWidget* parent)
    : QWidget(parent), office_(office) {
    CreateForm();
    worker_ = new CChainWorker(this);
    connect(tmChain, &QTimer::timeout, this, &TFrmChainState::Refresh);
    // The first reading is started at once, so the view fills without waiting the first five
    // seconds.
    tmChain->start();
    Refresh();
}

void TFrmChainState::CreateForm() {
    setObjectName("FrmChainState");
    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    lblTitle = new QLabel("连锁门店状态", this);
    lblTitle->setObjectName("lblTitle");
    QFont big = lblTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    lblTitle->setFont(big);
    lblReadAt = new QLabel(this);
    lblReadAt->setObjectName("lblReadAt");
    head->addWidget(lblTitle);
    head->addStretch();
    head->addWidget(lblReadAt);
    layout->addLayout(head);

    lblError = new QLabel(this);
    lblError->setObjectName("lblError");
    lblError->setStyleSheet("color: #b03a2e;");
    lblError->setWordWrap(true);
    lblError->hide();
    layout->addWidget(lblError);

    sgChain = new QTableWidget(0, kColumns, this);
    sgChain->setObjectName("sgChain");
    sgChain->setAccessibleName("连锁门店状态");
    sgChain->setHorizontalHeaderLabels({"门店", "状态", "落后(秒)", "数据截至", "最后错误"});
    sgChain->verticalHeader()->hide();
    sgChain->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgChain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgChain->setWordWrap(true);
    QHeaderView* header = sgChain->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(kError, QHeaderView::Stretch);
    header->setMinimumSectionSize(80);
    layout->addWidget(sgChain);

    tmChain = new QTimer(this);
    tmChain->setObjectName("tmChain");
    tmChain->setInterval(kRefreshMs);
}

void TFrmChainState::Refresh() {
    // A tick during a pending reading is dropped, not queued: with a server that hangs for 12 s,
    // the ticks at 5 s and 10 s do nothing.
    if (worker_->Busy()) return;
    const database_param office = office_;
    QPointer<TFrmChainState> self(this);
    worker_->Run([office, self]() -> CChainWorker::Done {
        std::vector<chain::ShopStatus> shops;
        std::string error;
        const bool ok = ReadChainStatus(office, &shops, &error);
        // mutable makes the captured vector non-const, so std::move hands it to Show without a
        // copy.
        return [self, ok, shops = std::move(shops), error]() mutable {
            if (self != nullptr) self->Show(ok, std::move(shops), error);
        };
    });
}

void TFrmChainState::Show(bool ok, std::vector<chain::ShopStatus> shops, const std::string& error) {
    // Stamped on every reading, including failed ones, so it tells when the head office was last
    // asked.
    lblReadAt->setText("刷新于 " + QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss"));
    if (!ok) {
        // The last reading stays on the screen: it is what the head office knew.
        lblError->setText("读取连锁状态失败：" + QString::fromStdString(error));
        lblError->show();
        emit refreshed();
        return;
    }
    lblError->hide();
    // shops_ is replaced only on success, so Shops() still returns the last good reading after a
    // failure.
    shops_ = std::move(shops);
    sgChain->setRowCount(static_cast<int>(shops_.size()));
    for (int row = 0; row < static_cast<int>(shops_.size()); ++row) {
        const chain::ShopStatus& c = shops_[static_cast<std::size_t>(row)];
        // A shop with no seconds-behind value shows a dash.
        const QString behind = c.secondsBehind ? QString::number(*c.secondsBehind) : QString("—");
        sgChain->setItem(row, kShop, Cell(QString("门店 %1").arg(c.shop)));
        sgChain->setItem(row, kState, Cell(ShopStateText(c)));
        sgChain->setItem(row, kBehind, Cell(behind, Qt::AlignRight | Qt::AlignVCenter));
        sgChain->setItem(row, kAsOf, Cell(c.asOf.empty() ? QString("尚无数据") : QString::fromStdString(c.asOf)));
        sgChain->setItem(row, kError, Cell(QString::fromStdString(c.error)));
        const bool broken = !c.error.empty();
        // A row with an error takes the error colour even when it is also stale; a stale row
        // without an error takes the waiting colour.
        if (broken || c.stale) {
            for (int column = 0; column < kColumns; ++column)
                sgChain->item(row, column)->setBackground(broken ? kBrokenColor : kWaitingColor);
        }
        // The tooltip repeats the error so a long one can be read in full.
        sgChain->item(row, kError)->setToolTip(QString::fromStdString(c.error));
    }
    // Rows grow to fit wrapped error text.
    sgChain->resizeRowsToContents();
    // An empty chain counts as a successful reading, so the hint reuses the error label that was
    // hidden above.
    if (shops_.empty()) {
        lblError->setText("连锁中还没有门店：用 k4200-chain add 加入门店。");
        lblError->show();
    }
    emit refreshed();
}
