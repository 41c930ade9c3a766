// Runs the store in a program folder of its own, so a test can read the memory trace it writes.
//   store_probe SOCKET DATABASE
#include "common/cqx_debug.h"
#include "common/programpath.h"
#include "store/cdatabase.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    SetMemoryTrace(1);
    auto* database = new CDatabase(ProgramFolder() + "/tickets.journal");
    MemTraceNote("new m_pdb", database);
    if (database->Connect(SocketDbParam(argv[1], "", argv[2])) != 1) {
        std::fprintf(stderr, "connect: %s\n", database->ErrorText().c_str());
        return 1;
    }
    CallTicket ticket;
    std::strcpy(ticket.end_time, "2024-05-06 10:12:30");
    std::strcpy(ticket.called, "010");
    const int stored = database->StoreTicket(ticket, "box");
    MemTraceNote("delete m_pdb", database);
    delete database;
    std::printf("stored %d\n", stored);
    return stored == 1 ? 0 : 1;
}
