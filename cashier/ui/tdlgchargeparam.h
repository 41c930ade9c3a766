#pragma once

#include "cashier/cchargeparams.h"

#include <QDialog>
#include <QString>

#include <string>

class CDBOper;
class QLabel;
class QLineEdit;
class QPushButton;

// What the two charging parameter dialogs share: one labelled field above "确定" and "取消";
// Enter in the field saves, Esc cancels; a value that is refused keeps the dialog open with the
// field selected, one that is stored closes it.
class TdlgChargeParam : public QDialog {
    Q_OBJECT
public:
    // Saves the value typed; closes when it is stored, else stays open.
    void bsSkinBtnOKClick();

protected:
    struct Form {
        const char* objectName;
        const char* title;
        const char* labelName;
        const char* labelText;
        const char* editName;
        int keyMode;  // KeyCheck's mode for the field
    };
    // operRight: the rights code of the operator logged in; the cashier profile may not save.
    TdlgChargeParam(CDBOper& db, std::string operRight, const Form& form, QWidget* parent);

    // Stores the text; on kSaved, shown holds the value as stored.
    virtual CChargeParams::SaveResult Save(const std::string& text, const std::string& operRight,
                                           QString& shown) = 0;
    void ShowValue(const QString& text);
    bool eventFilter(QObject* watched, QEvent* event) override;

    CChargeParams core_;

private:
    void CreateForm(const Form& form);

    std::string operRight_;
    int keyMode_ = 0;
    QLabel* label_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QPushButton* bsSkinBtnOK = nullptr;
    QPushButton* bsSkinBtnExit = nullptr;
};
