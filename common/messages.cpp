/*
 * Hands each message to the installed sink; without one it writes the text to the trace and
 * answers No (false or kAnswerNo). The sink pointer is atomic, so it can be installed and used on
 * different threads.
 */
#include "common/messages.h"

#include "common/trace.h"

#include <atomic>

namespace {

// constinit makes the pointer null before any dynamic initializer runs, so a message shown during
// start-up finds no sink.
constinit std::atomic<IMessageSink*> g_sink{nullptr};

}  // namespace

IMessageSink* SetMessageSink(IMessageSink* sink) {
    return g_sink.exchange(sink);
}

IMessageSink* GetMessageSink() {
    return g_sink.load();
}

void ShowInfo(const std::string& text) {
    if (IMessageSink* sink = g_sink.load()) {
        sink->Info(text);
        return;
    }
    TraceAlways("%s", text.c_str());
}

void ShowError(const std::string& text) {
    if (IMessageSink* sink = g_sink.load()) {
        sink->Error(text);
        return;
    }
    TraceAlways("%s", text.c_str());
}

bool ShowConfirm(const std::string& text) {
    if (IMessageSink* sink = g_sink.load()) return sink->Confirm(text);
    TraceAlways("%s", text.c_str());
    return false;
}

int ShowYesNoCancel(const std::string& text) {
    if (IMessageSink* sink = g_sink.load()) return sink->YesNoCancel(text);
    TraceAlways("%s", text.c_str());
    return kAnswerNo;
}
