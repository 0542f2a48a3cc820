#pragma once
// Stand-in for WSAAsyncSelect: socket readiness, seen through poll(), becomes FD_* notification
// messages posted to a window, with Winsock's rules of when a notification is posted again:
//   FD_READ    once, then again after recv/recvfrom (a peek counts, a failed one too) while
//              data still waits; Windows may post once per receive, so a notification may find
//              nothing, and this side posts one for the receives of one handler;
//   FD_ACCEPT  once, then again only after accept;
//   FD_WRITE   once when the socket is selected and writable (UDP at once, TCP once connected),
//              then only after a send failed with 10035 and space came back;
//   FD_CONNECT once, when a non-blocking connect completes, SO_ERROR as the code;
//   FD_CLOSE   once, when the peer's close is seen and no data is left to read.
// lParam carries the event id in its low 16 bits and the Winsock error code in its high 16 bits.
// Closing a socket stops its notifications; messages already queued stay queued, until a new
// socket that got the same number is selected for the same window and message: then they go, so
// that a closed socket's news never reaches its successor.
#include <cstdint>

#include "platform/MessageLoop.h"
#include "platform/Winsock.h"

namespace platform {

enum : std::int32_t {
    FD_READ = 1,
    FD_WRITE = 2,
    FD_OOB = 4,
    FD_ACCEPT = 8,
    FD_CONNECT = 16,
    FD_CLOSE = 32,
};

// Selects notifications of lEvent (a mask of FD_*) for s, posted to hwnd as wMsg; makes the socket
// non-blocking. lEvent 0 stops the notifications. 0 on success, SOCKET_ERROR with the last error
// set otherwise (10038 for a handle that is not a socket, 10022 for a window that does not exist).
int WSAAsyncSelect(SOCKET s, HWND hwnd, std::uint32_t wMsg, std::int32_t lEvent);

// lParam helpers, as the message-cracking macros build and read it: the reply is a signed 32-bit
// value, widened with its sign to the pointer-sized lParam.
constexpr LPARAM WSAMakeSelectReply(std::int32_t event, std::int32_t error) {
    return static_cast<LPARAM>(static_cast<std::int32_t>((static_cast<std::uint32_t>(error) << 16) |
                                                         (static_cast<std::uint32_t>(event) & 0xFFFFu)));
}
constexpr std::int32_t WSAGetSelectEvent(LPARAM lParam) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(lParam) & 0xFFFFu);
}
constexpr std::int32_t WSAGetSelectError(LPARAM lParam) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(lParam) >> 16);
}

}  // namespace platform
