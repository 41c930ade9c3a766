#include "k4200services.h"

#include "cagent.h"
#include "cdboper.h"
#include "cportmonitorbinding.h"
#include "database_param.h"
#include "programpath.h"
#include "readdbconfig.h"
#include "startuphelpers.h"

#include <QFileInfo>
#include <QProcess>

TFrmMain::Services K4200Services() {
    TFrmMain::Services services;
    services.makeDb = [] { return std::make_unique<CDBOper>(); };
    services.makeMonitor = [](CMonitorView& view) -> std::unique_ptr<IPortMonitor> {
        database_param param;
        ReadDbConfig(&param);
        return std::make_unique<CPortMonitorBinding>(view, param, AgentOptions());
    };
    services.pictureFolder = InstanceRoot() + "/picture";
    services.shiftReportFolder = InstanceRoot() + "/report/shift";
    services.reportFolder = InstanceRoot() + "/report";
    services.maintenance = true;
    services.startConfigTool = [] {
        const QString tool = QString::fromStdString(ProgramFolder() + "/deskset");
        if (!QFileInfo(tool).isExecutable()) return false;
        // Started on its own, without a shell; the counter does not wait for it.
        return QProcess::startDetached(tool, {});
    };
    return services;
}
