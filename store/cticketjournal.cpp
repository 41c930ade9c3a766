/*
 * Keeps a durable, line-based journal of call tickets, so that a ticket survives until the
 * database has taken it. Append writes tab-separated, escaped lines, each ending in a checksum,
 * and syncs them to disk while holding an exclusive flock. Replay takes the same lock and passes
 * each decoded line to a store function. It then rewrites the file with only the lines still
 * waiting, using a temporary file that is renamed over the journal. Undecodable lines and tickets
 * the store refuses go to a separate ".rejected" file, so they never block the tickets after them.
 * Entries reads a snapshot without locking.
 */
#include "store/cticketjournal.h"
#include "common/backslashescape.h"
#include "platform/writeall.h"

#include "common/trace.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// T2 adds the box's own end time; T1 lines of an older journal are still read.
constexpr const char* kLineTag = "T2";
constexpr const char* kOldLineTag = "T1";
// Both counts include the leading tag: field 0 is the tag, field 1 the box name, and field 16
// (current tag only) the box end time.
constexpr std::size_t kOldFieldCount = 16;  // tag and fields, without the checksum
constexpr std::size_t kFieldCount = 17;

std::uint32_t Crc32(std::string_view data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc ^= byte;
        // Processes one bit per step without a branch: 0u - (crc & 1) is all ones when the low bit
        // is set and 0 otherwise, so the constant is XORed in only in the first case.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string EscapeField(std::string_view text) {
    // Escapes the backslash as well as tab, newline and carriage return, so a field can never hold
    // a raw separator and UnescapeField can reverse it.
    return BackslashEscape(text, "\\\t\n\r");
}

bool UnescapeField(std::string_view text, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            *out += text[i];
            continue;
        }
        // A trailing lone backslash, or any escape other than the four written by EscapeField,
        // makes the whole line invalid.
        if (++i == text.size()) return false;
        switch (text[i]) {
            case '\\':
                *out += '\\';
                break;
            case 't':
                *out += '\t';
                break;
            case 'n':
                *out += '\n';
                break;
            case 'r':
                *out += '\r';
                break;
            default:
                return false;
        }
    }
    return true;
}

template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    // Truncates to N-1 bytes and always writes the terminating NUL. For example, with N=8,
    // "0123456789" becomes "0123456".
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    memcpy(field, text.data(), n);
    field[n] = '\0';
}

bool ParseUnsigned(const std::string& text, unsigned long long max, unsigned long long* value) {
    // Accepts only plain digits: a sign, spaces or an empty text are rejected. strtoull's ERANGE
    // catches 20-digit values that do not fit, and max then narrows the range to the target
    // field's width.
    if (text.empty() || text.size() > 20) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    errno = 0;
    const unsigned long long v = strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || v > max) return false;
    *value = v;
    return true;
}

bool ParseDouble(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double v = strtod(text.c_str(), &end);
    if (errno != 0 || end == nullptr || *end != '\0') return false;
    *value = v;
    return true;
}

std::string Number(unsigned long long value) {
    return std::to_string(value);
}

std::string Exact(double value) {
    char buffer[64];
    // 17 significant digits are enough to reproduce any double exactly, so rate and total_fee
    // round-trip through the journal unchanged.
    snprintf(buffer, sizeof(buffer), "%.17g", value);
    return buffer;
}

std::string FolderOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    // "tickets.log" gives ".", and "/tickets.log" gives "/", so a folder to open always exists.
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A file that was just created, renamed or removed only stays so after a crash once its folder
// is on disk too.
void SyncFolder(const std::string& path) {
    const int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}


