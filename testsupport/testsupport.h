#pragma once

#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);

// Splits on "\r\n"; a trailing part without one is kept as the last element.
std::vector<std::string> SplitCrLf(const std::string& text);

struct RunResult {
    int exitCode = -1;  // the exit status, or -1 when killed by a signal
    int signal = 0;     // the signal that ended the process, or 0
    std::string output; // standard output and error together
};

// Copies a program into folder (so that folder becomes its program folder) and runs the copy
// with the arguments, without a shell.
RunResult RunCopied(const std::string& program, const std::string& folder, const std::vector<std::string>& args);
// Runs a program without a shell; stdinFile, when given, is its standard input.
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::string& stdinFile = std::string());

}  // namespace testsupport
