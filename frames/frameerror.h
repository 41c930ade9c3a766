#pragma once

#include <cstdint>

// Why a frame, or a part of one, could not be taken.
enum class FrameError : std::uint8_t {
    None = 0,
    ShortHeader,      // fewer bytes than the layer-3 and command headers together
    SizeBelowHeader,  // ulSize leaves no room for the command header
    SizeBeyondData,   // ulSize claims more bytes than were delivered
    ShortBody,        // the body is shorter than the layout of its kind
    WrongKind,        // the frame is not of the kind asked for
};

// A short English description, for trace lines and test messages.
const char* FrameErrorText(FrameError error);

// A decoded value or the reason there is none.
template <class T>
struct Decoded {
    FrameError error = FrameError::None;
    T value{};

    bool Ok() const { return error == FrameError::None; }
    explicit operator bool() const { return Ok(); }
};
