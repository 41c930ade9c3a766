#pragma once

#include "chain/chainreports.h"
#include "store/database_param.h"

#include <QWidget>

#include <string>
#include <vector>

class CChainWorker;
class QLabel;
class QTableWidget;
class QTimer;

// The head office's first view: each shop of the chain with its channel's state, how far it is
// behind, since when its data are complete and its last error, read anew every few seconds off
// the window's thread.
class TFrmChainState : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 5000;

    TFrmChainState(const database_param& office, QWidget* parent = nullptr);

    // Reads the state now unless a reading is still on its way.
    void Refresh();
    // The shops as last read, in shop order.
    const std::vector<chain::ShopStatus>& Shops() const { return shops_; }

signals:
    // A reading has been shown (also one that failed).
    void refreshed();

private:
    void CreateForm();
    void Show(bool ok, std::vector<chain::ShopStatus> shops, const std::string& error);

    database_param office_;
    std::vector<chain::ShopStatus> shops_;
    CChainWorker* worker_ = nullptr;

    QLabel* lblTitle = nullptr;
    QLabel* lblReadAt = nullptr;
    QLabel* lblError = nullptr;
    QTableWidget* sgChain = nullptr;
    QTimer* tmChain = nullptr;
};

// The state column's words for a shop's copy.
QString ShopStateText(const chain::ShopStatus& shop);

// Every shop's status at the head office, read the way the state view reads it.
bool ReadChainStatus(const database_param& office, std::vector<chain::ShopStatus>* shops, std::string* error);
