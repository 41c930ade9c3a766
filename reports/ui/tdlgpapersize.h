#pragma once

#include "reports/cpapertypestore.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <string>

class CDBOper;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Chooses the paper type the reports are printed on: its report files are copied into the report
// folder and the choice is stored. Also chooses how receipts reach their printer: the system's
// print queue, or a receipt printer's raw port (host and port).
class TdlgPaperSize : public QDialog {
    Q_OBJECT
public:
    // operRight: the rights code of the operator logged in; reportFolder: the program's report
    // folder (ReportFolder() in an installed program).
    TdlgPaperSize(CDBOper& db, std::string operRight, QString reportFolder, QWidget* parent = nullptr);

    // The report folder beside the program folder.
    static QString ReportFolder();

    void bsSkinBtnOKClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateForm();
    void CreatePrinterBox();
    void ShowPrinter();
    // The printer as stored: empty for the print queue, else "host:port"; none (with a message)
    // when the raw port is chosen without a host or a valid port.
    std::optional<std::string> ChosenPrinter();

    CPaperTypeStore store_;
    std::string operRight_;
    QString reportFolder_;
    QLabel* bsSkinStdLblPageType = nullptr;
    QComboBox* cbPageType = nullptr;
    QPushButton* bsSkinBtnOK = nullptr;
    QPushButton* bsSkinBtnExit = nullptr;
    QGroupBox* gbReceiptPrinter = nullptr;
    QRadioButton* rbPrintQueue = nullptr;
    QRadioButton* rbRawPort = nullptr;
    QLabel* lblPrinterHost = nullptr;
    QLineEdit* edtPrinterHost = nullptr;
    QLabel* lblPrinterPort = nullptr;
    QLineEdit* edtPrinterPort = nullptr;
};
