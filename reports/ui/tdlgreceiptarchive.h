#pragma once

#include "reports/creceiptarchive.h"

#include <QDialog>

class CDBOper;
class QLabel;
class QListWidget;
class QPushButton;

// The receipts kept from a period, of one phone if given, to print one of them again.
class TdlgReceiptArchive : public QDialog {
    Q_OBJECT
public:
    TdlgReceiptArchive(CDBOper& db, const CReceiptArchive& archive, const QDate& first, const QDate& last,
                       const QString& phoneId, QWidget* parent = nullptr);

    void btnReprintClick();

private:
    CDBOper& db_;
    std::vector<CReceiptArchive::Entry> entries_;
    QLabel* lblReceipts = nullptr;
    QListWidget* lstReceipts = nullptr;
    QPushButton* btnReprint = nullptr;
    QPushButton* btnClose = nullptr;
};
