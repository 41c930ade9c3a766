#include "common/crashreport.h"

#include "common/ctrace.h"
#include "common/trace.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int kDumpLines = 192;
constexpr int kLineBytes = 16;
constexpr std::size_t kWord = sizeof(std::uintptr_t);  // frame pointer chain word
constexpr std::size_t kAlternateStackSize = 64 * 1024;

// A pipe made at installation, for reading memory from the handler without faulting.
int g_probePipe[2] = {-1, -1};

// The thread writing the report, 0 while none is. The first faulting thread takes it; any other
// waits until that one has ended the process.
constinit std::atomic<pid_t> g_reporter{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);
constinit std::atomic<CrashReportWriter> g_writer{nullptr};

// One thread's alternate signal stack, released when the thread ends. Whatever stack the thread
// had before (a sanitizer's, say) is put back then.
class ThreadCrashStack {
public:
    ThreadCrashStack() {
        void* memory = mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED) return;
        stack_t ss{};
        ss.ss_sp = memory;
        ss.ss_size = kAlternateStackSize;
        if (sigaltstack(&ss, &previous_) != 0) {
            munmap(memory, kAlternateStackSize);
            return;
        }
        memory_ = memory;
    }
    ~ThreadCrashStack() {
        if (memory_ == nullptr) return;
        stack_t restore = previous_;
        if ((previous_.ss_flags & SS_DISABLE) != 0) {
            restore = stack_t{};
            restore.ss_flags = SS_DISABLE;
        }
        sigaltstack(&restore, nullptr);
        munmap(memory_, kAlternateStackSize);
    }
    ThreadCrashStack(const ThreadCrashStack&) = delete;
    ThreadCrashStack& operator=(const ThreadCrashStack&) = delete;

private:
    void* memory_ = nullptr;
    stack_t previous_{};
};