bool ReadAll(int fd, std::string* content) {
    content->clear();
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        // Reads with pread from an explicit offset, so the file position of the descriptor is left
        // untouched.
        const ssize_t n = pread(fd, buffer, sizeof(buffer), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        content->append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
}

std::string LocalTimeText() {
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char buffer[32];
    strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

}  // namespace

CTicketJournal::CTicketJournal(std::string path) : path_(std::move(path)) {}

std::string CTicketJournal::RejectedPath() const {
    // The dot only counts when it comes after the last slash. "/var/j/tickets.log" gives
    // "/var/j/tickets.rejected", while "/var/j.d/tickets" gives "/var/j.d/tickets.rejected".
    const std::string::size_type dot = path_.rfind('.');
    const std::string::size_type slash = path_.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        return path_.substr(0, dot) + ".rejected";
    }
    return path_ + ".rejected";
}

std::string CTicketJournal::EncodeLine(const CallTicket& t, const std::string& boxName) {
    std::string body = kLineTag;
    const std::string fields[] = {
        EscapeField(boxName),    Number(t.csn),         Number(t.eia_no),          Number(t.port_no),
        Number(t.valid_flag),    EscapeField(t.caller), EscapeField(t.called),     EscapeField(t.start_time),
        EscapeField(t.end_time), Number(t.time_span),   EscapeField(t.stime_span), EscapeField(t.call_type),
        Exact(t.rate),           Number(t.counter),     Exact(t.total_fee),        EscapeField(t.box_end_time),
    };
    for (const std::string& field : fields) {
        body += '\t';
        body += field;
    }
    char crc[16];
    snprintf(crc, sizeof(crc), "%08x", Crc32(body));
    // The checksum covers everything before the last tab, tag included, and is written as 8
    // lowercase hex digits.
    return body + '\t' + crc + '\n';
}

bool CTicketJournal::DecodeLine(std::string_view line, CallTicket* ticket, std::string* boxName) {
    const std::string_view::size_type lastTab = line.rfind('\t');
    if (lastTab == std::string_view::npos) return false;
    const std::string_view body = line.substr(0, lastTab);
    char crc[16];
    snprintf(crc, sizeof(crc), "%08x", Crc32(body));
    // Compares against the checksum recomputed over the body, so a line cut short or altered on
    // disk is rejected before any field is parsed.
    if (line.substr(lastTab + 1) != crc) return false;

    std::vector<std::string> fields;
    std::string_view rest = body;
    for (;;) {
        const std::string_view::size_type tab = rest.find('\t');
        std::string field;
        if (!UnescapeField(rest.substr(0, tab), &field)) return false;
        fields.push_back(std::move(field));
        if (tab == std::string_view::npos) break;
        rest = rest.substr(tab + 1);
    }
    const bool current = fields.size() == kFieldCount && fields[0] == kLineTag;
    const bool old = fields.size() == kOldFieldCount && fields[0] == kOldLineTag;
    if (!current && !old) return false;

    CallTicket t;
    unsigned long long csn, eiaNo, portNo, validFlag, timeSpan, counter;
    if (!ParseUnsigned(fields[2], 0xFFFFFFFFull, &csn) || !ParseUnsigned(fields[3], 0xFFFFull, &eiaNo) ||
        !ParseUnsigned(fields[4], 0xFFull, &portNo) || !ParseUnsigned(fields[5], 0xFFull, &validFlag) ||
        !ParseUnsigned(fields[10], 0xFFFFFFFFull, &timeSpan) ||
        !ParseUnsigned(fields[14], 0xFFFFFFFFull, &counter) || !ParseDouble(fields[13], &t.rate) ||
        !ParseDouble(fields[15], &t.total_fee)) {
        return false;
    }
    t.csn = static_cast<std::uint32_t>(csn);
    t.eia_no = static_cast<std::uint16_t>(eiaNo);
    t.port_no = static_cast<std::uint8_t>(portNo);
    t.valid_flag = static_cast<std::uint8_t>(validFlag);
    t.time_span = static_cast<std::uint32_t>(timeSpan);
    t.counter = static_cast<std::uint32_t>(counter);
    // The box name is decoded into eia_name as well as returned through boxName.
    CopyText(t.eia_name, fields[1]);
    CopyText(t.caller, fields[6]);
    CopyText(t.called, fields[7]);
    CopyText(t.start_time, fields[8]);
    CopyText(t.end_time, fields[9]);
    CopyText(t.stime_span, fields[11]);
    CopyText(t.call_type, fields[12]);
    // A line with the old tag has no box end time, so box_end_time stays as it was
    // default-constructed.
    if (current) CopyText(t.box_end_time, fields[16]);
    t.frame_kind = EIA_BILL_ACCOUNT_OFF;
    *ticket = t;
    *boxName = fields[1];
    return true;
}

