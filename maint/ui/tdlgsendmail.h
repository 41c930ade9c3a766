#pragma once

#include <QDialog>

#include <string>

class QComboBox;
class QPushButton;

// Asks where the error report goes.
class TdlgSendMail : public QDialog {
    Q_OBJECT
public:
    // The mailbox offered first.
    static constexpr const char* kSupportAddress = "k4200-support@norvane.example";

    explicit TdlgSendMail(QWidget* parent = nullptr);

    // Shows the dialog modally; the typed recipient, or empty when cancelled.
    static std::string AskRecipient(QWidget* parent);

    std::string Recipient() const;
    void btnSendClick();

private:
    QComboBox* cbEMAIL = nullptr;
    QPushButton* btnSend = nullptr;
    QPushButton* btnCancel = nullptr;
};
