#pragma once

#include "frames/commframe.h"
#include "frames/tracesink.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace framestest {

// Joins hand-written pieces of a frame.
inline FrameBytes Cat(std::initializer_list<FrameBytes> parts) {
    FrameBytes all;
    for (const FrameBytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A text field: the characters, then zero bytes up to its width.
inline FrameBytes Text(std::string_view text, std::size_t width) {
    FrameBytes field(width, 0);
    for (std::size_t i = 0; i < text.size() && i < width; ++i) field[i] = static_cast<std::uint8_t>(text[i]);
    return field;
}

inline FrameBytes Repeat(std::uint8_t value, std::size_t count) {
    return FrameBytes(count, value);
}

// Keeps every line, levelled lines as "level_NN| text" and plain lines as they stand.
class RecordingSink final : public TraceSink {
public:
    explicit RecordingSink(int threshold = 0) : threshold_(threshold) {}
    bool Wants(int level) const override { return level >= threshold_; }
    void Levelled(int level, const char* message) override {
        char prefix[16];
        snprintf(prefix, sizeof(prefix), "level_%02d| ", level);
        lines.push_back(prefix + std::string(message));
    }
    void Always(const char* message) override { lines.push_back(message); }

    // A sink that wants nothing, for steps whose trace a test does not look at.
    static RecordingSink& Quiet() {
        static thread_local RecordingSink quiet(99);
        return quiet;
    }

    std::vector<std::string> lines;

private:
    int threshold_;
};

}  // namespace framestest
