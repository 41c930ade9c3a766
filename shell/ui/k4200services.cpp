/*
 * Builds the services the counter program gives its main window. These are factories for the
 * database object and the port monitor, the picture and report folders under the instance root,
 * the head-office connection when that setting is on, and a launcher for the configuration tool.
 */
#include "shell/ui/k4200services.h"

#include "common/programpath.h"
#include "common/settings.h"
#include "common/startuphelpers.h"
#include "link/agentsettings.h"
#include "link/cagent.h"
#include "monitor/cportmonitorbinding.h"
#include "store/cdboper.h"
#include "store/database_param.h"
#include "store/readdbconfig.h"

#include <QFileInfo>
#include <QProcess>

TFrmMain::Services K4200Services() {
    TFrmMain::Services services;
    services.makeDb = [] { return std::make_unique<CDBOper>(); };
    // The database settings are read each time a monitor is made, not once here. options.settings
    // is given the function ReadAgentSettings itself, not its result.
    services.makeMonitor = [](CMonitorView& view) -> std::unique_ptr<IPortMonitor> {
        database_param param;
        ReadDbConfig(&param);
        AgentOptions options;
        options.settings = ReadAgentSettings;
        return std::make_unique<CPortMonitorBinding>(view, param, options);
    };
    services.pictureFolder = InstanceRoot() + "/picture";
    services.shiftReportFolder = InstanceRoot() + "/report/shift";
    services.reportFolder = InstanceRoot() + "/report";
    services.maintenance = true;
    if (settings::HeadOffice()) {
        database_param office;
        // headOffice is set only when ReadDbConfig returns nonzero; otherwise it keeps its
        // default.
        if (ReadDbConfig(&office) != 0) services.headOffice = office;
    }
    services.startConfigTool = [] {
        const QString tool = QString::fromStdString(ProgramFolder() + "/deskset");
        // Returns false without starting anything when the tool is missing or cannot be executed.
        if (!QFileInfo(tool).isExecutable()) return false;
        // Started on its own, without a shell; the counter does not wait for it.
        return QProcess::startDetached(tool, {});
    };
    return services;
}
