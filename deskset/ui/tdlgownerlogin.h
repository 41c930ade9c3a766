#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;

// Asks for an owner's operator id and password before the configuration tool replaces the
// shop's data; the caller checks them.
class TdlgOwnerLogin : public QDialog {
    Q_OBJECT
public:
    explicit TdlgOwnerLogin(QWidget* parent = nullptr);

    std::string Id() const;
    // Exactly as typed.
    std::string Password() const;

private:
    QLineEdit* edtUserID = nullptr;
    QLineEdit* edtPassword = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
