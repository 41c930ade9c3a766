#pragma once

#include <cstddef>
#include <type_traits>

// Memory for the large tables and trees that every rating reads at random: anonymous mappings
// that ask for transparent huge pages, so that lookups spread over tens of megabytes do not spend
// their time walking page tables (which costs twice over inside a virtual machine).
class TableMemory {
public:
    // A zeroed block of at least bytes, or null.
    static void* Allocate(std::size_t bytes);
    // The block grown or shrunk to newBytes with its contents kept (and new bytes zeroed), or null
    // with the old block untouched. A null block is allocated.
    static void* Resize(void* block, std::size_t oldBytes, std::size_t newBytes);
    static void Free(void* block, std::size_t bytes);
};

// An array of plain records in TableMemory, zeroed when created.
template <class T>
class TableArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "records live in zeroed pages and are never constructed or destroyed");

public:
    TableArray() = default;
    ~TableArray() { reset(); }
    TableArray(const TableArray&) = delete;
    TableArray& operator=(const TableArray&) = delete;

    // Replaces the array by count zeroed records; false (and no array) when memory is short.
    bool Allocate(std::size_t count) {
        reset();
        data_ = static_cast<T*>(TableMemory::Allocate(count * sizeof(T)));
        count_ = data_ != nullptr ? count : 0;
        return data_ != nullptr;
    }
    void reset() {
        TableMemory::Free(data_, count_ * sizeof(T));
        data_ = nullptr;
        count_ = 0;
    }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* get() const { return data_; }
    std::size_t size() const { return count_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    T* data_ = nullptr;
    std::size_t count_ = 0;
};
