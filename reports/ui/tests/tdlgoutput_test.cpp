/*
 * Drives the export dialog TdlgOutput with generated grids and checks the files it writes, the
 * messages it shows and the settings it keeps. Grid builds the rows. The tests fill edtFileName,
 * pick file kinds, click btnSave and watch the file dialog through ProbeNextFileDialog, then read
 * results back from disk and from settings. Together they cover the text layout, choosing a
 * workbook by its filter, the workbook row limit, and failures that keep the dialog open.
 */
#include "common/settings.h"
#include "reports/ui/tdlgoutput.h"
#include "reports/ui/tests/reportsuitest.h"
#include "testsupport/ui/filedialogprobe.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using Strings = std::vector<std::string>;

namespace {

// Builds a two-column grid with a header and rows numbered from zero. Grid(2) gives the rows
// ("有效","00") and ("有效","01") that the text-file check below expects.
ExportGrid Grid(std::size_t rows) {
    ExportGrid grid{{"状态", "被叫号码"}, {}};
    for (std::size_t r = 0; r < rows; ++r) grid.rows.push_back({"有效", "0" + std::to_string(r)});
    return grid;
}

class ExportDialog : public ReportsUiTest {};

TEST_F(ExportDialog, WritesTheTextFileClosesAndRemembersTheDefaultPath) {
    // The name has no suffix, so the text export adds .txt.
    const std::string file = dir_ / "tickets";
    // An installed program's settings key exists; the default path is only written into it.
    ASSERT_TRUE(settings::SetLoginUser("ipdb"));
    {
        // Scoped so that the dialog is destroyed before the file and the settings are read back.
        TdlgOutput dialog(Grid(2));
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), "导出话单");
        Control<QLineEdit>(dialog, "edtFileName")->setText(QString::fromStdString(file));
        // Ticking cbDefaultPath is what makes the save also store the name as the default output
        // path.
        QTest::mouseClick(Control<QCheckBox>(dialog, "cbDefaultPath"), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(dialog, "btnSave"), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(messages_.shown, Strings{"info:导出成功"});
    }
    // Every cell, header cells included, is followed by a tab, and every line ends with CR LF.
    EXPECT_EQ(testsupport::ReadFile(file + ".txt"), "状态\t被叫号码\t\r\n有效\t00\t\r\n有效\t01\t\r\n");
    EXPECT_EQ(settings::OutputPath(), file);
    // A new dialog prefills edtFileName from the stored path, even when it has no rows.
    TdlgOutput next(Grid(0));
    EXPECT_EQ(Control<QLineEdit>(next, "edtFileName")->text().toStdString(), file);
}

// The kind chosen in the file dialog decides the file written for a name without its suffix,
// and the dialog opens with it chosen again next time.
TEST_F(ExportDialog, TheKindChosenInTheFileDialogIsWritten) {
    TdlgOutput dialog(Grid(1));
    dialog.show();
    Control<QLineEdit>(dialog, "edtFileName")->setText(QString::fromStdString(dir_ / "old.txt"));
    SeenFileDialog seen;
    // The probe acts on the next file dialog that opens: it picks the Excel filter and a name
    // without a suffix.
    ProbeNextFileDialog(seen, [this](QFileDialog& files) {
        files.selectNameFilter("Excel files(*.xlsx)");
        ChooseFile(files, QString::fromStdString(dir_ / "calls"));
    });
    QTest::mouseClick(Control<QPushButton>(dialog, "btnGetFileName"), Qt::LeftButton);
    // The dialog is Qt's own widget-based QFileDialog, read-only, and it opens in the folder of
    // the name already typed.
    ASSERT_EQ(seen.opened, "QFileDialog");
    EXPECT_TRUE(seen.readOnly);
    EXPECT_EQ(seen.folder.toStdString(), dir_.Path());
    // The chosen name is copied in as given, with no suffix added.
    EXPECT_EQ(Control<QLineEdit>(dialog, "edtFileName")->text().toStdString(), dir_ / "calls");

    QString shownFirst;
    // On the second opening, the filter chosen before is preselected. Cancelling leaves the name
    // as it was.
    ProbeNextFileDialog(seen, [&shownFirst](QFileDialog& files) {
        shownFirst = files.selectedNameFilter();
        files.reject();
    });
    QTest::mouseClick(Control<QPushButton>(dialog, "btnGetFileName"), Qt::LeftButton);
    EXPECT_EQ(shownFirst, "Excel files(*.xlsx)");
    EXPECT_EQ(Control<QLineEdit>(dialog, "edtFileName")->text().toStdString(), dir_ / "calls")
        << "cancelled: the name stays";
    QTest::mouseClick(Control<QPushButton>(dialog, "btnSave"), Qt::LeftButton);
    EXPECT_EQ(messages_.shown, Strings{"info:导出成功"});
    // The suffix-less name becomes calls.xlsx because the Excel filter is the one in effect; a
    // workbook starts with the zip signature PK.
    EXPECT_EQ(testsupport::ReadFile(dir_ / "calls.xlsx").substr(0, 2), "PK") << "a workbook";
}

