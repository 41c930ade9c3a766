#pragma once

#include "monitor/clockmgrcore.h"

#include <QDialog>

#include <string>

class CDBOper;
class ILockTarget;
class QComboBox;
class QLabel;
class QPushButton;

// The lock manager: opens or closes the locks of every box, one box, or one phone. The port
// monitor sends the commands. It fills its operation and box lists as it is made, so whoever
// opens it gets a dialog ready to use.
class TFrmLockMgr : public QDialog {
    Q_OBJECT
public:
    TFrmLockMgr(CDBOper& db, ILockTarget& target, QWidget* parent = nullptr);

    // Chooses a booth in the lists, as the main window does for the selected tile; phoneId < 0
    // chooses only the box. Nothing is chosen when either list could not be filled.
    void SelectBooth(const std::string& eiaName, int phoneId);
    // Carries out the chosen operation; the dialog closes unless no operation was chosen.
    void BtnOkEvent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateForm();
    // The lists; each returns its count, or -1 after a database failure (message shown).
    int InitOperType();
    int InitEIAName();
    int InitPort(const std::string& eiaName);
    void bsSkinComboBoxEIACloseUp();

    CLockMgrCore core_;
    ILockTarget& target_;
    bool listsFilled_ = false;

    QLabel* bsSkinStdLblOperType = nullptr;
    QComboBox* cbOperType = nullptr;
    QLabel* bsSkinStdLblEIAName = nullptr;
    QComboBox* bsSkinComboBoxEIA = nullptr;
    QLabel* bsSkinStdLblPort = nullptr;
    QComboBox* bsSkinComboBoxPort = nullptr;
    QPushButton* bsSkinBtnOK = nullptr;
    QPushButton* bsSkinBtnExit = nullptr;
};