// Appends pieces to a fixed buffer; a piece that does not fit whole is dropped.
class ReportBuffer {
public:
    ReportBuffer(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {
        if (capacity_ > 0) buffer_[0] = '\0';
    }
    void Add(const char* text, std::size_t length) {
        if (capacity_ == 0 || length > capacity_ - 1 - used_) return;
        memcpy(buffer_ + used_, text, length);
        used_ += length;
        buffer_[used_] = '\0';
    }
    void Add(const char* text) { Add(text, strlen(text)); }
    std::size_t Used() const { return used_; }

private:
    char* buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
};

// Lower-case hexadecimal with at least `width` digits, no library calls.
std::size_t Hex(char* out, std::uint64_t value, int width) {
    char digits[16];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (n < width) digits[n++] = '0';
    for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    return static_cast<std::size_t>(n);
}

const char* CodeText(std::uint32_t code) {
    switch (code) {
        case crashcode::kAccessViolation: return "EXCEPTION_ACCESS_VIOLATION";
        case crashcode::kNoncontinuable: return "EXCEPTION_NONCONTINUABLE_EXCEPTION";
        case crashcode::kArrayBoundsExceeded: return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
        case crashcode::kFltDenormalOperand: return "EXCEPTION_FLT_DENORMAL_OPERAND";
        case crashcode::kFltDivideByZero: return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
        case crashcode::kFltInexactResult: return "EXCEPTION_FLT_INEXACT_RESULT";
        case crashcode::kFltInvalidOperation: return "EXCEPTION_FLT_INVALID_OPERATION";
        case crashcode::kFltOverflow: return "EXCEPTION_FLT_OVERFLOW";
        case crashcode::kFltStackCheck: return "EXCEPTION_FLT_STACK_CHECK";
        case crashcode::kFltUnderflow: return "EXCEPTION_FLT_UNDERFLOW";
        default: return nullptr;
    }
}

void AddRecord(ReportBuffer& report, const CrashRecord& record) {
    char line[96];
    std::size_t n;
    report.Add("\r\n\r\nException\r\n");
    if (const char* text = CodeText(record.code)) {
        n = 0;
        for (const char* p = "Exception    Code: "; *p; ++p) line[n++] = *p;
        for (const char* p = text; *p; ++p) line[n++] = *p;
        line[n++] = '\r';
        line[n++] = '\n';
        report.Add(line, n);
    } else {
        memcpy(line, "Exception    Code: 0x", 21);
        n = 21 + Hex(line + 21, record.code, 8);
        line[n++] = '\r';
        line[n++] = '\n';
        report.Add(line, n);
    }
    memcpy(line, "Exception   Flags: 0x", 21);
    n = 21 + Hex(line + 21, record.flags, 8);
    line[n++] = '\r';
    line[n++] = '\n';
    report.Add(line, n);
    memcpy(line, "Exception Address: 0x", 21);
    n = 21 + Hex(line + 21, record.address, 8);
    line[n++] = '\r';
    line[n++] = '\n';
    report.Add(line, n);
}

void AddStackDump(ReportBuffer& report, std::uintptr_t framePointer, CrashMemoryReader read) {
    static unsigned char stack[kDumpLines * kLineBytes];
    std::size_t readable = framePointer != 0 ? read(framePointer, stack, sizeof(stack)) : 0;
    const std::uintptr_t end = framePointer + readable;

    // The next frame whose return address is to be bracketed, walked along the chain as the
    // dump passes it: the saved frame pointer at frame, the return address right after it.
    std::uintptr_t frame = framePointer;
    auto loadWord = [&](std::uintptr_t at, std::uintptr_t* value) {
        if (at < framePointer || at + kWord > end) return false;
        memcpy(value, stack + (at - framePointer), kWord);
        return true;
    };

    report.Add("\r\nCalls Stack:\r\n");
    char line[32 + kLineBytes * 4];
    for (int row = 0; row < kDumpLines; ++row) {
        std::uintptr_t lineAddress = framePointer + static_cast<std::uintptr_t>(row) * kLineBytes;
        if (lineAddress + kLineBytes > end) break;
        std::size_t n = Hex(line, lineAddress, 8);
        memcpy(line + n, "   ", 3);
        n += 3;
        for (int i = 0; i < kLineBytes; ++i) {
            std::uintptr_t at = lineAddress + static_cast<std::uintptr_t>(i);
            char mark = ' ';
            std::uintptr_t returnAt = frame + kWord;
            std::uintptr_t after = returnAt + kWord;
            if (frame != 0 && at == returnAt) {
                mark = '(';
            } else if (frame != 0 && (at == after || (i == kLineBytes - 1 && after == lineAddress + kLineBytes))) {
                // The closing mark goes on the byte after the return address, or on the
                // return address's last byte when that one ends the line.
                mark = ')';
                std::uintptr_t next = 0;
                if (!loadWord(frame, &next) || next <= frame) {
                    frame = 0;  // the chain ends or turns back on itself
                } else {
                    frame = next;
                }
            }
            line[n++] = mark;
            n += Hex(line + n, stack[at - framePointer], 2);
        }
        line[n++] = '\r';
        line[n++] = '\n';
        report.Add(line, n);
    }
}

CrashRecord RecordFor(int signal, const siginfo_t* info, const ucontext_t* context) {
    CrashRecord record{};
    record.code = CrashCodeForSignal(signal, info != nullptr ? info->si_code : 0);
    record.flags = signal == SIGABRT ? 1u : 0u;  // an abort cannot be continued
#if defined(__x86_64__)
    record.address = context != nullptr ? static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_RIP]) : 0;
#else
    record.address = 0;
#endif
    if (signal == SIGSEGV || signal == SIGBUS) {
        // The faulting data address says more about an access violation than the instruction.
        if (record.address == 0 && info != nullptr) record.address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    }
    return record;
}

// Ends the process with the signal it received, so its parent sees the real cause.
[[noreturn]] void EndWithSignal(int signal) {
    struct sigaction dfl;
    memset(&dfl, 0, sizeof(dfl));
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signal, &dfl, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal);
    _exit(128 + signal);
}

void CrashHandler(int signal, siginfo_t* info, void* rawContext) {
    const pid_t self = gettid();
    pid_t reporter = 0;
    if (!g_reporter.compare_exchange_strong(reporter, self)) {
        // A fault inside the handler ends the process at once; any other thread waits for the
        // one reporting to end it.
        if (reporter == self) EndWithSignal(signal);
        for (;;) pause();
    }
    static char report[kCrashReportSize];
    auto* context = static_cast<ucontext_t*>(rawContext);
    CrashRecord record = RecordFor(signal, info, context);
    std::uintptr_t framePointer = 0;
#if defined(__x86_64__)
    if (context != nullptr) framePointer = static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_RBP]);
