// K4200: the counter program of the call shop. Shows every booth live, rates and stores every
// call, and takes the shop's money at the counter.
#include "common/cconfig.h"
#include "common/crashreport.h"
#include "common/startuphelpers.h"
#include "common/trace.h"
#include "common/ui/cmessageboxsink.h"
#include "shell/csingleinstance.h"
#include "shell/ui/cappkeys.h"
#include "shell/ui/k4200services.h"
#include "shell/ui/tfrmmain.h"
#include "store/tdatamodulemgr.h"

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
