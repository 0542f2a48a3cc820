/*
 * Thin adapters from the program's socket layer to Winsock 2. Sockets travel as uintptr_t, and an
 * IPv4 endpoint as an address in network byte order plus a port in host order, which Endpoint and
 * Read turn into and out of sockaddr_in. The Winsock calls' results and last error are passed on
 * as they come. The backend part parses and looks up address texts. The rest polls, selects window
 * notifications, detects Wine and counts process handles.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>

#include "platform/win/Native.h"

namespace platform::win {

namespace {

// Only the port is converted; the address goes into s_addr as given, so the caller already holds
// it in network order. Port 8080 is stored as the bytes 0x1F 0x90.
sockaddr_in Endpoint(std::uint32_t address, std::uint16_t port) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = address;
    sin.sin_port = ::htons(port);
    return sin;
}

// The reverse of Endpoint: the address stays in network order and the port comes back in host
// order.
void Read(const sockaddr_in& sin, std::uint32_t& address, std::uint16_t& port) {
    address = sin.sin_addr.s_addr;
    port = ::ntohs(sin.sin_port);
}

}  // namespace

int SocketStartup(std::uint16_t version) {
    WSADATA data;
    return ::WSAStartup(version, &data);
}

int SocketCleanup() { return ::WSACleanup(); }
int SocketLastError() { return ::WSAGetLastError(); }
void SetSocketLastError(int error) { ::WSASetLastError(error); }

std::uintptr_t OpenSocket(int af, int type, int protocol) { return ::socket(af, type, protocol); }
int CloseSocket(std::uintptr_t s) { return ::closesocket(s); }

int BindSocket(std::uintptr_t s, std::uint32_t address, std::uint16_t port) {
    const sockaddr_in sin = Endpoint(address, port);
    return ::bind(s, reinterpret_cast<const sockaddr*>(&sin), sizeof sin);
}

int ConnectSocket(std::uintptr_t s, std::uint32_t address, std::uint16_t port) {
    const sockaddr_in sin = Endpoint(address, port);
    return ::connect(s, reinterpret_cast<const sockaddr*>(&sin), sizeof sin);
}

int ListenSocket(std::uintptr_t s, int backlog) { return ::listen(s, backlog); }

// The peer's address is written only when the accept succeeds and both out pointers are given.
std::uintptr_t AcceptSocket(std::uintptr_t s, std::uint32_t* address, std::uint16_t* port) {
    sockaddr_in sin{};
    int len = sizeof sin;
    const SOCKET c = ::accept(s, reinterpret_cast<sockaddr*>(&sin), &len);
    if (c != INVALID_SOCKET && address && port) Read(sin, *address, *port);
    return c;
}

int ShutdownSocket(std::uintptr_t s, int how) { return ::shutdown(s, how); }

int SendBytes(std::uintptr_t s, const std::uint8_t* bytes, int length, int flags) {
    return ::send(s, reinterpret_cast<const char*>(bytes), length, flags);
}

int SendBytesTo(std::uintptr_t s, const std::uint8_t* bytes, int length, int flags, std::uint32_t address,
                std::uint16_t port) {
    const sockaddr_in sin = Endpoint(address, port);
    return ::sendto(s, reinterpret_cast<const char*>(bytes), length, flags, reinterpret_cast<const sockaddr*>(&sin),
                    sizeof sin);
}

int ReceiveBytes(std::uintptr_t s, std::uint8_t* buffer, int length, int flags) {
    return ::recv(s, reinterpret_cast<char*>(buffer), length, flags);
}

int ReceiveBytesFrom(std::uintptr_t s, std::uint8_t* buffer, int length, int flags, std::uint32_t& address,
                     std::uint16_t& port, bool& fromKnown) {
    sockaddr_in sin{};
    int len = sizeof sin;
    const int r = ::recvfrom(s, reinterpret_cast<char*>(buffer), length, flags, reinterpret_cast<sockaddr*>(&sin), &len);
    // The sender counts as known only when the system filled a whole sockaddr_in of family
    // AF_INET. On a failed call the zeroed family keeps it false, and address and port are left
    // alone.
    fromKnown = len >= static_cast<int>(sizeof sin) && sin.sin_family == AF_INET;
    if (fromKnown) Read(sin, address, port);
    return r;
}

// Goes through a u_long because ioctlsocket takes one: the input value goes in, and the result is
// written back to argp only on success. A null argp is passed on as null.
int SocketIoctl(std::uintptr_t s, std::uint32_t cmd, std::uint32_t* argp) {
    u_long value = argp ? *argp : 0;
    const int r = ::ioctlsocket(s, static_cast<long>(cmd), argp ? &value : nullptr);
    if (r == 0 && argp) *argp = value;
    return r;
}

// Passes value as a four-byte input buffer with no output buffer, and without overlapped I/O or a
// completion routine, so the call completes before it returns.
int SocketControl(std::uintptr_t s, std::uint32_t code, std::uint32_t value) {
    DWORD in = value;
    DWORD returned = 0;
    return ::WSAIoctl(s, code, &in, sizeof in, nullptr, 0, &returned, nullptr, nullptr);
}

// The length is fixed at four bytes, so only int-sized options fit; a null value passes a null
// length along with it.
int GetSocketOption(std::uintptr_t s, int level, int name, std::int32_t* value) {
    int len = sizeof(std::int32_t);
    return ::getsockopt(s, level, name, reinterpret_cast<char*>(value), value ? &len : nullptr);
}

int SetSocketOption(std::uintptr_t s, int level, int name, std::int32_t value) {
    return ::setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

int SocketName(std::uintptr_t s, std::uint32_t& address, std::uint16_t& port) {
    sockaddr_in sin{};
    int len = sizeof sin;
    const int r = ::getsockname(s, reinterpret_cast<sockaddr*>(&sin), &len);
    if (r == 0) Read(sin, address, port);
    return r;
}

int PeerName(std::uintptr_t s, std::uint32_t& address, std::uint16_t& port) {
    sockaddr_in sin{};
    int len = sizeof sin;
    const int r = ::getpeername(s, reinterpret_cast<sockaddr*>(&sin), &len);
    if (r == 0) Read(sin, address, port);
    return r;
}

int HostName(char* buffer, int length) { return ::gethostname(buffer, length); }

}  // namespace platform::win

// The primitives under the portable rules of the address texts and look-ups.
namespace platform::backend {

// Returns the address in network order as inet_addr gives it, or INADDR_NONE for text it cannot
// parse.
std::uint32_t ParseAddress(const std::string& text) { return ::inet_addr(text.c_str()); }

// An empty host or port is passed as null, as getaddrinfo takes for "not given". A non-zero
// getaddrinfo code is returned as is, with texts untouched. Results are appended to what texts
// already holds, skipping any text already present, so an address listed once per socket type
// appears only once.
int LookUpTexts(const std::string& host, const std::string& port, int family, bool passive,
                std::vector<std::string>& texts) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_flags = passive ? AI_PASSIVE : 0;
    addrinfo* list = nullptr;
    if (const int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), port.empty() ? nullptr : port.c_str(),
                                     &hints, &list);
        rc != 0)
        return rc;
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        // 64 bytes hold the longest IPv6 text (46 with its terminator); a result of any other
        // family leaves the text empty, and it is skipped.
        char text[64] = {};
        if (ai->ai_family == AF_INET) {
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr, text, sizeof text);
        } else if (ai->ai_family == AF_INET6) {
            ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(ai->ai_addr)->sin6_addr, text, sizeof text);
        }
        if (text[0] != '\0' && std::find(texts.begin(), texts.end(), text) == texts.end()) texts.emplace_back(text);
    }
    ::freeaddrinfo(list);
    return 0;
}

}  // namespace platform::backend

namespace platform::win {

int PollSocketList(std::vector<PollEntry>& entries, int timeoutMs) {
    std::vector<WSAPOLLFD> fds(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        fds[i].fd = entries[i].socket;
        fds[i].events = static_cast<SHORT>((entries[i].read ? POLLRDNORM : 0) | (entries[i].write ? POLLWRNORM : 0));
    }
    // Any negative timeout becomes -1, WSAPoll's wait without limit.
    const int r = ::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs < 0 ? -1 : timeoutMs);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // revents are read only when something is ready; on timeout or failure every flag is
        // cleared.
        const SHORT re = r > 0 ? fds[i].revents : 0;
        entries[i].readable = (re & POLLRDNORM) != 0;
        entries[i].writable = (re & POLLWRNORM) != 0;
        // POLLHUP and POLLNVAL count as failed, as well as POLLERR.
        entries[i].failed = (re & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    }
    return r;
}

int SelectAsync(std::uintptr_t s, void* hwnd, std::uint32_t msg, std::int32_t events) {
    return ::WSAAsyncSelect(s, static_cast<HWND>(hwnd), msg, events);
}

// Wine is recognised by ntdll exporting wine_get_version.
bool UnderWine() {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Returns -1 when the count cannot be read.
int ProcessHandleCount() {
    DWORD count = 0;
    return ::GetProcessHandleCount(::GetCurrentProcess(), &count) ? static_cast<int>(count) : -1;
}

}  // namespace platform::win