int CTicketJournal::OpenLocked(bool create) const {
    for (;;) {
        // Opened read-write even for a replay, because flock needs a descriptor and the same
        // descriptor is held while the file is rewritten.
        const int fd = open(path_.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
        if (fd < 0) return -1;
        while (flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int saved = errno;
                close(fd);
                errno = saved;
                return -1;
            }
        }
        // A replay may have renamed a new file over the one opened, or removed it, while this
        // waited for the lock: then the path names another file (or none) and this starts over.
        struct stat opened, named;
        // st_nlink of 0 means the opened file was removed. A different inode or device means a
        // replay has renamed a new file over the path.
        if (fstat(fd, &opened) == 0 && opened.st_nlink > 0 && stat(path_.c_str(), &named) == 0 &&
            opened.st_ino == named.st_ino && opened.st_dev == named.st_dev) {
            return fd;
        }
        close(fd);
    }
}

bool CTicketJournal::Append(const CallTicket& ticket, const std::string& boxName) {
    return Append(std::vector<Entry>{Entry{ticket, boxName}});
}

bool CTicketJournal::Append(const std::vector<Entry>& entries) {
    if (!Enabled()) return false;
    if (entries.empty()) return true;
    const int fd = OpenLocked(true);
    if (fd < 0) {
        TraceAlways("话单日志无法打开 %s: %s", path_.c_str(), strerror(errno));
        return false;
    }
    struct stat info;
    // The size before writing is remembered, so a failed write can be cut back to exactly the old
    // content.
    const off_t size = fstat(fd, &info) == 0 ? info.st_size : 0;
    std::string lines;
    for (const Entry& entry : entries) lines += EncodeLine(entry.ticket, entry.boxName);
    // A line cut short by a crash must not run into these.
    char last = '\n';
    // A crash can leave the last line without its newline. A newline is then put in front, so the
    // partial line ends on its own, fails its checksum, and goes to the rejected file at the next
    // replay. The blank line this can leave behind is skipped by Replay.
    if (size > 0 && pread(fd, &last, 1, size - 1) == 1 && last != '\n') lines.insert(lines.begin(), '\n');
    bool ok = lseek(fd, 0, SEEK_END) >= 0 && WriteAll(fd, lines) && fsync(fd) == 0;
    if (!ok) {
        TraceAlways("话单日志写入失败 %s: %s", path_.c_str(), strerror(errno));
        // Removes whatever part of the lines reached the file, so no half-written ticket stays
        // behind after a failure.
        if (ftruncate(fd, size) == 0) fsync(fd);
    }
    close(fd);
    // Only a file that was empty may have just been created, so only then must its folder entry
    // reach the disk.
    if (ok && size == 0) SyncFolder(path_);
    return ok;
}

bool CTicketJournal::Reject(const CallTicket& ticket, const std::string& boxName, const std::string& why) {
    if (!Enabled()) {
        TraceAlways("话单无法入库: %s", why.c_str());
        return false;
    }
    const std::string path = RejectedPath();
    // Opened with O_APPEND and without the journal lock, so each write goes to the end of the
    // file.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string text =
        "# " + LocalTimeText() + " " + EscapeField(why) + "\n" + EncodeLine(ticket, boxName);
    const bool ok = WriteAll(fd, text) && fsync(fd) == 0;
    close(fd);
    TraceAlways("话单无法入库,已移入 %s: %s", path.c_str(), why.c_str());
    return ok;
}

bool CTicketJournal::HasEntries() const {
    if (!Enabled()) return false;
    struct stat info;
    return stat(path_.c_str(), &info) == 0 && info.st_size > 0;
}

