/*
 * Runs delivered bytes through the receiving steps: CopyReceivedFrame checks the network-order
 * headers and copies exactly one frame, ReceiveFrame converts that copy to host order, dumps it
 * and rereads its headers, and AcceptFrame checks the layer-3 destination.
 */
#include "frames/framereceive.h"

#include "frames/framecodec.h"
#include "frames/frameconvert.h"
#include "frames/framedump.h"

Decoded<FrameBytes> CopyReceivedFrame(std::span<const std::uint8_t> delivered) {
    if (delivered.size() < kFrameHeadSize) return {FrameError::ShortHeader, {}};
    const CommFrameLayer3 head = DecodeLayer3(delivered, ByteOrder::Network).value;
    const CommFrameCmd cmd = DecodeCmd(delivered).value;
    if (head.ulSize < kCmdSize) return {FrameError::SizeBelowHeader, {}};
    // This cannot underflow because the size check above guaranteed both headers; comparing ulSize
    // with this, instead of adding 20 to ulSize, keeps an ulSize of 0xFFFFFFFF from wrapping.
    const std::size_t available = delivered.size() - kLayer3Size;
    if (head.ulSize > available) return {FrameError::SizeBeyondData, {}};
    if (head.ulSize - kCmdSize < RequiredBodySize(head.srcMpe, cmd.ucCmd)) return {FrameError::ShortBody, {}};
    const auto first = delivered.begin();
    return {FrameError::None,
            FrameBytes(first, first + static_cast<std::ptrdiff_t>(kLayer3Size + head.ulSize))};
}

Decoded<ReceivedFrame> ReceiveFrame(std::span<const std::uint8_t> delivered, TraceSink& trace,
                                    int dumpLevel) {
    Decoded<FrameBytes> copy = CopyReceivedFrame(delivered);
    // A rejected frame returns before conversion, so nothing is traced or dumped for it.
    if (!copy) return {copy.error, {}};
    Decoded<ReceivedFrame> received;
    received.value.bytes = std::move(copy.value);
    // The copy holds every field the conversion touches, so it cannot fail here.
    ConvertToHostBYTEs(received.value.bytes, trace);
    DumpFrame(received.value.bytes, trace, dumpLevel);
    // The headers are reread from the converted copy in host order, after the dump.
    received.value.layer3 = DecodeLayer3(received.value.bytes, ByteOrder::Host).value;
    received.value.cmd = DecodeCmd(received.value.bytes).value;
    return received;
}

bool AcceptFrame(const CommFrameLayer3& layer3, TraceSink& trace) {
    if (layer3.dstProcessorId == HOST_PROCESSOR_ID && layer3.dstMpe == MPE_HOST) return true;
    trace.Plain("帧记录不是提交给K4200系统，已删除");
    return false;
}
