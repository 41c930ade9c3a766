/*
 * Lays out the charge receipt two ways. Build places a form's head band of captions and values at
 * fixed band coordinates, a rule and four column headings, and hands the ticket rows and the
 * paging to reportlayout's AddRows. Lines reduces the same values to an ordered list of left/right
 * text lines and rules; BuildRoll sets that list down a roll of the width ReceiptRoll gives,
 * wrapping long texts with Pieces. Its single page's height grows line by line and ends a few
 * pixels below the last line, so more tickets only make the receipt longer.
 */
#include "reports/trptcharge.h"

#include "reports/reportlayout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QStringList>

#include <cmath>
#include <string_view>
#include <utility>

using namespace reportlayout;

ReportDocument TRptCharge::Build(const Values& v) {
    ReportDocument document;
    ReportPage head;
    auto& items = head.items;
    // Band coordinates; the tests find this title at (192, 42), the band's position plus 38.
    items.push_back(BandLabel("QRLblTitle", "收费凭据", 154, 4, kTitlePx, true));
    // Pair holds a reference to its value in v, so the table is only valid while v lives.
    struct Pair {
        const char* caption;
        const char* captionText;
        int cx, cy;
        const char* value;
        const QString& valueText;
        int vx, vy;
    };
    const Pair pairs[] = {
        {"QRLblPhoneID", "话机编号：", 20, 72, "lblPhoneID", v.phoneId, 120, 72},
        {"QRLblPreCharge", "预存款(元)：", 20, 96, "lblPreCharge", v.preCharge, 120, 97},
        {"QRLblTotalFee", "总话费(元)：", 20, 120, "lblTotalFee", v.totalFee, 120, 121},
        {"QRLblDisctFee", "帐务优惠(元)：", 20, 143, "lblDisctFee", v.disctFee, 120, 144},
        {"QRLblCharge", "应收款(元)：", 20, 167, "lblCharge", v.charge, 120, 168},
        {"QRLblDateTime", "收费日期：", 260, 74, "QRDateTime", v.dateTime, 360, 73},
        {"QRLblCash", "现金(元)：", 260, 98, "lblCash", v.cash, 360, 99},
        {"QRLblServerFee", "手续费(元)：", 260, 120, "lblServerFee", v.serverFee, 360, 121},
        {"QRLblCurDisctFee", "现场优惠(元)：", 260, 144, "lblCurDisctFee", v.curDisctFee, 360, 145},
        {"QRLblReturnFee", "找补(元)：", 260, 165, "lblReturnFee", v.returnFee, 360, 167},
    };
    // Caption and value become two separately named items, so each can be found by name on the
    // page.
    for (const Pair& pair : pairs) {
        items.push_back(BandLabel(pair.caption, QString::fromUtf8(pair.captionText), pair.cx, pair.cy));
        items.push_back(BandLabel(pair.value, pair.valueText, pair.vx, pair.vy));
    }
    items.push_back(BandLine("QRShape1", 8, 192, 520));
    const std::vector<Heading> headings = {
        {"QRLblCallee", "被叫号码", 20, 207},
        {"QRLblStartTime", "通话开始时间", 148, 208},
        {"QRLblTimelong", "通话时长", 296, 208},
        {"QRLblTicketFee", "话费(元)", 388, 208},
    };
    // Each ticket becomes four cells in heading order; AddRows places them under the headings and
    // starts a new page, with the headings repeated, when rows run out of room.
    std::vector<std::vector<QString>> rows;
    rows.reserve(v.rows.size());
    for (const Row& row : v.rows) rows.push_back({row.called, row.startTime, row.timeLong, row.fee});
    AddRows(document, std::move(head), headings, rows);
    return document;
}

namespace {

// The roll receipt's own family; Chinese printers' fonts are plain sans faces too.
const QString kRollFamily = QStringLiteral("Noto Sans CJK SC");
// Paper left below the last line: the cutter's feed adds its own.
constexpr int kRollFootPx = 8;
// Paper left above the first line.
constexpr int kRollTopPx = 8;

// Sizes are in pixels rather than points, so the roll's 12- or 14-pixel font is the same on every
// device.
QFont RollFont(int px, bool bold) {
    QFont font;
    font.setFamilies({kRollFamily});
    font.setPixelSize(px);
    font.setBold(bold);
    return font;
}

// The text cut into pieces that each fit width, at character boundaries (a surrogate pair stays
// whole).
QStringList Pieces(const QString& text, const QFontMetricsF& metrics, double width) {
    // Greedy: characters are added while the piece still fits, and a piece is closed when the next
    // character would overflow it. A single character wider than width still forms a piece of its
    // own.
    QStringList pieces;
    QString piece;
    for (qsizetype n = 0; n < text.size(); ++n) {
        // A high surrogate at the very end, with nothing after it, is taken alone.
        QString next = text.mid(n, text.at(n).isHighSurrogate() && n + 1 < text.size() ? 2 : 1);
        if (next.size() == 2) ++n;
        if (!piece.isEmpty() && metrics.horizontalAdvance(piece + next) > width) {
            pieces << piece;
            piece.clear();
        }
        piece += next;
    }
    // Empty text still yields one empty piece, so callers can always take front() and back().
    if (!piece.isEmpty() || pieces.isEmpty()) pieces << piece;
    return pieces;
}

ReportItem RollText(const QString& text, const QRect& rect, const QFont& font, Qt::Alignment align,
                    const QString& name) {
    ReportItem item;
    item.rect = rect;
    item.text = text;
    item.fontPx = font.pixelSize();
    item.bold = font.bold();
    item.family = kRollFamily;
    item.align = align;
    item.name = name;
    return item;
}

}  // namespace

