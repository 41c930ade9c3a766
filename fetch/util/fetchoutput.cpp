/*
 * Implements the process's two text outputs. Log lines go straight to the CFetchLog instance.
 * Trace texts are formatted here, clipped to 10239 characters and routed as messages from and to
 * the trace module. Two atomic switches gate tracing, and a stored address goes into each log
 * record that SendLog packs into a packet.
 */
#include "fetch/util/fetchoutput.h"

#include "common/programpath.h"
#include "fetch/include/clogrecord.h"
#include "fetch/include/cpacket.h"
#include "fetch/include/protocol.h"
#include "fetch/module/cmodulemsg.h"
#include "fetch/module/cmsgrouter.h"
#include "fetch/module/moduleids.h"
#include "fetch/util/cfetchlog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace {

constexpr std::size_t kTextLimit = 10240;

std::atomic<int> g_traceOn{0};
std::atomic<int> g_minimumLevel{0};
std::atomic<std::uint32_t> g_logAddress{0};

void RouteTrace(const char* text, std::size_t length) {
    auto* msg = new CModuleMsg(CModuleMsg::kTraceText, moduleids::kTrace, moduleids::kTrace);
    // Copies exactly length bytes; no terminator goes into the message.
    msg->data.assign(text, text + length);
    CMsgRouter::Instance().Route(msg);
}

}  // namespace

bool FetchAssert(bool condition, const char* file, int line) {
    if (!condition) {
        if (CFetchLog* log = CFetchLog::Instance()) log->Write("Assert Failed At %s, Line = %d", file, line);
    }
    return condition;
}

void FetchLog(const char* format, ...) {
    CFetchLog* log = CFetchLog::Instance();
    if (log == nullptr) return;
    char text[kTextLimit];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Passing the text through "%s" stops a percent sign inside it from being read as a format.
    log->Write("%s", text);
}

void FetchTrace(const char* format, ...) {
    if (!g_traceOn) return;
    char text[kTextLimit];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the untruncated length, so it is clamped to the 10239 characters actually
    // kept.
    RouteTrace(text, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof(text) - 1));
}

void FetchLevelTrace(int level, const char* format, ...) {
    // A level below the minimum is dropped: with a minimum of 5, level 3 is silent and level 7
    // goes out as "level_07| ...".
    if (!g_traceOn || level < g_minimumLevel) return;
    char body[kTextLimit];
    va_list args;
    va_start(args, format);
    vsnprintf(body, sizeof(body), format, args);
    va_end(args);
    char text[kTextLimit];
    int n = snprintf(text, sizeof(text), "level_%02d| %s", level, body);
    if (n < 0) return;
    RouteTrace(text, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof(text) - 1));
}

void SetTraceSwitches(int on, int minimumLevel) {
    g_traceOn = on;
    g_minimumLevel = minimumLevel;
}

bool TraceOn() {
    return g_traceOn != 0;
}

int TraceMinimumLevel() {
    return g_minimumLevel;
}

void SetLogRecordAddress(std::uint32_t address) {
    g_logAddress = address;
}

void SendLog(const std::string& text, int kind, std::uint32_t sender, std::uint32_t receiver) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char time[32];
    // Local time as "YYYY-MM-DD hh:mm:ss", 19 characters.
    snprintf(time, sizeof(time), "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    CLogRecord record{time, ProgramBaseName(), text, g_logAddress, kind};
    // Each log record takes the next packet serial.
    CPacket packet(proto::kCmdLogRecord, CPacket::NextSerial());
    packet.AddRaw(proto::kTagLogRecord, record.Encode());
    auto* msg = new CModuleMsg(CModuleMsg::kLogRecord, sender, receiver);
    msg->data = packet.Bytes();
    CMsgRouter::Instance().Route(msg);
}
