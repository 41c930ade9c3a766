/*
 * Builds the head office's income dialog and runs its query off the window's thread. A click reads
 * the chosen day and shop on the window's thread and hands copies of them to the CChainWorker. On
 * the worker's thread, ReadIncome connects to the head office, lists the channels, keeps one
 * shop's if asked and sums their income. The part it returns runs back on the window's thread,
 * fills the table and total, and emits shown(). The query button stays disabled from the click
 * until that part has run.
 */
#include "chain/ui/tdlgchainincome.h"

#include "chain/chainoffice.h"
#include "chain/chainreports.h"
#include "chain/ui/cchainworker.h"
#include "chain/ui/tfrmchainstate.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <string>

namespace {

// Column indexes of the income table; kColumns is their count and sizes the table.
enum Column { kShop, kRecords, kIncome, kNote, kColumns };

// Makes a read-only cell: enabled and selectable, but not editable, since the flags leave out
// ItemIsEditable. The table owns the item once setItem receives it.
QTableWidgetItem* Cell(const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(align);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// What the worker's thread hands back. ok is true only when ChainIncome succeeded; otherwise error
// holds the reason. It is moved into the returned callback, so the dialog shares no state with the
// job.
struct IncomeResult {
    bool ok = false;
    std::string error;
    chain::ChainReport<chain::IncomeFigures> report;
};

// shop 0: every shop of the chain.
IncomeResult ReadIncome(const database_param& office, int shop, const std::string& day) {
    // Runs on the worker's thread. Each failing step leaves ok false and returns at once with its
    // error, so a failed Connect never reaches Channels.
    IncomeResult result;
    chain::CChainOffice chainOffice(office, std::string());
    std::vector<chain::ChannelState> channels;
    if (!chainOffice.Connect(&result.error) || !chainOffice.Channels(&channels, &result.error)) return result;
    // For one shop only its channels are kept: asking for shop 5 with channels for shops 3, 5 and
    // 5 leaves the two for shop 5.
    if (shop != 0) {
        std::erase_if(channels, [shop](const chain::ChannelState& c) { return c.shop != shop; });
        // The combo's list was fixed when the dialog was built. A shop that has left the chain
        // since then finds no channel, and the query fails with this message instead of showing an
        // empty report.
        if (channels.empty()) {
            result.error = "门店 " + std::to_string(shop) + " 已不在连锁中";
            return result;
        }
    }
    result.ok = chain::ChainIncome(office, channels, day, &result.report, &result.error);
    return result;
}

}  // namespace

// worker_ is created with the dialog as parent. Its destructor waits for a running job, so it runs
// when the dialog is destroyed.
TdlgChainIncome::TdlgChainIncome(const database_param& office, std::vector<int> shops, QWidget* parent)
    : QDialog(parent), office_(office), shops_(std::move(shops)) {
    CreateForm();
    worker_ = new CChainWorker(this);
    connect(btnQuery, &QPushButton::clicked, this, &TdlgChainIncome::btnQueryClick);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
}

void TdlgChainIncome::CreateForm() {
    setObjectName("dlgChainIncome");
    setWindowTitle("连锁营收统计");
    resize(640, 400);
    lblDay = new QLabel("日期(&D)", this);
    lblDay->setObjectName("lblDay");
    edtDay = new QDateEdit(QDate::currentDate(), this);
    edtDay->setObjectName("edtDay");
    edtDay->setDisplayFormat("yyyy-MM-dd");
    edtDay->setCalendarPopup(true);
    edtDay->setMinimumWidth(125);
    lblDay->setBuddy(edtDay);
    lblShop = new QLabel("门店(&S)", this);
    lblShop->setObjectName("lblShop");
    cbShop = new QComboBox(this);
    cbShop->setObjectName("cbShop");
    // Data 0 stands for all shops and matches ReadIncome's shop 0. Every other entry carries its
    // shop number as data.
    cbShop->addItem("全部门店", 0);
    for (int shop : shops_) cbShop->addItem(QString("门店 %1").arg(shop), shop);
    cbShop->setMinimumWidth(110);
    lblShop->setBuddy(cbShop);
    btnQuery = new QPushButton("查询(&Q)", this);
    btnQuery->setObjectName("btnQuery");
    btnQuery->setDefault(true);
    btnExit = new QPushButton("退出(&X)", this);
    btnExit->setObjectName("btnExit");

    // Starts with no rows; each successful query sets the row count to the number of shops in the
    // report.
    sgIncome = new QTableWidget(0, kColumns, this);
    sgIncome->setObjectName("sgIncome");
    sgIncome->setAccessibleName("各门店营收");
    sgIncome->setHorizontalHeaderLabels({"门店", "收入笔数", "收入金额(元)", "说明"});
    sgIncome->verticalHeader()->hide();
    sgIncome->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgIncome->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgIncome->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Every column fits its content except the note, which takes the width that is left.
    sgIncome->horizontalHeader()->setSectionResizeMode(kNote, QHeaderView::Stretch);
    sgIncome->horizontalHeader()->setMinimumSectionSize(90);

    lblNTotal = new QLabel("合计(元)", this);
    lblNTotal->setObjectName("lblNTotal");
    lblTotal = new QLabel("0.00", this);
    lblTotal->setObjectName("lblTotal");
    lblTotal->setFrameShape(QFrame::StyledPanel);
    lblTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblTotal->setMinimumWidth(110);
    lblNTotal->setBuddy(lblTotal);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName("lblStatus");
    lblStatus->setWordWrap(true);

    auto* top = new QHBoxLayout;
    top->addWidget(lblDay);
    top->addWidget(edtDay);
    top->addSpacing(12);
    top->addWidget(lblShop);
    top->addWidget(cbShop);
    top->addStretch();
    top->addWidget(btnQuery);
    top->addWidget(btnExit);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblStatus, 1);
    bottom->addWidget(lblNTotal);
    bottom->addWidget(lblTotal);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(sgIncome, 1);
    layout->addLayout(bottom);
    setTabOrder(edtDay, cbShop);
    setTabOrder(cbShop, btnQuery);
    setTabOrder(btnQuery, btnExit);
}

