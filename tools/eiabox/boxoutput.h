#pragma once

#include <cstdio>
#include <string>

// eiabox prints one line for every packet or frame a box sends ('>') or receives ('<') and for
// what happens to its link ('!'), with the local time in milliseconds:
//   12:00:01.250 BOX-1 < invite 127.0.0.1:3721
class BoxOutput {
public:
    explicit BoxOutput(std::FILE* stream) : stream_(stream) {}
    void Line(const std::string& box, char direction, const std::string& text);

private:
    std::FILE* stream_;
};
