/*
 * Builds the widgets the setup dialogs share: push buttons, read-only single-row lists and
 * labelled grid rows. Each widget is created under the given parent, which owns it through the Qt
 * object tree. Each also gets an object name that findChild can look it up by.
 */
#include "setup/ui/setupform.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace setupform {

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(name);
    // Not auto-default, so Enter does not press this button. The dialogs handle Enter in their own
    // event filters.
    button->setAutoDefault(false);
    return button;
}

QTreeWidget* List(QWidget* parent, const char* name, const QStringList& columns) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setAlternatingRowColors(true);
    list->setUniformRowHeights(true);
    // Grid lines between the cells; a selected row keeps the platform's highlight.
    list->setStyleSheet(
        "QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }"
        "QTreeView::item:selected { background: palette(highlight); color: palette(highlighted-text); }");
    list->header()->setStretchLastSection(true);
    // Columns size to their contents, and the last column then stretches to fill the rest of the
    // width.
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return list;
}

void AddRow(QGridLayout* grid, QWidget* parent, const char* labelName, const char* caption, QWidget* entry) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setObjectName(labelName);
    // The buddy lets the label's shortcut move focus to the entry.
    label->setBuddy(entry);
    // rowCount gives the row below those already added, so the order of AddRow calls is the order
    // on screen.
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0);
    grid->addWidget(entry, row, 1);
}

}  // namespace setupform
