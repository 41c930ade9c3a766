#include "boxtext.h"

#include <cerrno>
#include <iconv.h>

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// One converter per thread and direction: iconv_open is far dearer than a conversion, and a
// descriptor carries shift state, so threads must not share one.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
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
            ++in;
            --inLeft;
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
};

}  // namespace

std::string BoxTextToUtf8(std::string_view gbk) {
    if (IsAscii(gbk)) return std::string(gbk);
    thread_local Converter converter("UTF-8", "GBK");
    return converter.Convert(gbk, kReplacement);
}

std::string Utf8ToBoxText(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    thread_local Converter converter("GBK", "UTF-8");
    return converter.Convert(utf8, "?");
}

std::string_view CutUtf8(std::string_view utf8, std::size_t maxBytes, std::size_t maxChars) {
    std::size_t end = 0;
    std::size_t chars = 0;
    while (end < utf8.size() && chars < maxChars) {
        const unsigned char lead = static_cast<unsigned char>(utf8[end]);
        std::size_t width = 1;
        if (lead >= 0xF0) {
            width = 4;
        } else if (lead >= 0xE0) {
            width = 3;
        } else if (lead >= 0xC0) {
            width = 2;
        }
        // A sequence cut short counts as single bytes, so the cut never runs past the text.
        for (std::size_t i = 1; i < width; ++i) {
            if (end + i >= utf8.size() || (static_cast<unsigned char>(utf8[end + i]) & 0xC0) != 0x80) {
                width = 1;
                break;
            }
        }
        if (end + width > maxBytes) break;
        end += width;
        ++chars;
    }
    return utf8.substr(0, end);
}
