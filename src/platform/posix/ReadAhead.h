#pragma once
// What the socket stand-in remembers of each socket it made, so that a receive does not ask the
// system again: the socket's type, whether it reports an ICMP reset, and for a datagram socket
// selected for FD_READ the datagrams read ahead. Handles beyond the table are asked each time and
// read one datagram per call. The notification stand-in's side is in Notifications.h.
#include <cstdint>
#include <span>

#include "platform/Winsock.h"

namespace platform::readahead {

enum class SocketType : std::uint8_t { Unknown, Stream, Datagram };

// A new socket on this number (or none, after a close): nothing of an earlier one carries over.
void Remember(SOCKET s, SocketType type);
bool IsDatagram(SOCKET s);
// Whether the socket has IP_RECVERR on, so that a receive asks for a pending reset first.
void NoteReportsReset(SOCKET s, bool on);
bool ReportsReset(SOCKET s);

// A receive of a datagram socket, served from what was read ahead where it can be.
struct QueuedReceive {
    enum Kind {
        AskSystem,  // nothing read ahead: the system is asked as for any socket
        Datagram,   // length: the datagram's own, copied up to the buffer's size
        Failed,     // error: the errno of the read ahead (EAGAIN: nothing waits, known without asking)
    } kind = AskSystem;
    std::uint32_t length = 0;
    int error = 0;
};
QueuedReceive Receive(SOCKET s, std::span<std::uint8_t> buffer, bool peek, SockAddrIn* from);

// FIONREAD of a datagram socket, where the read ahead answers it: true with the size (or with the
// errno of a failed look at the system in error), false when the system is to be asked.
bool WaitingSize(SOCKET s, std::uint32_t& size, int& error);

}  // namespace platform::readahead
