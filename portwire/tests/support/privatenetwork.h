#pragma once

#include <string>

// Moves the calling process into a new user and network namespace of its own, with only a
// loopback interface, and brings that interface up. Must run before any thread is started.
// Root needs no user namespace and gets none, so that a test can still act as another local user.
// Afterwards the fixed ports of the link are private to this process and its children, and
// nothing it sends can leave the machine. False with a reason when the namespace cannot be made.
bool EnterPrivateNetwork(std::string& error);
