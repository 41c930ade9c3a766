#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Cuts a TCP byte stream into whole packets. The 10-byte header gives each packet's total
// length; a length below the header's own size, above the frame limit (the file answer, command
// 223, has a larger one) breaks the stream for good, before any buffer is sized from it.
class CFrameAssembler {
public:
    enum class Result { Ok, Broken };

    // Consumes every byte; each packet completed on the way is appended to frames, in order.
    Result Feed(std::span<const std::uint8_t> bytes, std::vector<std::vector<std::uint8_t>>* frames);

    bool Broken() const { return broken_; }
    // The command and length of the header that broke the stream.
    std::uint16_t BadCommand() const { return badCommand_; }
    std::uint32_t BadLength() const { return badLength_; }
    // Bytes of a packet received so far but not yet complete.
    std::size_t Pending() const { return fill_ + frame_.size(); }

private:
    std::uint8_t header_[10] = {};
    std::size_t fill_ = 0;             // header bytes held
    std::vector<std::uint8_t> frame_;  // the packet being assembled (header included)
    std::size_t expected_ = 0;         // its total length; 0 while reading a header
    bool broken_ = false;
    std::uint16_t badCommand_ = 0;
    std::uint32_t badLength_ = 0;
};
