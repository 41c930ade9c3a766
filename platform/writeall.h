#pragma once

#include <cstddef>
#include <string_view>

// Writes every byte to a file descriptor, going on after partial writes and interrupted calls.
// True when all was written. Uses only write(2), so a signal handler may call it.
bool WriteAll(int fd, const void* data, std::size_t length);
inline bool WriteAll(int fd, std::string_view text) {
    return WriteAll(fd, text.data(), text.size());
}
