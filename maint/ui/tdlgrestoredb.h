#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QThread;
class TDataBackupThread;
struct RestoreOutcome;

// The database restore: the user picks a backup file, confirms, and the database is restored from
// it through the maintenance object (which logs CM008). The restore runs off the GUI thread; the
// dialog stays open, its buttons disabled, until it ends, then tells the outcome and, on success,
// emits Restored() so that the port monitor reloads its boxes and booths.
class TdlgRestoreDB : public QDialog {
    Q_OBJECT
public:
    TdlgRestoreDB(TDataBackupThread& maintenance, std::string operId, QWidget* parent = nullptr);
    ~TdlgRestoreDB() override;

    void btnOKClick();
    bool Restoring() const { return worker_ != nullptr; }

signals:
    void Restored();

protected:
    void reject() override;

private:
    void BrowseClick();
    void RestoreEnded(const RestoreOutcome& outcome);

    TDataBackupThread& maintenance_;
    std::string operId_;
    QThread* worker_ = nullptr;

    QLineEdit* edtFile = nullptr;
    QPushButton* btnBrowse = nullptr;
    QLabel* lblState = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
