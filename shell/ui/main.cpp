// K4200: the counter program of the call shop. Shows every booth live, rates and stores every
// call, and takes the shop's money at the counter.
#include "cappkeys.h"
#include "cconfig.h"
#include "cmessageboxsink.h"
#include "crashreport.h"
#include "csingleinstance.h"
#include "k4200services.h"
#include "startuphelpers.h"
#include "tdatamodulemgr.h"
#include "tfrmmain.h"
#include "trace.h"

#include <QApplication>

namespace {

// The trace and the daily log, closed last of all at process end.
AppTraceAndLog g_traceAndLog;

}  // namespace

int main(int argc, char** argv) {
    InstallCrashFilter();
    SetTraceEnabled(1);
    SetTraceLevel(1);
    QApplication app(argc, argv);
    app.setApplicationName("K4200");

    CSingleInstance instance(CConfig::StoreRoot() + "/K4200.lock", TFrmMain::kWindowClass);
    if (!instance.Acquire()) {
        instance.AskFirstToFront();
        return 0;
    }
    CheckDatabaseAtStart();

    CMessageBoxSink messages;
    SetMessageSink(&messages);
    CAppKeys keys;
    app.installEventFilter(&keys);
    app.setQuitOnLastWindowClosed(false);
    DataModuleMgr();

    int result = 0;
    {
        TFrmMain main(K4200Services());
        QObject::connect(&instance, &CSingleInstance::restoreRequested, &main, &TFrmMain::RestoreRequest);
        QObject::connect(&main, &TFrmMain::programEnds, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        main.show();
        result = app.exec();
    }
    app.removeEventFilter(&keys);
    SetMessageSink(nullptr);
    return result;
}
