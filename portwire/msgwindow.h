#pragma once

#include "portwire/windowmessage.h"

#include <optional>
#include <string>
#include <sys/types.h>

// The link's message window: a local datagram socket in the abstract namespace on which the
// viewer's messages 1125 and 1126 arrive. It takes the name "K4kPortwireMsgRecvWndClass"; a
// second link in the same network namespace gets that name with its process id and a number
// appended. Every message comes with its sender's user, so that only this user's are obeyed.
class MsgWindow {
public:
    MsgWindow() = default;
    ~MsgWindow();
    MsgWindow(const MsgWindow&) = delete;
    MsgWindow& operator=(const MsgWindow&) = delete;

    // Creates the socket unless it exists. false when it cannot be created.
    bool Create();
    int Fd() const { return fd_; }
    const std::string& Name() const { return name_; }
    struct Incoming {
        WindowMessage message;
        std::optional<uid_t> senderUid;  // none when the sender is unknown
        bool fromThisUser = false;       // sent by a process of the user running this one
    };
    // The next waiting message; none when nothing waits. Malformed datagrams are skipped.
    std::optional<Incoming> Receive();

private:
    int fd_ = -1;
    std::string name_;
};
