// deskset: the configuration tool of K4200. Sets the database connection, the address on which
// K4200 talks to the boxes and the backup values, and restores the database from a backup file.
// It keeps the memory trace of every program of the system, but no application trace or log.
#include "common/cqx_debug.h"
#include "common/ui/cmessageboxsink.h"
#include "deskset/localaddresses.h"
#include "deskset/ui/trgconfig.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName("deskset");
    SetMemoryTrace(GetMemoryTrace());
    CMessageBoxSink messages;
    SetMessageSink(&messages);
    int result = 0;
    {
        Trgconfig window(LocalIPv4Addresses(), CDesksetSettings::Restore);
        window.show();
        result = app.exec();
    }
    SetMessageSink(nullptr);
    return result;
}
