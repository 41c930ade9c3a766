/*
 * Holds the parts of a mail and writes its header from them: recipient lists are parsed into
 * address and name pairs, and the header fields are built from those, a local date stamp and
 * encoded words for any text that is not printable ASCII.
 */
#include "mailkit/cmailmessage.h"

#include "mailkit/base64.h"

#include <cstdio>

namespace {

std::string Trimmed(const std::string& text) {
    const char* blanks = " \t";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Only printable ASCII passes; a tab, any control byte or any 8-bit byte makes HeaderWord encode
// the text.
bool PlainAscii(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

}  // namespace

CMailMessage::CMailMessage(std::string mailer, int lineWidth)
    : mailer_(std::move(mailer)), lineWidth_(lineWidth) {}

void CMailMessage::AddRecipients(const std::string& list, Kind kind) {
    std::vector<Recipient>& into = kind == Kind::To ? to_ : kind == Kind::Cc ? cc_ : bcc_;
    std::size_t start = 0;
    // The bound is inclusive so the entry after the last ';' is read too; for example "a@x; Bob
    // <b@y>" gives {a@x, ""} and {b@y, Bob}.
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        const std::string entry = Trimmed(list.substr(start, end - start));
        start = end + 1;
        if (entry.empty()) continue;
        const std::size_t open = entry.find('<');
        if (open == std::string::npos) {
            into.push_back({entry, std::string()});
            continue;
        }
        const std::size_t close = entry.find('>', open);
        if (close == std::string::npos) return;
        // The address is what lies between '<' and the first '>' after it, the name what comes
        // before '<', both trimmed; text after '>' is ignored.
        into.push_back({Trimmed(entry.substr(open + 1, close - open - 1)), Trimmed(entry.substr(0, open))});
    }
}

const std::vector<CMailMessage::Recipient>& CMailMessage::Recipients(Kind kind) const {
    return kind == Kind::To ? to_ : kind == Kind::Cc ? cc_ : bcc_;
}

std::string CMailMessage::AddressList(Kind kind) const {
    std::string text;
    for (const Recipient& r : Recipients(kind)) {
        if (!text.empty()) text += ",";
        if (!r.name.empty()) text += HeaderWord(r.name) + " ";
        text += "<" + r.address + ">";
    }
    return text;
}

std::string CMailMessage::Header(std::time_t now) const {
    std::string header = "From: " + from_ + "\r\n";
    header += "To: " + AddressList(Kind::To) + "\r\n";
    // A Cc field must hold at least one address, so it is left out when there is none.
    if (!cc_.empty()) header += "Cc: " + AddressList(Kind::Cc) + "\r\n";
    header += "Date: " + DateText(now) + "\r\n";
    header += "Subject: " + HeaderWord(subject_) + "\r\n";
    header += "X-Mailer: " + mailer_ + "\r\n";
    return header;
}

std::string CMailMessage::DateText(std::time_t now) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&now, &local);
    // The names are written by hand: the locale's names and %Z's zone names are not what the
    // standard wants.
    const long offset = local.tm_gmtoff / 60;
    const long zone = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday % 7],
                  local.tm_mday, kMonths[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour,
                  local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', zone / 60, zone % 60);
    return text;
}

std::string CMailMessage::HeaderWord(const std::string& text) {
    if (PlainAscii(text)) return text;
    // Encoded words stay under the 75-character limit: 45 bytes give 60 characters of base64.
    // Pieces are cut between UTF-8 sequences only.
    std::string words;
    std::size_t start = 0;
    while (start < text.size()) {
        // When the byte at the cut is a UTF-8 continuation byte the cut moves back, never below
        // one byte per piece; 23 two-byte characters (46 bytes) give a 44-byte piece, then a
        // 2-byte one.
        std::size_t end = std::min(text.size(), start + 45);
        while (end < text.size() && end > start + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        if (!words.empty()) words += " ";
        // Each word is 10 characters of prefix, up to 60 of base64 and 2 of suffix, at most 72 in
        // all; words are separated by a blank.
        words += "=?UTF-8?B?" + Base64(text.substr(start, end - start)) + "?=";
        start = end;
    }
    return words;
}
