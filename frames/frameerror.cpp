/*
 * Maps each FrameError to a fixed English text for trace lines and test messages, returning a
 * fallback text for any value that names no enumerator.
 */
#include "frames/frameerror.h"

const char* FrameErrorText(FrameError error) {
    switch (error) {
        case FrameError::None:
            return "no error";
        case FrameError::ShortHeader:
            return "frame shorter than its headers";
        case FrameError::SizeBelowHeader:
            return "ulSize leaves no room for the command header";
        case FrameError::SizeBeyondData:
            return "ulSize claims more bytes than were received";
        case FrameError::ShortBody:
            return "frame body shorter than its layout";
        case FrameError::WrongKind:
            return "frame of another command";
    }
    // Reached only by a value cast into FrameError outside its six enumerators.
    return "unknown frame error";
}
