#include "frames/boxtext.h"

#include <cerrno>
#include <iconv.h>

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Bytes of the UTF-8 character at the front of the text; 1 for a byte that starts none.
std::size_t Utf8Width(std::string_view text) {
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    std::size_t width = 1;
    if (lead >= 0xF8) {
        width = 1;
    } else if (lead >= 0xF0) {
        width = 4;
    } else if (lead >= 0xE0) {
        width = 3;
    } else if (lead >= 0xC0) {
        width = 2;
    }
    if (width > text.size()) return 1;
    for (std::size_t i = 1; i < width; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
    return width;
}

// One converter per thread and direction: iconv_open is far dearer than a conversion, and a
// descriptor carries shift state, so threads must not share one.
class Converter {
public:
    // fromUtf8: a character the target cannot carry is skipped whole, not byte by byte.
    Converter(const char* to, const char* from, bool fromUtf8) : cd_(iconv_open(to, from)), fromUtf8_(fromUtf8) {}
    ~Converter() {
        if (Usable()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts the text; a byte the source code page does not accept is skipped and the
    // replacement written instead.
    std::string Convert(std::string_view text, std::string_view replacement) {
        std::string out;
        if (!Usable()) {
            for (const char c : text) out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : std::string(replacement);
            return out;
        }
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(text.data());
        std::size_t inLeft = text.size();
        char buffer[256];
        while (inLeft > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof(buffer);
            const std::size_t done = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
            const int error = errno;
            out.append(buffer, sizeof(buffer) - outLeft);
            if (done != static_cast<std::size_t>(-1)) continue;
            if (error == E2BIG) continue;
            // EILSEQ: a byte that starts nothing valid; EINVAL: a character cut off at the end.
            out += replacement;
            const std::size_t skip = fromUtf8_ ? Utf8Width(std::string_view(in, inLeft)) : 1;
            in += skip;
            inLeft -= skip;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        char* outPtr = buffer;
        std::size_t outLeft = sizeof(buffer);
        iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, sizeof(buffer) - outLeft);
        return out;
    }

private:
    iconv_t cd_;
    bool fromUtf8_;
};

}  // namespace

std::string BoxTextToUtf8(std::string_view gbk) {
    if (IsAscii(gbk)) return std::string(gbk);
    thread_local Converter converter("UTF-8", "GBK", false);
    return converter.Convert(gbk, kReplacement);
}

std::string Utf8ToBoxText(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    thread_local Converter converter("GBK", "UTF-8", true);
    return converter.Convert(utf8, "?");
}

std::string_view CutUtf8(std::string_view utf8, std::size_t maxBytes, std::size_t maxChars) {
    std::size_t end = 0;
    std::size_t chars = 0;
    // A sequence cut short counts as single bytes, so the cut never runs past the text.
    while (end < utf8.size() && chars < maxChars) {
        const std::size_t width = Utf8Width(utf8.substr(end));
        if (end + width > maxBytes) break;
        end += width;
        ++chars;
    }
    return utf8.substr(0, end);
}
