#pragma once
// Stand-in for the Winsock 2 calls the program makes, over BSD sockets. Results and error codes
// follow Winsock: calls return SOCKET_ERROR (-1) on failure and WSAGetLastError() gives the
// Winsock number (errno and name-lookup codes are mapped: EAGAIN/EINPROGRESS 10035,
// ECONNREFUSED 10061, EADDRNOTAVAIL 10049, EMSGSIZE 10040, ...). Sockets start blocking and become
// non-blocking once selected (WSAAsyncSelect) or through ioctlsocket(FIONBIO). Every send is made
// with MSG_NOSIGNAL. SO_MAX_MSG_SIZE answers 65507 for UDP.
//
// Addresses are IPv4 only: a 32-bit address in network order (as inet_addr gives it) and a port
// in host order. The last error is per thread.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Pointer-sized and opaque, as on 64-bit Windows: callers keep it as it comes and compare it with
// INVALID_SOCKET only.
using SOCKET = std::uintptr_t;
inline constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
inline constexpr int SOCKET_ERROR = -1;
inline constexpr std::uint32_t INADDR_NONE_VALUE = 0xFFFFFFFFu;

// Winsock's numeric constants, under names that cannot meet the C library's macros.
enum : std::int32_t {
    WS_AF_INET = 2,
    WS_AF_INET6 = 23,
    WS_SOCK_STREAM = 1,
    WS_SOCK_DGRAM = 2,
    WS_IPPROTO_TCP = 6,
    WS_IPPROTO_UDP = 17,
    WS_SOL_SOCKET = 0xFFFF,
    WS_SO_REUSEADDR = 0x0004,
    // A listening socket that no other socket may bind over, even one asking SO_REUSEADDR (which
    // Windows lets take a port in use). Cannot be combined with SO_REUSEADDR on one socket.
    WS_SO_EXCLUSIVEADDRUSE = ~0x0004,
    WS_SO_BROADCAST = 0x0020,
    WS_SO_SNDBUF = 0x1001,
    WS_SO_RCVBUF = 0x1002,
    WS_SO_ERROR = 0x1007,
    WS_SO_TYPE = 0x1008,
    WS_SO_MAX_MSG_SIZE = 0x2003,
    // 0: the next close resets the connection (lingers for no time); not 0: the orderly close.
    WS_SO_DONTLINGER = ~0x0080,
    WS_MSG_PEEK = 2,
    WS_AI_PASSIVE = 1,
};
inline constexpr std::uint32_t WS_FIONREAD = 0x4004667Fu;
inline constexpr std::uint32_t WS_FIONBIO = 0x8004667Eu;
// WSAIoctl control: 0 turns off the report of an ICMP port-unreachable as 10054 on an unconnected
// datagram socket's next receive.
inline constexpr std::uint32_t WS_SIO_UDP_CONNRESET = 0x9800000Cu;

// Winsock error numbers the stand-in produces.
enum : std::int32_t {
    WSAEINTR = 10004,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEDESTADDRREQ = 10039,
    WSAEMSGSIZE = 10040,
    WSAEPROTOTYPE = 10041,
    WSAENOPROTOOPT = 10042,
    WSAEPROTONOSUPPORT = 10043,
    WSAESOCKTNOSUPPORT = 10044,
    WSAEOPNOTSUPP = 10045,
    WSAEPFNOSUPPORT = 10046,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAENETRESET = 10052,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTUNREACH = 10065,
    WSAEPROCLIM = 10067,
    WSASYSNOTREADY = 10091,
    WSAVERNOTSUPPORTED = 10092,
    WSANOTINITIALISED = 10093,
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_RECOVERY = 11003,
    WSANO_DATA = 11004,
};

// Receive buffer asked for every datagram socket when it is made (capped by the system).
inline constexpr int DATAGRAM_RECEIVE_BUFFER = 8 * 1024 * 1024;

