#pragma once

#include "setup/cportbatch.h"

#include <QDialog>

#include <string>

class CDBOper;
class ISiteMonitor;
class QLineEdit;
class QPushButton;

// "批增话机": a run of phones on one box in one step; afterwards the phone dialog opens.
class TFrmAddPortToEIA : public QDialog {
    Q_OBJECT
public:
    // eiaName, portCount: the box and the port count of its type, given by the opener.
    TFrmAddPortToEIA(CDBOper& db, ISiteMonitor& monitor, std::string eiaName, int portCount,
                     std::string operRight, QWidget* parent = nullptr);

    void FormShow();
    void bsSkinBtnOKClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateForm();

    CDBOper& db_;
    ISiteMonitor& monitor_;
    std::string operRight_;
    CPortBatch core_;

    QLineEdit* edtPortNum = nullptr;
    QLineEdit* edtPhoneID = nullptr;
    QLineEdit* edtPortNo = nullptr;
    QLineEdit* edtPhoneNum = nullptr;
    QPushButton* bsSkinBtnOK = nullptr;
    QPushButton* bsSkinBtnExit = nullptr;
};
