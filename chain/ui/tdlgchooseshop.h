#pragma once

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// Which shop a head-office report is about; for a shift report also whose shift and since when.
class TdlgChooseShop : public QDialog {
    Q_OBJECT
public:
    enum class Ask { kShop, kShopAndShift };

    TdlgChooseShop(const QString& title, std::vector<int> shops, Ask ask, QWidget* parent = nullptr);

    int Shop() const;
    std::string OperatorId() const;
    // "YYYY-MM-DD hh:mm:ss"
    std::string Since() const;

private:
    void btnOKClick();

    std::vector<int> shops_;
    QLabel* lblShop = nullptr;
    QComboBox* cbShop = nullptr;
    QLabel* lblOperID = nullptr;
    QLineEdit* edtOperID = nullptr;
    QLabel* lblSince = nullptr;
    QDateTimeEdit* edtSince = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
