#pragma once

#include <cstddef>
#include <string>

// What the setup windows tell the port monitor, so that the booth tiles follow the boxes and
// phones at once, and the counts they check the shop's limits against.
class ISiteMonitor {
public:
    virtual ~ISiteMonitor() = default;

    // Boxes in the monitor's table, and phones with a tile.
    virtual int BoxCount() const = 0;
    virtual std::size_t PhoneCount() const = 0;

    // connect: look for the box on the network at once.
    virtual void BoxAdded(const std::string& eiaName, bool connect) = 0;
    // Its tiles go with it.
    virtual void BoxRemoved(const std::string& eiaName, int portCount) = 0;
    virtual void PhoneAdded(const std::string& eiaName, int port, int phoneId) = 0;
    virtual void PhoneRemoved(int phoneId) = 0;
};
