#pragma once

#include "tariffset/cmobileimport.h"

#include <QDialog>

#include <string>

class CDBOper;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "手机号段导入被叫区号": the segments of the editor's last mobile query become callee prefixes
// with one call type and one rate.
class TFrmMobile : public QDialog {
    Q_OBJECT
public:
    // filter: the editor's last mobile query.
    TFrmMobile(CDBOper& db, const MobileFilter& filter, std::string operRight, QWidget* parent = nullptr);

    // Whether an import went through (the tariffs changed).
    bool Imported() const { return imported_; }

    void FormShow();
    void btnOKClick();
    void btnExitClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    CMobileImport core_;
    bool imported_ = false;

    QLabel* lblCallType = nullptr;
    QComboBox* cbCallType = nullptr;
    QLabel* lblTariff = nullptr;
    QLineEdit* edtRate = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnExit = nullptr;
};
