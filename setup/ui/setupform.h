#pragma once

#include <QString>

class QBoxLayout;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWidget;

// Pieces the setup windows build their forms from.
namespace setupform {

QPushButton* Button(QWidget* parent, const char* name, const char* caption);
// A report-style list: whole rows, grid lines, read only.
QTreeWidget* List(QWidget* parent, const char* name, const QStringList& columns);
// A labelled entry in the next row of grid; the label is the entry's buddy.
void AddRow(QGridLayout* grid, QWidget* parent, const char* labelName, const char* caption, QWidget* entry);

}  // namespace setupform
