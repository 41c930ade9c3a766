#pragma once

// Tells when a local IPv4 address is added or removed, through an rtnetlink subscription.
class CAddressWatch {
public:
    CAddressWatch();
    ~CAddressWatch();
    CAddressWatch(const CAddressWatch&) = delete;
    CAddressWatch& operator=(const CAddressWatch&) = delete;

    // The descriptor to wait on; -1 when the subscription failed (errno in Error()).
    int Descriptor() const { return fd_; }
    int Error() const { return error_; }
    // Reads what has arrived; true when an address changed.
    bool Changed();

private:
    int fd_ = -1;
    int error_ = 0;
};
