#pragma once

#include "reports/trptcharge.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The receipt as the ESC/POS commands a receipt printer's raw port takes. A receipt job is laid
// out as follows (hexadecimal bytes):
//
//   1B 40            ESC @      initialise: the printer's own defaults, left-aligned, bold off
//   1C 26            FS &       Chinese character mode: two-byte texts are GB18030
//   for each line:
//     [1B 61 01]     ESC a 1    centre (the title), reset by 1B 61 00 after its line feed
//     [1B 45 01]     ESC E 1    bold on, reset by 1B 45 00 after the line feed
//     text           GB18030    left text, blanks, right text to the roll's last column
//     0A             LF         print the line and feed
//   a rule is '-' repeated over every column, then 0A
//   1B 64 04         ESC d 4    feed four lines, so the last line clears the cutter
//   1D 56 01         GS V 1     cut, leaving a point uncut
//
// Afterwards the client asks for the printer's status, 10 04 01 (DLE EOT 1), which a printer
// answers with one byte at once, whatever it is printing: bits 1 and 4 are always set, bit 3
// set means it is offline.
class CEscPosEncoder {
public:
    static constexpr char kStatusRequest[] = {0x10, 0x04, 0x01};
    // Whether a status answer is one, and whether it says the printer can print.
    static bool IsStatus(unsigned char answer) { return (answer & 0x93) == 0x12; }
    static bool IsOnline(unsigned char answer) { return (answer & 0x08) == 0; }

    // The receipt's lines on a roll of columns columns; a text longer than a line goes on to
    // further lines, a right text that does not fit beside the left one to a line of its own.
    static QByteArray Encode(const std::vector<ReceiptLine>& lines, int columns);
    // How many columns the printer gives the text: two for a character beyond ASCII.
    static int Columns(const QString& text);
};