#endif
    std::size_t length = FormatCrashReport(report, sizeof(report), &record, 1, framePointer, ReadOwnMemory);
    if (CrashReportWriter writer = g_writer.load()) {
        writer(report, length);
    } else {
        CTrace::WriteCrashEntry(report, length);
    }
    EndWithSignal(signal);
}

}  // namespace

std::uint32_t CrashCodeForSignal(int signal, int siCode) {
    switch (signal) {
        case SIGSEGV: return crashcode::kAccessViolation;
        case SIGBUS: return siCode == BUS_ADRALN ? crashcode::kDatatypeMisalignment : crashcode::kAccessViolation;
        case SIGILL: return siCode == ILL_PRVOPC ? crashcode::kPrivilegedInstruction : crashcode::kIllegalInstruction;
        case SIGABRT: return crashcode::kFatalAppExit;
        case SIGFPE:
            switch (siCode) {
                case FPE_INTDIV: return crashcode::kIntDivideByZero;
                case FPE_INTOVF: return crashcode::kIntOverflow;
                case FPE_FLTDIV: return crashcode::kFltDivideByZero;
                case FPE_FLTOVF: return crashcode::kFltOverflow;
                case FPE_FLTUND: return crashcode::kFltUnderflow;
                case FPE_FLTRES: return crashcode::kFltInexactResult;
                case FPE_FLTINV: return crashcode::kFltInvalidOperation;
                case FPE_FLTSUB: return crashcode::kArrayBoundsExceeded;
                default: return crashcode::kFltInvalidOperation;
            }
        default: return crashcode::kNoncontinuable;
    }
}

std::size_t FormatCrashReport(char* buffer, std::size_t capacity, const CrashRecord* records, int count,
                              std::uintptr_t framePointer, CrashMemoryReader read) {
    ReportBuffer report(buffer, capacity);
    for (int i = 0; i < count; ++i) AddRecord(report, records[i]);
    AddStackDump(report, framePointer, read);
    return report.Used();
}

std::size_t ReadOwnMemory(std::uintptr_t address, void* out, std::size_t length) {
    // process_vm_readv stops at the first unmapped page instead of faulting.
    struct iovec local = {out, length};
    struct iovec remote = {reinterpret_cast<void*>(address), length};
    ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (n >= 0 || errno == EFAULT) return n > 0 ? static_cast<std::size_t>(n) : 0;

    // Where the call is not allowed (some container sandboxes), let the kernel copy through a
    // pipe instead: a write from an unmapped page fails with EFAULT rather than faulting.
    if (g_probePipe[0] < 0) return 0;
    std::size_t done = 0;
    auto* dest = static_cast<unsigned char*>(out);
    while (done < length) {
        std::uintptr_t at = address + done;
        std::size_t chunk = 4096 - (at & 4095);
        if (chunk > length - done) chunk = length - done;
        ssize_t w = write(g_probePipe[1], reinterpret_cast<const void*>(at), chunk);
        if (w <= 0) break;
        ssize_t r = read(g_probePipe[0], dest + done, static_cast<std::size_t>(w));
        if (r != w) break;
        done += static_cast<std::size_t>(w);
        if (static_cast<std::size_t>(w) < chunk) break;
    }
    return done;
}

void InstallCrashFilter() {
    static char alternateStack[kAlternateStackSize];
    stack_t ss;
    memset(&ss, 0, sizeof(ss));
    ss.ss_sp = alternateStack;
    ss.ss_size = sizeof(alternateStack);
    sigaltstack(&ss, nullptr);

    if (CTrace* trace = AppTrace()) trace->KeepForCrashReport();
    if (g_probePipe[0] < 0 && pipe2(g_probePipe, O_CLOEXEC) != 0) g_probePipe[0] = g_probePipe[1] = -1;

    // No SA_RESETHAND: a second thread faulting while the first reports must find the handler
    // still there, not the default action that would end the process before the report is out.
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_sigaction = CrashHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signal, &action, nullptr);
}

void SetCrashReportWriter(CrashReportWriter writer) {
    g_writer = writer;
}

void InstallThreadCrashStack() {
    thread_local ThreadCrashStack stack;
    (void)stack;
}
