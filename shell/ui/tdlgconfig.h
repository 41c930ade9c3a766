#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

// The system parameters: the shop name, the backup folder, the default rate, locking after a
// settlement, the ticket clock and the prepaid guard. Saved only when every value is valid.
class TdlgConfig : public QDialog {
    Q_OBJECT
public:
    // saved: called after the values were written and the dialog closed (the main window shows
    // the new shop name, reads the lock setting again, lets the agent read the clock setting and
    // gives the port monitor the prepaid guard's setting).
    TdlgConfig(std::function<void()> saved, QWidget* parent = nullptr);

    void btnOKClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> saved_;

    QLineEdit* edtBarName = nullptr;
    QLineEdit* edtBKPath = nullptr;
    QToolButton* btnBKPath = nullptr;
    QLineEdit* edtRate = nullptr;
    QCheckBox* cbAutoLock = nullptr;
    QCheckBox* RBSysDateTime = nullptr;
    QCheckBox* cbPrepaidGuard = nullptr;
    QSpinBox* spnWarnMinutes = nullptr;
    QPushButton* bsSkinBtnOK = nullptr;
    QPushButton* bsSkinBtnCancel = nullptr;
};
