#pragma once

#include <QPushButton>
#include <QString>
#include <QWidget>

// Building blocks of the report windows' forms: a control with its object name, and a button
// that Enter in an edit does not press.
namespace formwidgets {

template <class T>
T* Make(QWidget* parent, const char* name) {
    auto* widget = new T(parent);
    widget->setObjectName(name);
    return widget;
}

inline QPushButton* MakeButton(QWidget* parent, const char* name, const char* text) {
    auto* button = Make<QPushButton>(parent, name);
    button->setText(QString::fromUtf8(text));
    button->setAutoDefault(false);
    return button;
}

}  // namespace formwidgets
