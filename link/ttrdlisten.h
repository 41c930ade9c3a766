#pragma once

#include <chrono>
#include <thread>

class CConnCntl;

// The listener thread: runs the link loop of the connection control, inside which every link
// callback, and so all frame handling, happens. Started at construction.
class TtrdListen {
public:
    // startDelay: tests widen the window between the thread's start and the loop with it.
    explicit TtrdListen(CConnCntl& connCntl, std::chrono::milliseconds startDelay = std::chrono::milliseconds(0));
    // Waits for the loop to end (the connection control's Shutdown ends it).
    ~TtrdListen();
    TtrdListen(const TtrdListen&) = delete;
    TtrdListen& operator=(const TtrdListen&) = delete;

    void Join();

private:
    void Execute();

    CConnCntl& m_ConnCntl;
    const std::chrono::milliseconds startDelay_;
    std::thread thread_;
};
