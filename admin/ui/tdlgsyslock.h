#pragma once

#include "admin/csyslock.h"

#include <QDialog>

#include <string>

class TDataModuleMgr;
class QLineEdit;
class QPushButton;

// Blocks the counter until the current operator's password is typed again. Nothing else closes
// it: Esc, "取消" and the window's close button are refused. Needs no database.
class TdlgSysLock : public QDialog {
    Q_OBJECT
public:
    TdlgSysLock(const TDataModuleMgr& module, const std::string& operId, QWidget* parent = nullptr);

    // Shows the window modally, centred on parent; returns once it is unlocked.
    static void Run(const TDataModuleMgr& module, const std::string& operId, QWidget* parent);

    bool Unlocked() const { return lock_.Unlocked(); }
    void bsSkinBtnOKClick();

public slots:
    void reject() override;
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    CSysLock lock_;

    QLineEdit* edtOperID = nullptr;
    QLineEdit* edtPwd = nullptr;
    QPushButton* bsSkinBtnOK = nullptr;
    QPushButton* bsSkinBtnCancel = nullptr;
};
