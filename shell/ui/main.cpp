// K4200: the counter program of the call shop. Shows every booth live, rates and stores every
// call, and takes the shop's money at the counter.
#include "cagent.h"
#include "cappkeys.h"
#include "cconfig.h"
#include "cdboper.h"
#include "cmessageboxsink.h"
#include "cportmonitorbinding.h"
#include "crashreport.h"
#include "csingleinstance.h"
#include "database_param.h"
#include "programpath.h"
#include "readdbconfig.h"
#include "startuphelpers.h"
#include "tdatamodulemgr.h"
#include "tfrmmain.h"
#include "trace.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>

namespace {

// The trace and the daily log, closed last of all at process end.
AppTraceAndLog g_traceAndLog;

bool StartConfigTool() {
    const QString tool = QString::fromStdString(ProgramFolder() + "/deskset");
    if (!QFileInfo(tool).isExecutable()) return false;
    return QProcess::startDetached(tool, {});
}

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

    TFrmMain::Services services;
    services.makeDb = [] { return std::make_unique<CDBOper>(); };
    services.makeMonitor = [](CMonitorView& view) -> std::unique_ptr<IPortMonitor> {
        database_param param;
        ReadDbConfig(&param);
        return std::make_unique<CPortMonitorBinding>(view, param, AgentOptions());
    };
    services.pictureFolder = InstanceRoot() + "/picture";
    services.startConfigTool = StartConfigTool;
    int result = 0;
    {
        TFrmMain main(std::move(services));
        QObject::connect(&instance, &CSingleInstance::restoreRequested, &main, &TFrmMain::RestoreRequest);
        QObject::connect(&main, &TFrmMain::programEnds, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        main.show();
        result = app.exec();
    }
    app.removeEventFilter(&keys);
    SetMessageSink(nullptr);
    return result;
}
