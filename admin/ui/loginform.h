#pragma once

#include <QString>

class QDialog;
class QGridLayout;
class QLineEdit;
class QPushButton;

// The operator and password rows with the two buttons that the login, handover and lock windows
// share. The password edit echoes nothing readable.
struct LoginForm {
    QGridLayout* grid = nullptr;
    QLineEdit* id = nullptr;
    QLineEdit* password = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};

LoginForm CreateLoginForm(QDialog& dialog, const QString& title);
