/*
 * Implements the program-wide key filter installed on the application. It acts on unmodified F1,
 * Esc and F3 presses once per press, at the widget where the press starts, and hands every other
 * event to QObject's default filter.
 */
#include "shell/ui/cappkeys.h"

#include "common/messages.h"
#include "shell/ui/thelpviewer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

bool CAppKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return QObject::eventFilter(watched, event);
    // A key press travels up from the focused control to its parents: it is seen once, where it
    // starts, and never while a menu is open.
    auto* receiver = static_cast<QWidget*>(watched);
    // Qt delivers an unaccepted key press to each parent in turn, and the filter sees every
    // delivery. The same event pointer arriving at an ancestor of the last receiver is therefore
    // that press travelling upward. Because lastReceiver_ is a QPointer, a widget deleted since
    // the last press reads as null.
    const bool travelling = event == lastEvent_ && lastReceiver_ != nullptr && receiver->isAncestorOf(lastReceiver_);
    // Both are recorded even for skipped deliveries, so the chain is always compared with the
    // nearest receiver so far.
    lastEvent_ = event;
    lastReceiver_ = receiver;
    QWidget* active = receiver->window();
    if (travelling || QApplication::activePopupWidget() != nullptr) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad modifier alone still counts as unmodified. Ctrl+F1 or Shift+Esc fall through
    // untouched.
    if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier)
        return QObject::eventFilter(watched, event);
    switch (key->key()) {
        case Qt::Key_F1:
            HtmlHelpShow("K4200Help.dat", "K4200Help.chm", active->metaObject()->className());
            // Returning false lets the same press continue to the widget after the help is shown.
            return false;
        case Qt::Key_Escape:
            active->close();
            // Returning true consumes the press, so no widget also reacts to Esc.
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
