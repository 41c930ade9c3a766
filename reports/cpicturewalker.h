#pragma once

#include <QDataStream>

#include <cstdint>
#include <span>

// Walks the records of one saved page (a picture stream as QPicture records it) before anything
// plays it. QPicture's player trusts every count in the stream: a polygon that claims four
// billion points makes it reserve memory for all of them, however few bytes follow. The walker
// refuses any page whose records do not fit the bytes that are there, so a page it accepts is
// played exactly as it was walked.
//
// The page (numbers big-endian, as QDataStream writes them):
//   offset  width  field
//   0       4      "QPIC"
//   4       2      checksum of the bytes from offset 6 (QPicture checks it when it loads)
//   6       2      stream version (kStreamVersion)
//   8       2      minor version
//   10      1      30, the begin record
//   11      1      its length byte, which the player ignores
//   12      16     bounding rectangle, four qint32
//   28      4      record count n, the end record included
//   32      ...    n records, each: 1 byte command, 1 byte length L (255: a 4-byte length
//                  follows), L bytes of parameters in QDataStream form
//   the last record is the end record (31, no parameters) and the page ends with it
//
// Only the records QPicture's recorder writes are known; each record's parameters must fill its
// length exactly, since the player reads them field by field and not by the length.
class CPictureWalker {
public:
    // The stream version of the pictures this Qt records, the only one whose layouts are known.
    static constexpr std::uint16_t kStreamVersion = QDataStream::Qt_6_0;

    enum class Fault {
        None,
        NotAPicture,      // no picture header, or one of another stream version
        RecordPastEnd,    // a record runs past the end of the page
        UnknownRecord,    // a command the recorder never writes
        CountPastRecord,  // a count (points, elements, characters, stops, image data) the record cannot hold
        BadParameters,    // parameters that do not fill their record exactly or hold an impossible value
        BadImage,         // an image that does not decode from exactly its own bytes
        RecordCount,      // the records do not end with the end record where the count says
    };

    static Fault Check(std::span<const std::uint8_t> page);
};
