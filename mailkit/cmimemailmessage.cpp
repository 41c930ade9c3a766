/*
 * Builds a complete multipart mail on top of the base header: every attachment file is read first,
 * the reasons of those that fail are added to the text, and then the text, the plain-text parts
 * and the readable files are written as parts between boundary lines. Plain text is wrapped to the
 * line width and sent as 8-bit UTF-8; files go in base64 lines.
 */
#include "mailkit/cmimemailmessage.h"

#include "mailkit/base64.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

void EndLine(std::string& text) {
    // Closes the body's current line with CR LF unless it already ends that way, so each boundary
    // line starts a line of its own.
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) text += "\r\n";
}

std::string TrimmedBlanks(const std::string& text) {
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A file name as a quoted MIME parameter value.
std::string Quoted(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The file's bytes, or nothing with the reason in *why. A folder opens like a file and fails
// only on reading, so a read error counts as much as an open error.
std::optional<std::string> ReadWhole(const std::string& path, std::string* why) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *why = std::strerror(errno);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    // errno is taken before fclose, which may change it.
    const int error = errno;
    std::fclose(file);
    if (failed) {
        *why = std::strerror(error);
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

CMimeMailMessage::CMimeMailMessage(std::string mailer, int lineWidth)
    : CMailMessage(std::move(mailer), lineWidth) {}

void CMimeMailMessage::AddPart(const std::string& content, PartKind kind) {
    parts_.push_back({kind == kAttachment ? TrimmedBlanks(content) : content, kind});
}

std::string CMimeMailMessage::WrappedText(const std::string& text, int width) {
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
        // A text ending in a newline gives no extra empty line, and an empty text gives nothing.
        if (last && line.empty()) break;
        // A line longer than the width is broken at its last blank within the width; a line
        // without such a blank stays whole.
        while (static_cast<int>(line.size()) > width) {
            // The search starts at index width, so a blank right after a full-width piece still
            // counts; with width 10, "hello world again" becomes "hello", "world" and "again".
            const std::size_t blank = line.find_last_of(' ', static_cast<std::size_t>(width));
            if (blank == std::string::npos || blank == 0) break;
            // Blanks before the break are dropped from the kept piece, and those after it from the
            // rest.
            std::size_t keep = line.find_last_not_of(' ', blank);
            out += line.substr(0, keep == std::string::npos ? 0 : keep + 1) + "\r\n";
            const std::size_t next = line.find_first_not_of(' ', blank);
            line = next == std::string::npos ? std::string() : line.substr(next);
        }
        out += line + "\r\n";
    }
    return out;
}

std::string CMimeMailMessage::Base64Lines(const std::string& bytes) {
    constexpr std::size_t kPiece = 54;
    std::string out;
    // Every 54 bytes give exactly 72 base64 characters, so only the last line may be shorter; an
    // empty file gives a lone CR LF.
    for (std::size_t i = 0; i < bytes.size(); i += kPiece) {
        out += Base64(std::string_view(bytes).substr(i, kPiece)) + "\r\n";
    }
    return out + "\r\n";
}

std::string CMimeMailMessage::LeftOutLine(const std::string& path, const std::string& reason) {
    return "未附上无法读取的附件 " + path + ": " + reason;
}

std::string CMimeMailMessage::Build(std::time_t now, std::vector<std::string>* leftOut) const {
    std::string message = Header(now);
    message += "MIME-Version: 1.0\r\n";
    message += std::string("Content-Type: multipart/mixed; boundary=\"") + kBoundary + "\"\r\n";
    message += "\r\n";

    // The files first: what could not be read is named in the text, which goes before them.
    struct Ready {
        const Part* part;
        std::string bytes;
    };
    std::vector<Ready> ready;
    std::string notes;
    // Text parts keep their place among the files; a file that fails to read is left out of ready,
    // so it gets no part at all.
    for (const Part& part : parts_) {
        if (part.kind != kAttachment) {
            ready.push_back({&part, {}});
            continue;
        }
        std::string why;
        if (std::optional<std::string> bytes = ReadWhole(part.content, &why)) {
            ready.push_back({&part, std::move(*bytes)});
            continue;
        }
        const std::string line = LeftOutLine(part.content, why);
        if (leftOut != nullptr) leftOut->push_back(line);
        notes += line + "\n";
    }

    std::string text = Text();
    // The notes use bare newlines; WrappedText closes them with CR LF later.
    if (!notes.empty()) text += (text.empty() ? "" : "\n\n") + notes;

    std::string body = "This is a multi-part message in MIME format.\r\n\r\n";
    auto addText = [&body, this](const std::string& content) {
        EndLine(body);
        body += std::string("--") + kBoundary + "\r\n";
        body += "Content-Type: text/plain; charset=UTF-8\r\n";
        body += "Content-Transfer-Encoding: 8bit\r\n\r\n";
        body += WrappedText(content, LineWidth());
    };
    // With no text and no notes no leading text part is written.
    if (!text.empty()) addText(text);
    for (const Ready& r : ready) {
        if (r.part->kind == kPlainText) {
            addText(r.part->content);
            continue;
        }
        const std::string& path = r.part->content;
        const std::size_t slash = path.find_last_of('/');
        // The file name is what follows the last '/', for example "report.pdf" for
        // "/tmp/a/report.pdf".
        const std::string name = Quoted(slash == std::string::npos ? path : path.substr(slash + 1));
        EndLine(body);
        body += std::string("--") + kBoundary + "\r\n";
        body += "Content-Type: application/octet-stream; name=" + name + "\r\n";
        body += "Content-Transfer-Encoding: base64\r\n";
        body += "Content-Disposition: attachment; filename=" + name + "\r\n\r\n";
        body += Base64Lines(r.bytes);
    }
    EndLine(body);
    body += std::string("--") + kBoundary + "--\r\n";
    return message + body;
}
