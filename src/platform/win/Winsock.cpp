// Winsock 2 itself: every call goes to the system, which keeps the last error, the notification
// bookkeeping and the error numbers by itself.
#include "platform/Winsock.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/TestHooks.h"
#include "platform/win/Native.h"
#include "platform/win/Selections.h"

namespace platform {

namespace {

std::atomic<int> g_startupCount{0};
HostLookup g_hostLookup;

int Fail(int winsockError) {
    win::SetSocketLastError(winsockError);
    return SOCKET_ERROR;
}

int Length(std::size_t size) { return size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(size); }

// Text up to the first NUL, as the C calls see it.
std::string CText(std::string_view text) {
    const auto nul = text.find('\0');
    return std::string(nul == std::string_view::npos ? text : text.substr(0, nul));
}

bool IsDottedAddress(const std::string& text) {
    return !text.empty() && (win::ParseAddress(text) != INADDR_NONE_VALUE || text == "255.255.255.255");
}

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

int WSAGetLastError() { return win::SocketLastError(); }
void WSASetLastError(int error) { win::SetSocketLastError(error); }

SOCKET socket(int af, int type, int protocol) {
    const SOCKET s = win::OpenSocket(af, type, protocol);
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
    const int r = win::ReceiveBytesFrom(s, buffer.data(), Length(buffer.size()), flags, address, port, known);
    if (from && known) *from = SockAddrIn{address, port};
    return r;
}

int sendto(SOCKET s, std::span<const std::uint8_t> bytes, int flags, std::string_view ip, int port) {
    if (port < 0 || port > 65535) return Fail(WSAEINVAL);
    return sendto(s, bytes, flags, SockAddrIn{inet_addr(ip), static_cast<std::uint16_t>(port)});
}

int recvfrom(SOCKET s, std::span<std::uint8_t> buffer, int flags, std::string& fromIp, int& fromPort) {
    SockAddrIn from;
    const int r = recvfrom(s, buffer, flags, &from);
    if (r != SOCKET_ERROR || WSAGetLastError() == WSAEMSGSIZE) {
        fromIp = inet_ntoa(from.address);
        fromPort = from.port;
    }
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

thread_local int t_socketNameFails = 0;
void SetSocketNameFails(int winsockError) { t_socketNameFails = winsockError; }

int getsockname(SOCKET s, SockAddrIn* name) {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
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

std::string GetHostNameText() {
    char name[256] = {};
    if (gethostname(std::span<char>(name, sizeof name)) != 0) return {};
    return name;
}

std::uint32_t inet_addr(std::string_view text) {
    const std::string c = CText(text);
    if (c.empty()) return INADDR_NONE_VALUE;
    return win::ParseAddress(c);
}

std::string inet_ntoa(std::uint32_t address) {
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

// The target is little-endian: network order is the bytes swapped.
std::uint16_t HostToNetworkShort(std::uint16_t value) { return static_cast<std::uint16_t>((value << 8) | (value >> 8)); }
std::uint16_t NetworkToHostShort(std::uint16_t value) { return HostToNetworkShort(value); }

int gethostbyname(std::string_view name, std::vector<std::uint32_t>& addresses) {
    addresses.clear();
    const std::string host = CText(name);
    if (IsDottedAddress(host)) {
        addresses.push_back(win::ParseAddress(host));
        return 0;
    }
    // The empty name is the local host.
    const std::string looked = host.empty() ? GetHostNameText() : host;
    if (looked.empty()) return Fail(WSANO_DATA);
    int rc = g_hostLookup ? g_hostLookup(looked, addresses) : win::LookUpIPv4(looked, addresses);
    if (rc == 0 && addresses.empty()) rc = WSANO_DATA;
    if (rc != 0) {
        addresses.clear();
        return Fail(rc);
    }
    return 0;
}

int GetAddressTexts(std::string_view host, std::string_view port, int family, int flags,
                    std::vector<std::string>& texts) {
    texts.clear();
    const std::string h = CText(host);
    const std::string p = CText(port);
    if (g_hostLookup && family == WS_AF_INET && !h.empty() && !IsDottedAddress(h)) {
        std::vector<std::uint32_t> addresses;
        if (int rc = g_hostLookup(h, addresses)) return rc;
        for (std::uint32_t a : addresses) texts.push_back(inet_ntoa(a));
        return 0;
    }
    return win::LookUpTexts(h, p, family, (flags & WS_AI_PASSIVE) != 0, texts);
}

HostLookup SetHostLookup(HostLookup lookup) { return std::exchange(g_hostLookup, std::move(lookup)); }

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

bool RunningUnderWine() { return win::UnderWine(); }
bool FollowsWindowsSocketRules() { return !win::UnderWine(); }

}  // namespace platform