// An IPv4 end point: address in network order, port in host order.
struct SockAddrIn {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

// Start and stop: counted as Winsock counts them. WSAStartup refuses versions below 1.1 with
// 10092; WSACleanup without a start fails with 10093. The other calls do not require a start.
int WSAStartup(std::uint16_t versionRequested);
int WSACleanup();

int WSAGetLastError();
void WSASetLastError(int error);

// How long after a broadcast the system's firewall lets the unicast answers to it in without an
// inbound rule of their own, in seconds; 0 where nothing limits it. Windows Firewall allows such
// answers for 3 seconds. The stand-in: 0, and 3 under Windows' rules.
int BroadcastAnswerSeconds();

// af must be WS_AF_INET (10047 otherwise); type WS_SOCK_STREAM or WS_SOCK_DGRAM.
SOCKET socket(int af, int type, int protocol);
int closesocket(SOCKET s);
int bind(SOCKET s, const SockAddrIn& local);
int connect(SOCKET s, const SockAddrIn& remote);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, SockAddrIn* from);
int shutdown(SOCKET s, int how);  // how: 0 receive, 1 send, 2 both

int send(SOCKET s, std::span<const std::uint8_t> bytes, int flags);
int sendto(SOCKET s, std::span<const std::uint8_t> bytes, int flags, const SockAddrIn& to);
int recv(SOCKET s, std::span<std::uint8_t> buffer, int flags);
int recvfrom(SOCKET s, std::span<std::uint8_t> buffer, int flags, SockAddrIn* from);
// Dotted text and port forms, for tools.
int sendto(SOCKET s, std::span<const std::uint8_t> bytes, int flags, std::string_view ip,
           int port);
int recvfrom(SOCKET s, std::span<std::uint8_t> buffer, int flags, std::string& fromIp,
             int& fromPort);

// FIONREAD (bytes waiting; for UDP the size of the first datagram by Linux's rule, the bytes of
// every waiting datagram by Windows') and FIONBIO (*argp != 0:
// non-blocking).
int ioctlsocket(SOCKET s, std::uint32_t cmd, std::uint32_t* argp);
// WSAIoctl for the controls that take one 32-bit value and give nothing back (SIO_UDP_CONNRESET on
// a datagram socket); 10022 for any other control.
int WSAIoctl(SOCKET s, std::uint32_t code, std::uint32_t value);
int getsockopt(SOCKET s, int level, int optname, std::int32_t* value);
int setsockopt(SOCKET s, int level, int optname, std::int32_t value);
int getsockname(SOCKET s, SockAddrIn* name);
int getpeername(SOCKET s, SockAddrIn* name);

// Host name into buffer (NUL-terminated); 10014 when it does not fit.
int gethostname(std::span<char> buffer);
std::string GetHostNameText();

// inet_addr: dotted (or shorter classic) IPv4 text to a network-order address; INADDR_NONE_VALUE
// when the text is not an address. inet_ntoa: the dotted text of a network-order address.
std::uint32_t inet_addr(std::string_view text);
std::string inet_ntoa(std::uint32_t address);
// Port byte order, as htons/ntohs.
std::uint16_t HostToNetworkShort(std::uint16_t value);
std::uint16_t NetworkToHostShort(std::uint16_t value);

// gethostbyname: the IPv4 addresses of a name (a dotted address gives itself). 0 on success,
// SOCKET_ERROR with 11001/11002/11003/11004 as the last error otherwise.
int gethostbyname(std::string_view name, std::vector<std::uint32_t>& addresses);
// getaddrinfo reduced to what callers use: the textual addresses of host/port for family
// WS_AF_INET or WS_AF_INET6, flags WS_AI_PASSIVE. 0 or the Winsock error number.
int GetAddressTexts(std::string_view host, std::string_view port, int family, int flags,
                    std::vector<std::string>& texts);

// Host-name lookups go through this function when one is installed (tests install a fixed table so
// that no lookup leaves the machine). It answers like gethostbyname: 0 and the addresses, or a
// Winsock error number. Returns the previous one; an empty function restores the system resolver.
using HostLookup = std::function<int(std::string_view name, std::vector<std::uint32_t>& addresses)>;
HostLookup SetHostLookup(HostLookup lookup);

// Waiting on several sockets at once, for tools that serve without a message loop.
struct PollItem {
    SOCKET socket = INVALID_SOCKET;
    bool wantRead = false;
    bool wantWrite = false;
    bool readable = false;   // out
    bool writable = false;   // out
    bool failed = false;     // out: error or hang-up
};
// Number of items with something to report, 0 on time-out, SOCKET_ERROR on failure.
int PollSockets(std::span<PollItem> items, int timeoutMs);

}  // namespace platform
