// errorreport_probe RECIPIENT: sends one error report from the folder this program sits in (its
// log and trace folders, libmailkit.so beside it), with the program's own daily log, and prints
// "result=<n>".
#include "common/programpath.h"
#include "common/trace.h"
#include "maint/cerrorreport.h"

#include <QCoreApplication>

#include <climits>
#include <cstdio>

namespace {
AppTraceAndLog traceAndLog;
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    QCoreApplication app(argc, argv);
    CErrorReport report(ProgramFolder());
    if (!report.Send(argv[1])) return 1;
    report.Wait(ULONG_MAX);
    std::printf("result=%d\n", report.LastResult());
    return 0;
}