TEST_F(ExportDialog, AWorkbookTakesAtMost65535RowsWithItsHeader) {
    const std::string file = dir_ / "big.xlsx";
    // 65535 data rows plus the header row exceed the workbook limit, so only the message is shown
    // and nothing is written.
    TdlgOutput tooMany(Grid(65535));
    Control<QLineEdit>(tooMany, "edtFileName")->setText(QString::fromStdString(file));
    tooMany.btnSaveClick();
    EXPECT_EQ(messages_.shown, Strings{"info:导出的数据行数不能大于65565！"});
    EXPECT_FALSE(testsupport::FileExists(file));

    messages_.shown.clear();
    // 65534 rows plus the header is the largest grid accepted. SetFilterIndex(2) selects the
    // workbook kind, so the name big becomes big.xlsx.
    TdlgOutput largest(Grid(65534));
    largest.SetFilterIndex(2);
    Control<QLineEdit>(largest, "edtFileName")->setText(QString::fromStdString(dir_ / "big"));
    largest.btnSaveClick();
    EXPECT_EQ(messages_.shown, Strings{"info:导出成功"});
    EXPECT_TRUE(testsupport::FileExists(file));
    EXPECT_EQ(largest.result(), QDialog::Accepted);
}

TEST_F(ExportDialog, AFailedExportShowsItsCauseAndStaysOpen) {
    // Nobody, root included, creates files in /proc.
    const std::string folder = "/proc";
    // Both the text and the workbook writers must fail under /proc. Each must show a single error
    // with a non-empty cause and leave the dialog visible and not accepted.
    for (const char* name : {"/a.txt", "/a.xlsx"}) {
        messages_.shown.clear();
        TdlgOutput dialog(Grid(3));
        dialog.show();
        Control<QLineEdit>(dialog, "edtFileName")->setText(QString::fromStdString(folder + name));
        dialog.btnSaveClick();
        ASSERT_EQ(messages_.shown.size(), 1u) << name;
        EXPECT_EQ(messages_.shown[0].rfind("error:导出失败: ", 0), 0u) << messages_.shown[0];
        EXPECT_GT(messages_.shown[0].size(), std::string("error:导出失败: ").size());
        EXPECT_TRUE(dialog.isVisible()) << name;
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
    messages_.shown.clear();
    TdlgOutput dialog(Grid(1));
    // A folder that does not exist is caught before writing, with its own message and no cause
    // text.
    Control<QLineEdit>(dialog, "edtFileName")->setText(QString::fromStdString(dir_ / "none/a.txt"));
    dialog.btnSaveClick();
    EXPECT_EQ(messages_.shown, Strings{"error:选择的路径不存在!"});
}

}  // namespace
