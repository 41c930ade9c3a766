#include "reports/cescposencoder.h"
#include "reports/crawprinter.h"
#include "reports/tests/testreceiptprinter.h"
#include "reports/trptcharge.h"

#include <gtest/gtest.h>

namespace {

using testprinter::Printer;

// The bytes of a small receipt on a 32-column roll, written out from the command layout.
TEST(EscPos, EncodesInitGb18030TextBoldAndCut) {
    const std::vector<ReceiptLine> lines = {
        {"收费凭据", {}, true, true, false},
        {"现金(元)：", "10.00"},
        {{}, {}, false, false, true},
        {"0123456789012345678901234567890123", {}},
    };
    QByteArray expected;
    expected += QByteArray("\x1B\x40", 2);                // ESC @ initialise
    expected += QByteArray("\x1C\x26", 2);                // FS & Chinese character mode
    expected += QByteArray("\x1B\x61\x01", 3);            // ESC a 1 centre
    expected += QByteArray("\x1B\x45\x01", 3);            // ESC E 1 bold on
    expected += QByteArray::fromHex("cad5b7d1c6bebedd");  // 收费凭据 in GB18030
    expected += '\n';                                     // LF
    expected += QByteArray("\x1B\x45\x00", 3);            // ESC E 0 bold off
    expected += QByteArray("\x1B\x61\x00", 3);            // ESC a 0 left
    // 现金(元)： is three Chinese characters and a full-width colon (two columns each) and two
    // brackets (one each): 10 columns; 10.00 takes 5, so 17 blanks stand between them.
    expected += QByteArray::fromHex("cfd6bdf028d4aa29a3ba") + QByteArray(17, ' ') + "10.00\n";
    expected += QByteArray(32, '-') + '\n';                // the rule over every column
    expected += "01234567890123456789012345678901\n23\n";  // a text longer than a line goes on
    expected += QByteArray("\x1B\x64\x04", 3);             // ESC d 4 feed to the cutter
    expected += QByteArray("\x1D\x56\x01", 3);             // GS V 1 cut
    EXPECT_EQ(CEscPosEncoder::Encode(lines, 32).toHex(' '), expected.toHex(' '));
}

// A right text that does not fit beside its left one stands on its own line, at the right edge.
TEST(EscPos, PutsATooLongRightTextOnItsOwnLine) {
    const QByteArray job = CEscPosEncoder::Encode({{"被叫号码被叫号码", "123456789012345678"}}, 32);
    const testprinter::Printed printed = testprinter::Decode(job);
    ASSERT_EQ(printed.lines.size(), 2u);
    EXPECT_EQ(printed.lines[0].text, "被叫号码被叫号码");
    EXPECT_EQ(printed.lines[1].text, QString(14, ' ') + "123456789012345678");
}

// The outcome a printer gives, in full: the job printed, or what went wrong, each within the
// time given (the silent printer's ends by that time, not by anything it says).
TEST(RawPrinter, TellsHowEachPrinterTookTheJob) {
    struct Case {
        Printer::Kind kind;
        CRawPrinter::Outcome outcome;
        const char* words;
    } const cases[] = {
        {Printer::Kind::kPrinter, CRawPrinter::Outcome::kPrinted, ""},
        {Printer::Kind::kOffline, CRawPrinter::Outcome::kOffline, "脱机"},
        {Printer::Kind::kClosing, CRawPrinter::Outcome::kClosed, "断开了连接"},
        {Printer::Kind::kSilent, CRawPrinter::Outcome::kNoAnswer, "没有应答"},
        {Printer::Kind::kNobody, CRawPrinter::Outcome::kRefused, "失败"},
    };
    TRptCharge::Values values{"7",
                              "0.00",
                              "2.00",
                              "0.20",
                              "2.30",
                              "2026-01-02 10:00:00",
                              "5.00",
                              "0.50",
                              "0.00",
                              "2.70",
                              {{"010", "2026-01-02 10:00:00", "0:01:01", "1.2"}}};
    const QByteArray job = CEscPosEncoder::Encode(TRptCharge::Lines(values), 32);
    for (const Case& c : cases) {
        Printer printer(c.kind);
        ASSERT_TRUE(printer.Ok());
        const auto address = CRawPrinter::Parse(printer.Address());
        ASSERT_TRUE(address);
        const CRawPrinter::Result result = CRawPrinter::Send(*address, job, 1000);
        EXPECT_EQ(result.outcome, c.outcome)
            << static_cast<int>(c.kind) << " " << result.detail.toStdString();
        const QString message = CRawPrinter::Message(*address, result);
        if (c.outcome == CRawPrinter::Outcome::kPrinted) {
            EXPECT_TRUE(message.isEmpty());
            ASSERT_EQ(printer.Jobs().size(), 1u);
            const testprinter::Printed printed = testprinter::Decode(printer.Jobs()[0]);
            EXPECT_TRUE(printed.error.isEmpty()) << printed.error.toStdString();
            EXPECT_TRUE(printed.initialised && printed.chineseMode && printed.cut && printed.statusAsked);
            ASSERT_FALSE(printed.lines.empty());
            EXPECT_EQ(printed.lines[0].text, "收费凭据");
            EXPECT_TRUE(printed.lines[0].bold && printed.lines[0].centred);
            for (const auto& line : printed.lines) EXPECT_LE(CEscPosEncoder::Columns(line.text), 32);
        } else {
            EXPECT_TRUE(message.contains(c.words)) << message.toStdString();
            EXPECT_TRUE(message.contains(printer.Address())) << message.toStdString();
        }
    }
}

TEST(RawPrinter, ReadsThePrinterChoice) {
    struct Case {
        const char* text;
        bool valid;
        const char* host;
        quint16 port;
    } const cases[] = {
        {"192.168.1.50:9100", true, "192.168.1.50", 9100},
        {"printer.local", true, "printer.local", 9100},
        {" 10.0.0.2:4000 ", true, "10.0.0.2", 4000},
        {"", false, "", 0},
        {"10.0.0.2:0", false, "", 0},
        {"10.0.0.2:70000", false, "", 0},
        {":9100", false, "", 0},
        {"10.0.0.2:abc", false, "", 0},
    };
    for (const Case& c : cases) {
        const auto address = CRawPrinter::Parse(c.text);
        ASSERT_EQ(address.has_value(), c.valid) << c.text;
        if (!address) continue;
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
    }
}

}  // namespace
