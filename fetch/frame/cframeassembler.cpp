/*
 * Cuts received bytes into whole frames. Partial header and body bytes are kept between calls, so
 * a frame may span any number of reads.
 */
#include "fetch/frame/cframeassembler.h"

#include "fetch/include/cpacket.h"
#include "fetch/include/protocol.h"

#include <algorithm>
#include <cstring>

CFrameAssembler::Result CFrameAssembler::Feed(std::span<const std::uint8_t> bytes,
                                              std::vector<std::vector<std::uint8_t>>* frames) {
    // Once broken, every later call is refused at once.
    if (broken_) return Result::Broken;
    while (!bytes.empty()) {
        // Header bytes collect in header_ across calls until all 10 have arrived.
        if (expected_ == 0) {
            const std::size_t take = std::min(sizeof(header_) - fill_, bytes.size());
            std::memcpy(header_ + fill_, bytes.data(), take);
            fill_ += take;
            bytes = bytes.subspan(take);
            if (fill_ < sizeof(header_)) break;
            std::uint16_t command = 0;
            std::uint32_t total = 0;
            PeekHeader(header_, &command, &total);
            const std::uint32_t limit =
                command == proto::kCmdFileAnswer ? proto::kMaxFileAnswer : proto::kMaxFrame;
            // The limit depends on the command, and the check comes before any buffer is sized
            // from the length.
            if (total < proto::kHeaderSize || total > limit) {
                broken_ = true;
                badCommand_ = command;
                badLength_ = total;
                return Result::Broken;
            }
            expected_ = total;
            // The reservation is capped at 1 MiB, so a large but allowed length does not allocate
            // everything at once.
            frame_.reserve(std::min<std::size_t>(total, 1u << 20));
            frame_.assign(header_, header_ + sizeof(header_));
            fill_ = 0;
        }
        // Example: a 30-byte frame fed as 25 bytes and then 10. The first call holds 25 bytes; the
        // second takes 5 to finish the frame and starts the next header with the other 5.
        const std::size_t take = std::min(expected_ - frame_.size(), bytes.size());
        frame_.insert(frame_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        bytes = bytes.subspan(take);
        if (frame_.size() == expected_) {
            frames->push_back(std::move(frame_));
            // clear puts the moved-from vector into a known empty state for the next frame.
            frame_.clear();
            expected_ = 0;
        }
    }
    return Result::Ok;
}
