#pragma once

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;

// The form shared by the two charging parameter dialogs: one labelled field above "确定" and
// "取消". The field's key presses go to the dialog's event filter; Enter saves, Esc cancels.
struct ParamDialogForm {
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* exit = nullptr;
};

ParamDialogForm CreateParamDialogForm(QDialog& dialog, const char* labelName, const char* labelText,
                                      const char* editName);
