#pragma once

#include "deskset/cdesksetsettings.h"

#include <QDialog>

#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

// The configuration tool's window: the database connection with a test, the local address on
// which K4200 talks to the boxes, the backup values (a page whose tab is not shown) and the
// database restore from a backup file.
class Trgconfig : public QDialog {
    Q_OBJECT
public:
    // Restores file into the named database, all of it or nothing.
    using Restore = std::function<RestoreOutcome(const std::string& file, const std::string& database)>;
    // Empty when id and password are an owner's of the named database, else the message to show.
    using OwnerCheck =
        std::function<std::string(const std::string& database, const std::string& id, const std::string& password)>;

    // addresses: the computer's addresses to choose from. The restore asks for an owner's login
    // first and replaces nothing unless ownerCheck accepts it.
    Trgconfig(std::vector<std::string> addresses, Restore restore, QWidget* parent = nullptr,
              OwnerCheck ownerCheck = CDesksetSettings::CheckOwner);

    void btnDTestClick();
    void btnDApplyClick();
    void btnIApplyClick();
    void bsSkinBtnApplyClick();
    void btnDBRecoverClick();
    // Shows the backup page, whose tab stays hidden.
    void ShowBackupPage();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* DatabasePage();
    QWidget* AddressPage(const std::vector<std::string>& addresses);
    QWidget* BackupPage();
    QWidget* RestorePage();
    QPushButton* Button(const char* name, const char* caption);
    // "确定" of a page: its "应用" when enabled, then close.
    void Ok(QPushButton* apply, void (Trgconfig::*save)());
    bool SaveDatabase();

    DesksetValues values_;
    Restore restore_;
    OwnerCheck ownerCheck_;
    bool closingSaved_ = false;

    QTabWidget* pcMain = nullptr;
    QWidget* tsDB = nullptr;
    QWidget* tsIP = nullptr;
    QWidget* bsSkinTSDBBakClearSet = nullptr;
    QWidget* tsDBRecover = nullptr;
    QLineEdit* edtDB = nullptr;
    QLineEdit* edtUser = nullptr;
    QLineEdit* edtPWD = nullptr;
    QLabel* lblPWDNote = nullptr;
    QPushButton* btnDTest = nullptr;
    QPushButton* btnDOK = nullptr;
    QPushButton* btnDCancel = nullptr;
    QPushButton* btnDApply = nullptr;
    QComboBox* cbIP = nullptr;
    QLabel* lblWarning = nullptr;
    QPushButton* btnIOK = nullptr;
    QPushButton* btnICancel = nullptr;
    QPushButton* btnIApply = nullptr;
    QLineEdit* bsSkinDirEdBackup = nullptr;
    QLineEdit* bsSkinEdBackupInterval = nullptr;
    QLineEdit* bsSkinEdBackupCycle = nullptr;
    QLineEdit* bsSkinEdSaveDuration = nullptr;
    QPushButton* bsSkinBtnOK = nullptr;
    QPushButton* bsSkinBtnCancel = nullptr;
    QPushButton* bsSkinBtnApply = nullptr;
    QLineEdit* edtFile = nullptr;
    QToolButton* btnFile = nullptr;
    QPushButton* btnDBRecover = nullptr;
    QPushButton* btnRCancel = nullptr;
};
