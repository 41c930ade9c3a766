#pragma once

#include <QString>

class QWidget;

// The file dialogs of every window. They are Qt's own dialog, the same on every desktop, and
// read-only: its context menu renames, deletes and makes folders in whatever the program may
// write (the backups, the settings store, the database's files), and choosing a file must never
// be a way to destroy one. Each returns the path chosen, or an empty text when cancelled.
namespace filedialogs {

// An existing file. folder: the folder to start in, or a file in it to preselect.
QString OpenFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);

// A file to write. filters: separated by ";;"; selectedFilter, when given, is the one shown
// first and receives the one chosen.
QString SaveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filters,
                     QString* selectedFilter = nullptr);

// An existing folder.
QString ExistingFolder(QWidget* parent, const QString& caption, const QString& folder);

}  // namespace filedialogs