void TdlgChainIncome::btnQueryClick() {
    // A click while a job is pending is ignored. This guards calls made from code, since the
    // button itself is disabled during a job.
    if (worker_->Busy()) return;
    const int shop = cbShop->currentData().toInt();
    // The day travels to the worker as yyyy-MM-dd text.
    const std::string day = edtDay->date().toString("yyyy-MM-dd").toStdString();
    btnQuery->setEnabled(false);
    lblStatus->setText("正在读取各门店的数据…");
    // The connection parameters, shop and day are captured by value, so the worker's thread
    // touches no member of the dialog.
    const database_param office = office_;
    // The QPointer turns null when the dialog is destroyed; the returned part checks it before
    // touching any widget.
    QPointer<TdlgChainIncome> self(this);
    worker_->Run([office, shop, day, self]() -> CChainWorker::Done {
        IncomeResult result = ReadIncome(office, shop, day);
        return [self, result = std::move(result)] {
            if (self == nullptr) return;
            TdlgChainIncome& d = *self;
            d.btnQuery->setEnabled(true);
            // On failure the rows and total are cleared, so nothing from an earlier query stays
            // next to the error.
            if (!result.ok) {
                d.sgIncome->setRowCount(0);
                d.lblTotal->setText("0.00");
                d.lblStatus->setText("查询失败：" + QString::fromStdString(result.error));
                emit d.shown();
                return;
            }
            const auto& shops = result.report.shops;
            d.sgIncome->setRowCount(static_cast<int>(shops.size()));
            for (int row = 0; row < static_cast<int>(shops.size()); ++row) {
                const auto& shop = shops[static_cast<std::size_t>(row)];
                QString note;
                QString hint;
                // Only a stale shop gets a note: its data time, or 未知 when there is none, and its
                // state words. The tooltip adds the last error on a new line when there is one.
                if (shop.status.stale) {
                    // The cause is long; the state view and the hint carry it.
                    note = "数据截至 " +
                           (shop.status.asOf.empty() ? QString("未知") : QString::fromStdString(shop.status.asOf)) +
                           "（" + ShopStateText(shop.status) + "）";
                    hint = note + (shop.status.error.empty() ? QString() : "\n" + QString::fromStdString(shop.status.error));
                }
                const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
                d.sgIncome->setItem(row, kShop, Cell(QString("门店 %1").arg(shop.status.shop)));
                d.sgIncome->setItem(row, kRecords, Cell(QString::number(shop.figures.records), right));
                d.sgIncome->setItem(row, kIncome, Cell(QString::fromStdString(shop.figures.income.Text2()), right));
                d.sgIncome->setItem(row, kNote, Cell(note));
                // item() returns the cell set just above, so it is not null here.
                d.sgIncome->item(row, kNote)->setToolTip(hint);
            }
            // The total comes from the report; it is not summed from the rows here.
            d.lblTotal->setText(QString::fromStdString(result.report.total.income.Text2()));
            // One row reads 单店营收; three rows read "3 家门店合计".
            d.lblStatus->setText(shops.size() == 1 ? QString("单店营收") : QString("%1 家门店合计").arg(shops.size()));
            emit d.shown();
        };
    });
}
