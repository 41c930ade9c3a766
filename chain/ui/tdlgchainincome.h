#pragma once

#include "store/database_param.h"

#include <QDialog>

#include <vector>

class CChainWorker;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;

// The head office's income statistics: a day's income of one shop or of every shop, through the
// shops' own income query on their schemas at the head office, with the chain's total. A shop
// whose channel does not run is shown as far as its data arrived, with its state.
class TdlgChainIncome : public QDialog {
    Q_OBJECT
public:
    // shops: the shop numbers of the chain, offered one by one after "all shops".
    TdlgChainIncome(const database_param& office, std::vector<int> shops, QWidget* parent = nullptr);

    void btnQueryClick();

signals:
    // A query's result (or its failure) is on the screen.
    void shown();

private:
    void CreateForm();

    database_param office_;
    std::vector<int> shops_;
    CChainWorker* worker_ = nullptr;

    QLabel* lblDay = nullptr;
    QDateEdit* edtDay = nullptr;
    QLabel* lblShop = nullptr;
    QComboBox* cbShop = nullptr;
    QPushButton* btnQuery = nullptr;
    QPushButton* btnExit = nullptr;
    QTableWidget* sgIncome = nullptr;
    QLabel* lblNTotal = nullptr;
    QLabel* lblTotal = nullptr;
    QLabel* lblStatus = nullptr;
};