std::vector<CTicketJournal::Entry> CTicketJournal::Entries() const {
    std::vector<Entry> entries;
    // Reads without the lock. A line being appended at that moment has no newline yet, so the loop
    // below does not see it.
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return entries;
    std::string content;
    const bool read = ReadAll(fd, &content);
    close(fd);
    if (!read) return entries;
    std::string_view rest = content;
    for (std::string_view::size_type nl; (nl = rest.find('\n')) != std::string_view::npos;
         rest = rest.substr(nl + 1)) {
        Entry entry;
        if (DecodeLine(rest.substr(0, nl), &entry.ticket, &entry.boxName))
            entries.push_back(std::move(entry));
    }
    return entries;
}

long CTicketJournal::Replay(const StoreFunction& store) {
    if (!Enabled()) return 0;
    const int fd = OpenLocked(false);
    // A missing journal means nothing is waiting, so it returns 0. Any other open or lock failure
    // returns -1.
    if (fd < 0) return errno == ENOENT ? 0 : -1;
    std::string content;
    if (!ReadAll(fd, &content)) {
        close(fd);
        return -1;
    }

    std::string kept;
    long left = 0;
    bool stopped = false;
    std::string_view rest = content;
    for (std::string_view::size_type nl; (nl = rest.find('\n')) != std::string_view::npos;
         rest = rest.substr(nl + 1)) {
        const std::string_view line = rest.substr(0, nl);
        if (line.empty()) continue;
        // After a Stop, the later lines are kept as they stand without being decoded, so their
        // order is preserved for the next replay.
        if (stopped) {
            kept.append(line);
            kept += '\n';
            ++left;
            continue;
        }
        CallTicket ticket;
        std::string boxName;
        if (!DecodeLine(line, &ticket, &boxName)) {
            // Damaged on disk: keep the bytes where someone can see them, but never block the
            // tickets behind it.
            const int bad = open(RejectedPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            if (bad >= 0) {
                WriteAll(bad, "# " + LocalTimeText() + " damaged journal line\n" + std::string(line) + "\n");
                fsync(bad);
                close(bad);
            }
            TraceAlways("话单日志中有损坏的记录,已移入 %s", RejectedPath().c_str());
            continue;
        }
        std::string why;
        switch (store(ticket, boxName, &why)) {
            case Outcome::Stored:
                break;
            case Outcome::Rejected:
                Reject(ticket, boxName, why);
                break;
            case Outcome::Stop:
                // Stop keeps this line and every line after it. left counts them, and that count
                // is the return value.
                stopped = true;
                kept.append(line);
                kept += '\n';
                ++left;
                break;
        }
    }
    if (!rest.empty()) {
        // The last append was cut short by a crash before its ticket was acknowledged, so the
        // box sends that bill again.
        TraceAlways("话单日志末尾的不完整记录已丢弃 %s", path_.c_str());
    }

    bool ok = true;
    // When every line is still waiting and the file has no blank lines and no partial tail, kept
    // equals content and the file is not touched.
    if (kept != content) {
        if (kept.empty()) {
            // When nothing is left, the journal is removed rather than left empty, so HasEntries
            // reports false.
            ok = unlink(path_.c_str()) == 0;
        } else {
            const std::string temporary = path_ + ".tmp";
            const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ok = out >= 0 && WriteAll(out, kept) && fsync(out) == 0;
            if (out >= 0) close(out);
            // Renaming over the path replaces the journal in one step. Writers blocked in
            // OpenLocked then see a different inode and reopen the new file.
            ok = ok && rename(temporary.c_str(), path_.c_str()) == 0;
            if (!ok) unlink(temporary.c_str());
        }
        if (ok) SyncFolder(path_);
    }
    // The lock is released only now, after the rewrite, so no Append can slip in between reading
    // the journal and replacing it.
    close(fd);
    if (!ok) {
        TraceAlways("话单日志无法更新 %s: %s", path_.c_str(), strerror(errno));
        return -1;
    }
    return left;
}
