/*
 * Builds a dialog that asks which shop a report is about and, for a shift report, also an operator
 * and a shift start. The caller reads the answers through Shop, OperatorId and Since. The operator
 * and start fields exist only for Ask::kShopAndShift, and their getters return empty strings
 * otherwise. OK accepts only when there is a shop to pick and, if asked for, an operator.
 */
#include "chain/ui/tdlgchooseshop.h"

#include "common/messages.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TdlgChooseShop::TdlgChooseShop(const QString& title, std::vector<int> shops, Ask ask, QWidget* parent)
    : QDialog(parent), shops_(std::move(shops)) {
    setObjectName("dlgChooseShop");
    setWindowTitle(title);
    auto* form = new QFormLayout;
    lblShop = new QLabel("门店(&S)", this);
    lblShop->setObjectName("lblShop");
    cbShop = new QComboBox(this);
    cbShop->setObjectName("cbShop");
    // There is no all-shops entry here: each item's data is its shop number, so Shop() returns a
    // real shop.
    for (int shop : shops_) cbShop->addItem(QString("门店 %1").arg(shop), shop);
    lblShop->setBuddy(cbShop);
    form->addRow(lblShop, cbShop);
    if (ask == Ask::kShopAndShift) {
        lblOperID = new QLabel("操作员(&O)", this);
        lblOperID->setObjectName("lblOperID");
        edtOperID = new QLineEdit(this);
        edtOperID->setObjectName("edtOperID");
        edtOperID->setMaxLength(20);
        lblOperID->setBuddy(edtOperID);
        lblSince = new QLabel("交班开始(&B)", this);
        lblSince->setObjectName("lblSince");
        // The shift start defaults to midnight today.
        edtSince = new QDateTimeEdit(QDateTime(QDate::currentDate(), QTime(0, 0)), this);
        edtSince->setObjectName("edtSince");
        edtSince->setDisplayFormat("yyyy-MM-dd HH:mm:ss");
        edtSince->setCalendarPopup(true);
        lblSince->setBuddy(edtSince);
        form->addRow(lblOperID, edtOperID);
        form->addRow(lblSince, edtSince);
    }
    btnOK = new QPushButton("确定", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton("取消", this);
    btnCancel->setObjectName("btnCancel");
    connect(btnOK, &QPushButton::clicked, this, &TdlgChooseShop::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

int TdlgChooseShop::Shop() const {
    // With an empty list there is no current item and toInt yields 0; btnOKClick refuses to accept
    // in that case.
    return cbShop->currentData().toInt();
}

std::string TdlgChooseShop::OperatorId() const {
    // The id is trimmed, so an id made only of blanks counts as empty.
    return edtOperID != nullptr ? edtOperID->text().trimmed().toStdString() : std::string();
}

std::string TdlgChooseShop::Since() const {
    return edtSince != nullptr ? edtSince->dateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString()
                               : std::string();
}

void TdlgChooseShop::btnOKClick() {
    if (cbShop->count() == 0) {
        ShowInfo("连锁中还没有门店");
        return;
    }
    // The operator check runs only when the field exists, that is, for a shift report.
    if (edtOperID != nullptr && OperatorId().empty()) {
        ShowInfo("请输入操作员");
        edtOperID->setFocus();
        return;
    }
    accept();
}
