#pragma once

#include <thread>

class CConnCntl;

// The listener thread: runs the link loop of the connection control, inside which every link
// callback, and so all frame handling, happens. Started at construction.
class TtrdListen {
public:
    explicit TtrdListen(CConnCntl& connCntl);
    // Waits for the loop to end (the connection control's Shutdown ends it).
    ~TtrdListen();
    TtrdListen(const TtrdListen&) = delete;
    TtrdListen& operator=(const TtrdListen&) = delete;

    void Join();

private:
    void Execute();

    CConnCntl& m_ConnCntl;
    std::thread thread_;
};
