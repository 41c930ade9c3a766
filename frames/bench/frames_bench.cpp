// Cost of turning a received bill into a call ticket: the private copy and its checks, the
// conversion to host order, the decode and the ticket with its two time conversions. The
// process trace is left as a program starts it (off), so the trace marks cost only their check.
#include "frames/billticket.h"
#include "frames/framecodec.h"
#include "frames/frameconvert.h"
#include "frames/framereceive.h"
#include "frames/tracesink.h"

#include <benchmark/benchmark.h>

namespace {

FrameBytes BillOnTheWire() {
    CommFrameBill bill;
    bill.ulCsn = 900;
    bill.ulBillCsn = 1234;
    bill.usEIA_no = 3;
    bill.usPortNo = 7;
    bill.usValidFlag = BILL_FLAG_END;
    SetFieldText(bill.szCaller, "8001");
    SetFieldText(bill.szCalled, "01066778899");
    SetFieldText(bill.stStartTime, "20240301120000");
    SetFieldText(bill.stEndTime, "20240301120205");
    bill.ulTimeSpan = 125;
    bill.ulTotalCount = 3;
    bill.ulTotalFee = 150;
    return EncodeBillFrame({0x0A000001, MPE_BILL, HOST_PROCESSOR_ID, MPE_HOST, 0}, {255, 255, CMD_BILL}, bill,
                           ByteOrder::Network);
}

void BM_BillFrameToTicket(benchmark::State& state) {
    const FrameBytes wire = BillOnTheWire();
    TraceSink& trace = AppTraceSink();
    for (auto _ : state) {
        Decoded<FrameBytes> copy = CopyReceivedFrame(wire);
        ConvertToHostBYTEs(copy.value, trace);
        Decoded<CommFrameBill> bill = DecodeBill(copy.value, ByteOrder::Host);
        CallTicket ticket = BillToTicket(bill.value, 100, trace);
        benchmark::DoNotOptimize(ticket);
    }
}
BENCHMARK(BM_BillFrameToTicket);

// The same through ReceiveFrame, which adds the (disabled) dump and the header decode.
void BM_ReceiveBillToTicket(benchmark::State& state) {
    const FrameBytes wire = BillOnTheWire();
    for (auto _ : state) {
        Decoded<ReceivedFrame> received = ReceiveFrame(wire);
        CallTicket ticket = BillToTicket(DecodeBill(received.value.bytes, ByteOrder::Host).value);
        benchmark::DoNotOptimize(ticket);
    }
}
BENCHMARK(BM_ReceiveBillToTicket);

}  // namespace

BENCHMARK_MAIN();
