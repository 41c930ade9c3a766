#pragma once

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <functional>

// What a file dialog showed, and whether its user could change the files it lists: rename or
// delete them from its context menu, drag them elsewhere, or make a folder.
struct SeenFileDialog {
    QString opened;  // the class of the modal window that opened; empty when none did
    QString caption;
    QStringList filters;
    QString folder;  // the folder it lists first
    bool readOnly = false;
};

inline bool Enabled(QObject* control) {
    if (auto* action = qobject_cast<QAction*>(control)) return action->isEnabled();
    if (auto* widget = qobject_cast<QWidget*>(control)) return widget->isEnabled();
    return true;  // a dialog without it is not known to be safe
}

inline SeenFileDialog Look(QFileDialog& dialog) {
    SeenFileDialog seen;
    seen.opened = dialog.metaObject()->className();
    seen.caption = dialog.windowTitle();
    seen.filters = dialog.nameFilters();
    seen.folder = dialog.directory().absolutePath();
    auto* model = dialog.findChild<QFileSystemModel*>();
    seen.readOnly = model != nullptr && model->isReadOnly() &&
                    !Enabled(dialog.findChild<QAction*>("qt_delete_action")) &&
                    !Enabled(dialog.findChild<QAction*>("qt_rename_action")) &&
                    !Enabled(dialog.findChild<QToolButton*>("newFolderButton"));
    return seen;
}

// Chooses path in a file dialog and confirms it with the dialog's own button, as the user does;
// a dialog without that button is cancelled.
inline void ChooseFile(QFileDialog& dialog, const QString& path) {
    dialog.selectFile(path);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    const auto which =
        dialog.acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save : QDialogButtonBox::Open;
    QPushButton* confirm = buttons != nullptr ? buttons->button(which) : nullptr;
    confirm != nullptr ? confirm->click() : dialog.reject();
}

// Watches for the next modal window. A file dialog is looked at and then handed to choose, or
// cancelled without it; any other window is only named in seen.opened and closed, so a click that
// opened no file dialog fails the test instead of hanging it. Arm it right before the click.
inline void ProbeNextFileDialog(SeenFileDialog& seen, std::function<void(QFileDialog&)> choose = {}) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, &seen, choose] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            seen.opened = modal->metaObject()->className();
            modal->close();
            return;
        }
        seen = Look(*dialog);
        choose ? choose(*dialog) : dialog->reject();
    });
    timer->start();
}
