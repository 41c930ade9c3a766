#pragma once

#include <QDialog>

class QPushButton;
class QRadioButton;

// "类型选择": by which column a batch change of prefixes picks its rows.
class TFrmTypeList : public QDialog {
    Q_OBJECT
public:
    explicit TFrmTypeList(QWidget* parent = nullptr);

    // 1 by prefix (the default), 2 by call type, 3 by rate, 4 by address.
    int Choice() const;
    void btnExitClick();

private:
    QRadioButton* rbAreaCode = nullptr;
    QRadioButton* rbCallType = nullptr;
    QRadioButton* rbRate = nullptr;
    QRadioButton* rbAddress = nullptr;
    QPushButton* btnExit = nullptr;
};