// Folder names match ignoring case; any other folder, such as A4, has no roll.
std::optional<ReceiptRoll> ReceiptRoll::ForFolder(const QString& folder) {
    // 58 mm printers print 384 dots and 80 mm ones 576 dots at 8 dots to the millimetre: 32 and
    // 48 columns of their 12-dot font.
    if (folder.compare("R58", Qt::CaseInsensitive) == 0) return ReceiptRoll{58, 48, 32, 12};
    if (folder.compare("R80", Qt::CaseInsensitive) == 0) return ReceiptRoll{80, 72, 48, 14};
    return std::nullopt;
}

// Millimetres to 96-dpi pixels, rounded half up: 58 mm gives 219.2, so 219; 48 mm gives 181.4, so
// 181.
int ReceiptRoll::Px(double mm) {
    return static_cast<int>(mm * 96.0 / 25.4 + 0.5);
}

std::vector<ReceiptLine> TRptCharge::Lines(const Values& v) {
    std::vector<ReceiptLine> lines;
    lines.push_back({"收费凭据", {}, true, true, false});
    lines.push_back({"收费日期：", v.dateTime});
    lines.push_back({"话机编号：", v.phoneId});
    lines.push_back({{}, {}, false, false, true});
    const std::pair<const char*, const QString*> figures[] = {
        {"预存款(元)：", &v.preCharge}, {"总话费(元)：", &v.totalFee},      {"帐务优惠(元)：", &v.disctFee},
        {"手续费(元)：", &v.serverFee}, {"现场优惠(元)：", &v.curDisctFee}, {"应收款(元)：", &v.charge},
        {"现金(元)：", &v.cash},        {"找补(元)：", &v.returnFee},
    };
    for (const auto& [caption, value] : figures) {
        // Compared as string_view, so the caption's text is compared and not its pointer.
        lines.push_back({QString::fromUtf8(caption), *value, caption == std::string_view("应收款(元)：")});
    }
    lines.push_back({{}, {}, false, false, true});
    // The list's heading takes two lines to match each ticket's two: number with fee, then start
    // time with duration.
    lines.push_back({"被叫号码", "话费(元)"});
    lines.push_back({"通话开始时间", "通话时长"});
    lines.push_back({{}, {}, false, false, true});
    for (const Row& row : v.rows) {
        lines.push_back({row.called, row.fee});
        lines.push_back({row.startTime, row.timeLong});
    }
    lines.push_back({{}, {}, false, false, true});
    return lines;
}

ReportDocument TRptCharge::BuildRoll(const Values& values, const ReceiptRoll& roll) {
    ReportDocument document;
    ReportPage page;
    const int paperPx = ReceiptRoll::Px(roll.paperMm);
    const int printPx = ReceiptRoll::Px(roll.printMm);
    // Centres the printed width on the paper: for R58, (219 - 181) / 2 = 19.
    const int left = (paperPx - printPx) / 2;
    int y = kRollTopPx;
    int n = 0;
    for (const ReceiptLine& line : Lines(values)) {
        ++n;
        const QString name = QString("line%1").arg(n);
        // Centred lines are 1.5 times the roll's font, in integers: 12 gives 18, 14 gives 21.
        const int px = line.centred ? roll.fontPx * 3 / 2 : roll.fontPx;
        const QFont font = RollFont(px, line.bold);
        const QFontMetricsF metrics(font);
        // A line's height is the font's height rounded up plus 4 pixels between lines.
        const int step = static_cast<int>(std::ceil(metrics.height())) + 4;
        if (line.rule) {
            ReportItem rule;
            rule.kind = ReportItem::Kind::kLine;
            // A rule is one pixel high across the printed width, halfway down its own line.
            rule.rect = QRect(left, y + step / 2, printPx, 1);
            rule.name = name;
            page.items.push_back(rule);
            y += step;
            continue;
        }
        // The right text shares the line when both fit with a gap of one character between them.
        const double gap = metrics.horizontalAdvance(' ');
        const QStringList leftPieces = Pieces(line.left, metrics, printPx);
        const QStringList rightPieces = Pieces(line.right, metrics, printPx);
        const Qt::Alignment leftAlign = line.centred ? Qt::AlignHCenter : Qt::AlignLeft;
        // Each left piece takes its own line; y advances between pieces but not after the last, so
        // the right text can still share that last line.
        for (qsizetype p = 0; !line.left.isEmpty() && p < leftPieces.size(); ++p) {
            page.items.push_back(RollText(leftPieces[p], QRect(left, y, printPx, step), font, leftAlign,
                                          name + (p ? QString(".%1").arg(p + 1) : QString())));
            if (p + 1 < leftPieces.size()) y += step;
        }
        if (!line.right.isEmpty()) {
            // Sharing needs a right text of one piece that fits beside the last left piece with a
            // space between, within printPx.
            const bool shares =
                rightPieces.size() == 1 && metrics.horizontalAdvance(leftPieces.back()) + gap +
                                                   metrics.horizontalAdvance(rightPieces.front()) <=
                                               printPx;
            // Otherwise the right text starts on a new line; with no left text it starts on the
            // current one.
            if (!shares && !line.left.isEmpty()) y += step;
            for (qsizetype p = 0; p < rightPieces.size(); ++p) {
                if (p > 0) y += step;
                page.items.push_back(RollText(rightPieces[p], QRect(left, y, printPx, step), font,
                                              Qt::AlignRight, name + QString(".r%1").arg(p + 1)));
            }
        }
        // Moves past the last line this entry used.
        y += step;
    }
    // The height is what the lines used plus the foot; nothing pads it to a sheet.
    document.pageSize = QSize(paperPx, y + kRollFootPx);
    document.pages.push_back(std::move(page));
    return document;
}
