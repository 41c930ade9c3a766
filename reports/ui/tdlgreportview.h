/*
 * Declares the report file dialog: a name field with a browse button, preview, print and exit
 * buttons, and an event filter the dialog installs on the name field to catch Enter.
 */
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Previews or prints a saved report file (.QRP) without running the report again.
class TdlgReportView : public QDialog {
    Q_OBJECT
public:
    explicit TdlgReportView(QWidget* parent = nullptr);

    void bsSkinBtnReportResultViewClick();
    void bsSkinBtnReportResultPrintClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateForm();
    void Show(bool print);

    QLabel* bsSkinStdLblReportResultFile = nullptr;
    QLineEdit* edtFile = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* bsSkinBtnReportResultView = nullptr;
    QPushButton* bsSkinBtnReportResultPrint = nullptr;
    QPushButton* bsSkinBtnExit = nullptr;
};
