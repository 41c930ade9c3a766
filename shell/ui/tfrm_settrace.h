#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;

// Switches the application trace, its level and the memory accounting of the running program.
// Nothing is stored: each start begins with the trace on at level 1 and memory accounting off.
class Tfrm_setTrace : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_setTrace(QWidget* parent = nullptr);

    void ApplyClick();

private:
    QCheckBox* App_CBox = nullptr;
    QComboBox* App_CB = nullptr;
    QCheckBox* Mem_CBox = nullptr;
    QPushButton* OK = nullptr;
    QPushButton* Cancle = nullptr;
    QPushButton* Apply = nullptr;
};
