#pragma once

#include <chrono>
#include <thread>

class CConnCntl;

// The listener thread: runs the link loop of the connection control, inside which every link
// callback, and so all frame handling, happens. Started at construction.
class TtrdListen {
public:
    // entryDelay: tests widen the window between taking the link and entering its loop.
    explicit TtrdListen(CConnCntl& connCntl, std::chrono::milliseconds entryDelay = std::chrono::milliseconds(0));
    // Waits for the loop to end (the connection control's Shutdown ends it).
    ~TtrdListen();
    TtrdListen(const TtrdListen&) = delete;
    TtrdListen& operator=(const TtrdListen&) = delete;

    void Join();

private:
    void Execute();

    CConnCntl& m_ConnCntl;
    const std::chrono::milliseconds entryDelay_;
    std::thread thread_;
};
