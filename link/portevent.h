#pragma once

#include "frames/callticket.h"
#include "frames/commframe.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

// What an event tells the port monitor.
enum class PortEventKind : std::uint8_t {
    EiaFound = 1,             // box found: name, connection number, middle-frame flag
    EiaConnected = 2,         // box connected: connection number
    EiaBroken = 3,            // box link broken: name
    Unused = 4,               // never produced; ignored when drained
    CallStart = 5,            // connection number, rated ticket
    CallMiddle = 6,           // interim bill: connection number, rated ticket
    CallEnd = 7,              // connection number, rated ticket
    EiaState = 8,             // name, state EIA_STATE_*
    LockAnswer = 9,           // name, lock kind, port, result flag
    PortStatus = 10,          // name, port status report
    LockResult = 11,          // name, whole-box lock result
    MiddleFrameTimeout = 12,  // phone id of the port whose call timed out
    None = 255,               // a fresh record
};

// Lock kinds of a lock answer.
constexpr int LOCK_KIND_OPEN = 0;
constexpr int LOCK_KIND_CLOSE = 1;

constexpr std::size_t kEventNameSize = 50;  // box name, at most 49 characters

// Owned copies carried by events come from the checked allocator, so the memory accounting
// counts them while they are queued.
struct CheckedDelete {
    template <class T>
    void operator()(T* p) const noexcept {
        p->~T();
        CheckedFreeBlock(p);
    }
    static void CheckedFreeBlock(void* p) noexcept;
};

template <class T>
using CheckedPtr = std::unique_ptr<T, CheckedDelete>;

void* CheckedAllocBlock(std::size_t size) noexcept;

// A copy of value in a checked block of its own; null when memory is short.
template <class T>
CheckedPtr<T> CheckedCopy(const T& value) {
    static_assert(alignof(T) <= 8, "checked blocks are 8-byte aligned");
    void* block = CheckedAllocBlock(sizeof(T));
    if (block == nullptr) return CheckedPtr<T>();
    return CheckedPtr<T>(new (block) T(value));
}

// One queued event. Fields a kind does not carry keep the values of a fresh record; the three
// copies are present only for the kinds that carry them and are freed with the record.
struct PortEvent {
    PortEventKind kind = PortEventKind::None;
    std::int16_t conn_no = -1;
    char eia_name[kEventNameSize] = {};
    std::uint8_t middle_frame = 0;
    int eia_state = 0;
    int lock_kind = LOCK_KIND_OPEN;
    std::uint8_t port = 0;
    std::uint8_t result_flag = 0;  // m_nValidFlag of a lock answer
    CheckedPtr<CallTicket> ticket;
    CheckedPtr<CommFramePortStatus> port_status;
    CheckedPtr<CommFrameEiaLockResult> lock_result;
    int phone_id = -1;  // MiddleFrameTimeout only
};
