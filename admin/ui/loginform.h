#pragma once

#include "admin/cloginauth.h"

#include <QString>

#include <functional>

class QDialog;
class QEvent;
class QObject;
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

// After an attempt of the login or the handover: the window closes on success (accepted) or when
// the program gives up (rejected); otherwise the focus goes to the field the operator must fix.
void FollowAttempt(QDialog& dialog, QLineEdit* id, QLineEdit* password, CLoginAuth::Outcome outcome);

// Enter in the operator field moves to the password; Enter in the password runs ok. True when the
// key press was taken.
bool LoginEnterKey(QLineEdit* id, QLineEdit* password, QObject* watched, QEvent* event,
                   const std::function<void()>& ok);
