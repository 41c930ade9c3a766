#include "tools/eiabox/gbktext.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iconv.h>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// One iconv descriptor for one conversion, closed on every way out.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts from in onward into out; false when it stops before the end of the input, with
    // errno telling why (EILSEQ: a sequence it cannot convert, EINVAL: the input ends inside one).
    bool Run(std::string_view& in, std::string& out) {
        char* source = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char buffer[256];
        bool done = false;
        while (!done) {
            char* target = buffer;
            std::size_t room = sizeof(buffer);
            const std::size_t result = iconv(cd_, &source, &left, &target, &room);
            const int code = errno;
            out.append(buffer, static_cast<std::size_t>(target - buffer));
            if (result != static_cast<std::size_t>(-1)) {
                done = true;
            } else if (code != E2BIG) {
                in = std::string_view(source, left);
                errno = code;
                return false;
            }
        }
        // Flush any shift state; neither encoding has one, but iconv asks for it.
        char* target = buffer;
        std::size_t room = sizeof(buffer);
        iconv(cd_, nullptr, nullptr, &target, &room);
        out.append(buffer, static_cast<std::size_t>(target - buffer));
        in = {};
        return true;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::optional<std::string> Utf8ToGbk(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);  // GBK keeps ASCII as it is
    Converter converter("GBK", "UTF-8");
    std::string gbk;
    if (!converter.Ok() || !converter.Run(utf8, gbk)) return std::nullopt;
    return gbk;
}

std::string GbkToUtf8(std::string_view gbk) {
    if (IsAscii(gbk)) return std::string(gbk);
    Converter converter("UTF-8", "GBK");
    std::string utf8;
    if (!converter.Ok()) {
        // Without the conversion at hand, keep the ASCII and mark the rest.
        for (const char c : gbk)
            utf8 += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : kReplacement;
        return utf8;
    }
    while (!converter.Run(gbk, utf8)) {
        // A byte that starts no GBK character, or a character cut off at the end: mark it and go on
        // with the next byte.
        utf8 += kReplacement;
        gbk.remove_prefix(1);
    }
    return utf8;
}

std::string EscapedBytes(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text += c;
        } else {
            char escape[5];
            std::snprintf(escape, sizeof(escape), "\\x%02X", byte);
            text += escape;
        }
    }
    return text;
}
