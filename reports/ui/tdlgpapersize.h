#pragma once

#include "cpapertypestore.h"

#include <QDialog>
#include <QString>

#include <string>

class CDBOper;
class QComboBox;
class QLabel;
class QPushButton;

// Chooses the paper type the reports are printed on: its report files are copied into the report
// folder and the choice is stored.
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

    CPaperTypeStore store_;
    std::string operRight_;
    QString reportFolder_;
    QLabel* bsSkinStdLblPageType = nullptr;
    QComboBox* cbPageType = nullptr;
    QPushButton* bsSkinBtnOK = nullptr;
    QPushButton* bsSkinBtnExit = nullptr;
};
