// Winsock 2 itself: every call goes to the system, which keeps the last error, the notification
// bookkeeping and the error numbers by itself.
#include "platform/Winsock.h"

#include <atomic>

#include "platform/TestHooks.h"
#include "platform/win/Native.h"
#include "platform/win/Selections.h"

namespace platform {

namespace {

// Successful WSAStartup calls minus successful WSACleanup calls, over all threads; WSAStartupCount
// reads it.
std::atomic<int> g_startupCount{0};

// Sets Winsock's own last error, so WSAGetLastError reports it as it would for a failed system
// call, and returns SOCKET_ERROR for the caller to pass on.
int Fail(int winsockError) {
    win::SetSocketLastError(winsockError);
    return SOCKET_ERROR;
}

// Clamps a span size to the int length the Winsock calls take: any size above 0x7FFFFFFF becomes
// 0x7FFFFFFF, so a larger buffer is used only up to that many bytes.
int Length(std::size_t size) { return size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(size); }

}  // namespace

int WSAStartup(std::uint16_t versionRequested) {
    const int rc = win::SocketStartup(versionRequested);
    if (rc == 0) ++g_startupCount;
    return rc;
}

int WSACleanup() {
    const int rc = win::SocketCleanup();
    if (rc == 0) --g_startupCount;
    return rc;
}

int WSAStartupCount() { return g_startupCount; }

// Windows Firewall's "unicast response to multicast or broadcast": the answers are let in for 3
// seconds after the request left.
int BroadcastAnswerSeconds() { return 3; }

int WSAGetLastError() { return win::SocketLastError(); }
void WSASetLastError(int error) { win::SetSocketLastError(error); }

SOCKET socket(int af, int type, int protocol) {
    const SOCKET s = win::OpenSocket(af, type, protocol);
    // The last error is saved around the option call, so a refused buffer size does not change
    // what WSAGetLastError reports after a successful socket().
    if (s != INVALID_SOCKET && type == WS_SOCK_DGRAM) {
        // Room for the answers of many stations at once; the system may grant less, which is no error.
        const int error = win::SocketLastError();
        (void)win::SetSocketOption(s, WS_SOL_SOCKET, WS_SO_RCVBUF, DATAGRAM_RECEIVE_BUFFER);
        win::SetSocketLastError(error);
    }
    return s;
}

int closesocket(SOCKET s) {
    const int rc = win::CloseSocket(s);
    // The selection record is dropped only once the system has closed the socket; a failed close
    // keeps it.
    if (rc == 0) win::ForgetSelection(s);
    return rc;
}

int bind(SOCKET s, const SockAddrIn& local) { return win::BindSocket(s, local.address, local.port); }
int connect(SOCKET s, const SockAddrIn& remote) { return win::ConnectSocket(s, remote.address, remote.port); }
int listen(SOCKET s, int backlog) { return win::ListenSocket(s, backlog); }

SOCKET accept(SOCKET s, SockAddrIn* from) {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    const SOCKET c = win::AcceptSocket(s, &address, &port);
    // from is filled only for an accepted connection and only when given; otherwise it keeps its
    // old contents.
    if (c != INVALID_SOCKET && from) *from = SockAddrIn{address, port};
    return c;
}

int shutdown(SOCKET s, int how) { return win::ShutdownSocket(s, how); }

int send(SOCKET s, std::span<const std::uint8_t> bytes, int flags) {
    return win::SendBytes(s, bytes.data(), Length(bytes.size()), flags);
}

int sendto(SOCKET s, std::span<const std::uint8_t> bytes, int flags, const SockAddrIn& to) {
    return win::SendBytesTo(s, bytes.data(), Length(bytes.size()), flags, to.address, to.port);
}

int recv(SOCKET s, std::span<std::uint8_t> buffer, int flags) {
    return win::ReceiveBytes(s, buffer.data(), Length(buffer.size()), flags);
}

int recvfrom(SOCKET s, std::span<std::uint8_t> buffer, int flags, SockAddrIn* from) {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    bool known = false;
    // known stays false unless the sender's address came back as a whole IPv4 one, and from is
    // then left unchanged.
    const int r = win::ReceiveBytesFrom(s, buffer.data(), Length(buffer.size()), flags, address, port, known);
    if (from && known) *from = SockAddrIn{address, port};
    return r;
}

int ioctlsocket(SOCKET s, std::uint32_t cmd, std::uint32_t* argp) { return win::SocketIoctl(s, cmd, argp); }
int WSAIoctl(SOCKET s, std::uint32_t code, std::uint32_t value) { return win::SocketControl(s, code, value); }

int getsockopt(SOCKET s, int level, int optname, std::int32_t* value) {
    return win::GetSocketOption(s, level, optname, value);
}

int setsockopt(SOCKET s, int level, int optname, std::int32_t value) {
    return win::SetSocketOption(s, level, optname, value);
}

// A per-thread error that getsockname reports instead of asking the system, for as long as it is
// non-zero; SetSocketNameFails(0) turns it off.
thread_local int t_socketNameFails = 0;
void SetSocketNameFails(int winsockError) { t_socketNameFails = winsockError; }

int getsockname(SOCKET s, SockAddrIn* name) {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    // A null name fails with WSAEFAULT before the forced error or any system call.
    if (!name) return Fail(WSAEFAULT);
    if (t_socketNameFails != 0) return Fail(t_socketNameFails);
    if (win::SocketName(s, address, port) != 0) return SOCKET_ERROR;
    *name = SockAddrIn{address, port};
    return 0;
}

int getpeername(SOCKET s, SockAddrIn* name) {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    if (!name) return Fail(WSAEFAULT);
    if (win::PeerName(s, address, port) != 0) return SOCKET_ERROR;
    *name = SockAddrIn{address, port};
    return 0;
}

int gethostname(std::span<char> buffer) { return win::HostName(buffer.data(), Length(buffer.size())); }

// The target is little-endian: network order is the bytes swapped.
std::uint16_t HostToNetworkShort(std::uint16_t value) { return static_cast<std::uint16_t>((value << 8) | (value >> 8)); }
// Swapping the two bytes is its own inverse, so one swap serves both ways: 0x1234 becomes 0x3412
// and back.
std::uint16_t NetworkToHostShort(std::uint16_t value) { return HostToNetworkShort(value); }

// Copies the wanted events into win::PollEntry records, polls, and copies back only the three
// result flags. The return is WSAPoll's: the ready count, 0 on timeout, or SOCKET_ERROR on
// failure.
int PollSockets(std::span<PollItem> items, int timeoutMs) {
    std::vector<win::PollEntry> entries(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        entries[i] = win::PollEntry{items[i].socket, items[i].wantRead, items[i].wantWrite, false, false, false};
    }
    const int r = win::PollSocketList(entries, timeoutMs);
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i].readable = entries[i].readable;
        items[i].writable = entries[i].writable;
        items[i].failed = entries[i].failed;
    }
    return r;
}

int OpenDescriptorCount() { return win::ProcessHandleCount(); }

// Both use the same probe: FollowsWindowsSocketRules is true exactly when the program is not under
// Wine.
bool RunningUnderWine() { return win::UnderWine(); }
bool FollowsWindowsSocketRules() { return !win::UnderWine(); }

}  // namespace platform
