/*
 * Builds port states for the demo monitor and holds the small steps every picture needs. These
 * are: grabbing a widget into <folder>/<name>.png and printing the path, showing a dialog long
 * enough for its events to run, pressing a tile's picture, and answering the login dialog from a
 * timer.
 */
#include "tools/k4200-screens/screenshelpers.h"

#include "admin/ui/tfrmlogin.h"
#include "monitor/ui/tfrmport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

PortState DemoPortState(int hook, bool locked) {
    static const char* const kHooks[] = {"OFFHOOK", "ONHOOK", "FAULT", "UNINSTALL"};
    static const char* const kTexts[] = {"摘机", "挂机", "话机未挂好!", "未安装"};
    PortState state;
    state.state = hook;
    state.lock = locked ? '2' : '1';
    // hook picks entry hook - 1 of both tables, so it must lie in 1 to 4. For example,
    // DemoPortState(2, true) gives lock '2', PORTLOCK_ONHOOK.bmp and 挂机.
    state.picture = std::string(locked ? "PORTLOCK_" : "PORTUNLOCK_") + kHooks[hook - 1] + ".bmp";
    state.stateText = kTexts[hook - 1];
    state.lockText = locked ? "闭锁" : "开锁";
    return state;
}

PortState OfflinePortState() {
    return {4, '1', "PORTUNLOCK_UNINSTALL.bmp", "?", "?", false};
}

bool Save(QWidget& widget, const QString& folder, const QString& name) {
    const QString file = QDir(folder).filePath(name + ".png");
    if (!widget.grab().save(file, "PNG")) {
        std::fprintf(stderr, "k4200-screens: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

bool SaveDialog(QDialog& dialog, const QString& folder, const QString& name) {
    dialog.show();
    // Events are processed once after show, so the dialog is laid out and painted before the grab.
    QCoreApplication::processEvents();
    const bool ok = Save(dialog, folder, name);
    dialog.hide();
    return ok;
}

void PressPicture(TFrmPort* tile) {
    QLabel* picture = tile->findChild<QLabel*>("imgPort");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), picture->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(picture, &press);
}

void TypeLoginWhenItOpens(QTimer& timer) {
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&timer] {
        QWidget* login = QApplication::activeModalWidget();
        if (login == nullptr) return;
        timer.stop();
        login->findChild<QLineEdit*>("edtOperID")->setText("ipdb");
        login->findChild<QLineEdit*>("edtPwd")->setText("demo");
        // The timer is stopped first so it answers only once, and the OK click is queued so it
        // runs after this timeout slot returns.
        QMetaObject::invokeMethod(login, [login] { static_cast<TFrmLogin*>(login)->bsSkinBtnOKClick(); });
    });
    timer.start();
}
