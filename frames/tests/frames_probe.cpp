// A small program the frame tests run in a folder of their own, to read what the receiving
// path writes to the process-wide trace: it receives one port answer that is not addressed to
// the program, at the trace threshold given on the command line.
#include "common/trace.h"
#include "frames/framecodec.h"
#include "frames/framereceive.h"

#include <cstdlib>

namespace {
AppTraceAndLog g_traceAndLog;
}  // namespace

int main(int argc, char** argv) {
    SetTraceEnabled(1);
    SetTraceLevel(argc > 1 ? std::atoi(argv[1]) : 1);
    CommFramePortCmd answer;
    answer.m_nEIA_NO = 2;
    answer.m_nPortNo = 5;
    const FrameBytes wire = EncodePortCmdFrame({1, MPE_PORTCMD, 9, MPE_PORTCMD, 0},
                                               {255, 255, CMD_PORT_LOCK_ANSWER}, answer, ByteOrder::Network);
    Decoded<ReceivedFrame> received = ReceiveFrame(wire);
    if (!received) return 3;
    return AcceptFrame(received.value.layer3) ? 4 : 0;
}
