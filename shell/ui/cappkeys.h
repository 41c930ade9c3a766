#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Keys the whole program answers, whatever window is active: F1 opens the help of the active
// window (and is passed on, so a menu entry on F1 still runs), Esc closes the active window (the
// main window then asks before the program ends), F3 names the control that has the focus.
class CAppKeys : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The key press seen last and where: the same press travelling on to a parent is not seen
    // again.
    const QEvent* lastEvent_ = nullptr;
    QPointer<QWidget> lastReceiver_;
};
