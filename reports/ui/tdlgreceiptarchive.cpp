/*
 * Lists the receipts an archive kept for a period, of one phone when given, and prints the chosen
 * one again. The entries are read once when the dialog is built. List rows are added in the same
 * order, so a row index is also an index into entries_, which the reprint handler relies on.
 */
#include "reports/ui/tdlgreceiptarchive.h"

#include "reports/ui/creceiptprint.h"
#include "reports/ui/formwidgets.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TdlgReceiptArchive::TdlgReceiptArchive(CDBOper& db, const CReceiptArchive& archive, const QDate& first,
                                       const QDate& last, const QString& phoneId, QWidget* parent)
    : QDialog(parent), db_(db), entries_(archive.List(first, last, phoneId)) {
    setObjectName("dlgReceiptArchive");
    setWindowTitle("收据存档");
    lblReceipts = formwidgets::Make<QLabel>(this, "lblReceipts");
    lblReceipts->setText(entries_.empty() ? "这段时间没有存档的收据。" : "存档的收据(&L)");
    lstReceipts = formwidgets::Make<QListWidget>(this, "lstReceipts");
    lblReceipts->setBuddy(lstReceipts);
    for (const CReceiptArchive::Entry& entry : entries_) {
        // Each row reads as print time, "话机" and the phone id, then the PDF's bare file name; the
        // tooltip holds the full path.
        auto* item = new QListWidgetItem(entry.printed.toString("yyyy-MM-dd HH:mm:ss") + "    话机 " +
                                         entry.phoneId + "    " + QFileInfo(entry.pdf).fileName());
        item->setToolTip(QDir::toNativeSeparators(entry.pdf));
        lstReceipts->addItem(item);
    }
    lstReceipts->setMinimumWidth(420);
    // Preselecting the first row lets Reprint work without a click; with no entries the button
    // stays disabled.
    if (!entries_.empty()) lstReceipts->setCurrentRow(0);
    btnReprint = formwidgets::MakeButton(this, "btnReprint", "重印(&R)");
    btnReprint->setEnabled(!entries_.empty());
    btnClose = formwidgets::MakeButton(this, "btnClose", "关闭(&C)");
    connect(btnReprint, &QPushButton::clicked, this, &TdlgReceiptArchive::btnReprintClick);
    // Activating a row reprints it just as the button does.
    connect(lstReceipts, &QListWidget::itemActivated, this, &TdlgReceiptArchive::btnReprintClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnReprint);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblReceipts);
    layout->addWidget(lstReceipts, 1);
    layout->addLayout(buttons);
}

void TdlgReceiptArchive::btnReprintClick() {
    const int row = lstReceipts->currentRow();
    // currentRow is -1 when nothing is selected; the range check also rejects any index past
    // entries_.
    if (row < 0 || row >= static_cast<int>(entries_.size())) return;
    // Reprints from the entry's kept data, not from its PDF.
    CReceiptPrint::Reprint(this, db_, entries_[static_cast<std::size_t>(row)].data);
}
