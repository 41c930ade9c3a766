#pragma once

#include <cstdio>
#include <string>

// eiabox prints one line for every packet or frame a box sends ('>') or receives ('<') and for
// what happens to its link ('!'), with the local time in milliseconds:
//   12:00:01.250 BOX-1 < invite 127.0.0.1:3721
//
// A line is stamped when it is made and buffered; Flush writes what is buffered. The box loop
// flushes before it waits, so a reader sees every line as soon as the boxes are idle, and a burst
// of frames costs one write instead of one per line.
class BoxOutput {
public:
    explicit BoxOutput(std::FILE* stream) : stream_(stream) {}
    void Line(const std::string& box, char direction, const std::string& text);
    void Flush() { std::fflush(stream_); }

private:
    std::FILE* stream_;
};
