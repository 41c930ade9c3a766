#pragma once

#include "reports/exportgrid.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Exports a grid to a tab-separated text file or to a workbook. Closes with OK once the file is
// written; on any failure the cause is shown and the dialog stays open for another name.
class TdlgOutput : public QDialog {
    Q_OBJECT
public:
    // The grid is copied: the export runs on a thread of its own while the window stays live.
    explicit TdlgOutput(ExportGrid grid, QWidget* parent = nullptr);

    // The save dialog's filter last chosen, counting from 1 (2: workbook).
    void SetFilterIndex(int index) { filterIndex_ = index; }
    void btnSaveClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateForm();
    void btnGetFileNameClick();
    void cbDefaultPathClick();

    ExportGrid grid_;
    int filterIndex_ = 1;
    QLabel* lblFileName = nullptr;
    QLineEdit* edtFileName = nullptr;
    QPushButton* btnGetFileName = nullptr;
    QCheckBox* cbDefaultPath = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
};
