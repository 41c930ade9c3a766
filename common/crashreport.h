#pragma once

#include <cstddef>
#include <cstdint>

// The crash report: when the process dies of a fault signal, the exception chain and a raw
// dump of the stack frames go into the application trace as one plain entry, then the process
// ends with the signal it received.

// The handler's report buffer: large enough for one record and the whole 192-line dump.
inline constexpr std::size_t kCrashReportSize = 16384;

// One record of the exception chain.
struct CrashRecord {
    std::uint32_t code;     // exception code, 0xC0000094 for an integer division by zero
    std::uint32_t flags;
    std::uintptr_t address; // where it happened
};

// Exception codes the fault signals map to.
namespace crashcode {
constexpr std::uint32_t kAccessViolation = 0xC0000005;
constexpr std::uint32_t kDatatypeMisalignment = 0x80000002;
constexpr std::uint32_t kIllegalInstruction = 0xC000001D;
constexpr std::uint32_t kPrivilegedInstruction = 0xC0000096;
constexpr std::uint32_t kNoncontinuable = 0xC0000025;
constexpr std::uint32_t kArrayBoundsExceeded = 0xC000008C;
constexpr std::uint32_t kFltDenormalOperand = 0xC000008D;
constexpr std::uint32_t kFltDivideByZero = 0xC000008E;
constexpr std::uint32_t kFltInexactResult = 0xC000008F;
constexpr std::uint32_t kFltInvalidOperation = 0xC0000090;
constexpr std::uint32_t kFltOverflow = 0xC0000091;
constexpr std::uint32_t kFltStackCheck = 0xC0000092;
constexpr std::uint32_t kFltUnderflow = 0xC0000093;
constexpr std::uint32_t kIntDivideByZero = 0xC0000094;
constexpr std::uint32_t kIntOverflow = 0xC0000095;
constexpr std::uint32_t kFatalAppExit = 0x40000015;
}  // namespace crashcode

// The exception code for a signal and its si_code.
std::uint32_t CrashCodeForSignal(int signal, int siCode);

// Copies up to length bytes at address into out; returns how many could be read.
using CrashMemoryReader = std::size_t (*)(std::uintptr_t address, void* out, std::size_t length);

// Builds the report text into buffer (capacity bytes, zero-terminated): each record with its
// code, flags and address lines, then "Calls Stack:" and 192 lines of 16 bytes from the frame
// pointer, return addresses bracketed. A piece that does not fit whole is dropped. Returns the
// length of the text. Uses only async-signal-safe operations.
std::size_t FormatCrashReport(char* buffer, std::size_t capacity, const CrashRecord* records, int count,
                              std::uintptr_t framePointer, CrashMemoryReader read);

// Reads this process's memory without faulting on unmapped pages.
std::size_t ReadOwnMemory(std::uintptr_t address, void* out, std::size_t length);

// Installs the fault-signal handlers on an alternate stack and points the report at the
// application trace. Call first thing in main, after the trace exists. When several threads
// fault at once, the first writes its report and ends the process; the others wait for that.
void InstallCrashFilter();

// A program whose trace is not the application trace names where the report goes: writer is
// called from the signal handler with the report text, so it may use only async-signal-safe
// calls. Null restores the application trace.
using CrashReportWriter = void (*)(const char* text, std::size_t length);
void SetCrashReportWriter(CrashReportWriter writer);

// Gives the calling thread an alternate signal stack of its own, so that the report is written
// even when this thread overflows its stack. Call first thing in every thread the program starts
// (InstallCrashFilter does it for the main thread); the stack is released when the thread ends.
void InstallThreadCrashStack();
