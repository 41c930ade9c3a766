#pragma once

#include "fetch/module/cmodule.h"

#include <cstdint>
#include <mutex>
#include <string>

// The trace module (id 35): writes every trace text it receives to
// "<folder>/<program>Trace<DDhhmmss>.txt" with a millisecond time stamp and CR LF. This program's
// trace files not written for 7 days are deleted at start. A file that grows past 20 MiB loses
// its first 10 MiB, so the trace keeps its newest part.
class CTraceMod : public CModule {
public:
    // folder: the program folder's "trace/" by default; created if missing.
    explicit CTraceMod(const std::string& folder = std::string());
    ~CTraceMod() override;

    std::uint32_t ModuleId() const override;
    const char* Name() const { return "MODULE_TRACE"; }
    const std::string& FilePath() const { return path_; }

    static constexpr long long kTrimAbove = 20971520;  // 20 MiB
    static constexpr long long kTrimFrom = 10485760;   // the first 10 MiB go
    static constexpr long kPurgeAgeSeconds = 604800;   // 7 days

    // The trace file's descriptor, for the crash report (-1 when none is open).
    static int CrashDescriptor();
    // Writes a crash report into the open trace file; only async-signal-safe calls, for the
    // fault signal handler (SetCrashReportWriter).
    static void WriteCrashReport(const char* text, std::size_t length);

    // Writes one text as the module does for a trace message (tests call it directly).
    void WriteText(const char* text, std::size_t length);

protected:
    void DefaultMsgProc(CModuleMsg& msg) override;

private:
    void Trim();
    void Purge();

    std::mutex lock_;  // the file below
    std::string folder_;
    std::string path_;
    std::string scratch_;
    int fd_ = -1;
};
