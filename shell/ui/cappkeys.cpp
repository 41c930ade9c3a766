#include "cappkeys.h"

#include "messages.h"
#include "thelpviewer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

bool CAppKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return QObject::eventFilter(watched, event);
    // A key press travels up from the focused control to its parents: it is seen once, at the
    // start, and never while a menu is open.
    QWidget* active = QApplication::activeWindow();
    QWidget* first = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : active;
    if (watched != first || active == nullptr || QApplication::activePopupWidget() != nullptr)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier)
        return QObject::eventFilter(watched, event);
    switch (key->key()) {
        case Qt::Key_F1:
            HtmlHelpShow("K4200Help.dat", "K4200Help.chm", active->metaObject()->className());
            return false;
        case Qt::Key_Escape:
            active->close();
            return true;
        case Qt::Key_F3: {
            QWidget* focused = QApplication::focusWidget();
            ShowInfo(focused != nullptr ? focused->objectName().toStdString() : std::string());
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}
