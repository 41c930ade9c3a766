/*
 * Builds Qt's own file dialogs for opening a file, saving one and picking a folder. Each public
 * function constructs a dialog on the stack and passes it through Prepare, which sets the shared
 * object name, the non-native and read-only options and the file mode. The function then sets its
 * own accept mode or extra option. Run shows the dialog modally and turns the outcome into one
 * path, or an empty string.
 */
#include "common/ui/filedialogs.h"

#include <QFileDialog>
#include <QStringList>

namespace filedialogs {

namespace {

// One place decides what every file dialog may do, so no window can forget it.
void Prepare(QFileDialog& dialog, QFileDialog::FileMode mode) {
    dialog.setObjectName("dlgFile");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ReadOnly);
    dialog.setFileMode(mode);
}

QString Run(QFileDialog& dialog) {
    // Cancelling or closing the dialog gives an empty string; when several files are selected,
    // only the first is returned.
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

}  // namespace

QString OpenFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
    QFileDialog dialog(parent, caption, folder, filter);
    Prepare(dialog, QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    return Run(dialog);
}

QString SaveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filters,
                     QString* selectedFilter) {
    QFileDialog dialog(parent, caption, folder, filters);
    Prepare(dialog, QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A null or empty selectedFilter leaves Qt's default filter in place.
    if (selectedFilter != nullptr && !selectedFilter->isEmpty()) dialog.selectNameFilter(*selectedFilter);
    const QString name = Run(dialog);
    // The chosen filter is reported only when a name came back, so a cancel leaves the caller's
    // text as it was.
    if (!name.isEmpty() && selectedFilter != nullptr) *selectedFilter = dialog.selectedNameFilter();
    return name;
}

QString ExistingFolder(QWidget* parent, const QString& caption, const QString& folder) {
    QFileDialog dialog(parent, caption, folder);
    Prepare(dialog, QFileDialog::Directory);
    // This flag is added on top of the options Prepare set; setOption turns one flag on without
    // clearing the others.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return Run(dialog);
}

}  // namespace filedialogs
