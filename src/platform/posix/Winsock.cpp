// The Winsock calls over BSD sockets: each call translated to the system's, its results and errors
// to Winsock's. The error numbers are in WinsockErrors.cpp, what is remembered of each socket and
// read ahead in ReadAhead.cpp.
#include "platform/Winsock.h"
#include "platform/TestHooks.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/Backend.h"
#include "platform/posix/Notifications.h"
#include "platform/posix/ReadAhead.h"
#include "platform/posix/StandinRules.h"

namespace platform {

namespace {

int g_startupCount = 0;  // start/stop are made by the owning thread only

int Fail(int winsockError) {
    standin::LastErrorSlot() = winsockError;
    return SOCKET_ERROR;
}

int FailErrno() { return Fail(WinsockErrorFromErrno(errno)); }

// Windows reports an ICMP port-unreachable for a datagram the socket sent as 10054 on the
// socket's next receive, whether or not it is connected, until SIO_UDP_CONNRESET turns that off
// (the SIO_UDP_CONNRESET entry of the Winsock IOCTL reference; KB 263823). Linux reports it on an
// unconnected socket only with IP_RECVERR, as ECONNREFUSED on the next receive; Wine leaves
// IP_RECVERR off, so a program under Wine never sees the reset.
void ReportPortUnreachable(int fd, bool on) {
    const int value = on ? 1 : 0;
    (void)::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &value, sizeof value);
}

// What IP_RECVERR queued beside the error: taken, or poll would keep reporting it.
void DrainErrorQueue(int fd) {
    std::array<std::uint8_t, 512> data{};
    std::array<std::uint8_t, 512> control{};
    for (int i = 0; i < 64; ++i) {
        iovec piece{data.data(), data.size()};
        msghdr m{};
        m.msg_iov = &piece;
        m.msg_iovlen = 1;
        m.msg_control = control.data();
        m.msg_controllen = control.size();
        if (::recvmsg(fd, &m, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return;
    }
}

// The Winsock number of a failed receive on a socket: under Windows' rules a refused datagram
// (the ICMP reset) is 10054 there, WSAECONNRESET.
int ReceiveError(SOCKET s, bool datagram, int err) {
    if (datagram && err == ECONNREFUSED) {
        DrainErrorQueue(Fd(s));
        if (standin::WindowsRules()) return WSAECONNRESET;
    }
    return WinsockErrorFromErrno(err);
}

void SetReportsReset(SOCKET s, bool on) {
    ReportPortUnreachable(Fd(s), on);
    readahead::NoteReportsReset(s, on);
}

// The errno of a reset the system holds for a socket that reports it, 0 when there is none. Asked
// before a receive is served from what was read ahead: on Windows the reset is news for the very
// next receive, whatever waits behind it. Only sockets that report resets pay for the question.
int PendingReset(SOCKET s) {
    if (!readahead::ReportsReset(s)) return 0;
    pollfd p{Fd(s), 0, 0};
    if (::poll(&p, 1, 0) != 1 || !(p.revents & POLLERR)) return 0;
    int err = 0;
    socklen_t len = sizeof err;
    (void)::getsockopt(Fd(s), SOL_SOCKET, SO_ERROR, &err, &len);
    if (err == 0) DrainErrorQueue(Fd(s));
    return err;
}

sockaddr_in ToNative(const SockAddrIn& a) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(a.port);
    sin.sin_addr.s_addr = a.address;
    return sin;
}

SockAddrIn FromNative(const sockaddr_in& sin) {
    SockAddrIn a;
    a.address = sin.sin_addr.s_addr;
    a.port = ntohs(sin.sin_port);
    return a;
}

int NativeFlags(int flags) {
    int native = 0;
    if (flags & 1) native |= MSG_OOB;
    if (flags & WS_MSG_PEEK) native |= MSG_PEEK;
    if (flags & 4) native |= MSG_DONTROUTE;
    return native;
}

int BufferLength(std::size_t size) {
    return size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(size);
}

// A datagram larger than the buffer fails with 10040 after filling the buffer, as Winsock does;
// without MSG_PEEK the datagram is gone either way.
int ReceiveFrom(SOCKET s, std::span<std::uint8_t> buffer, int flags, SockAddrIn* from) {
    // After the receive, whatever its result: what is left decides whether FD_READ comes again.
    struct Reenable {
        SOCKET s;
        bool foundNothing = false;
        ~Reenable() { asyncselect::NoteReceive(s, foundNothing); }
    } reenable{s};
    const bool datagram = readahead::IsDatagram(s);
    if (datagram) {
        if (const int reset = PendingReset(s)) return Fail(ReceiveError(s, true, reset));
        const readahead::QueuedReceive queued = readahead::Receive(s, buffer, (flags & WS_MSG_PEEK) != 0, from);
        if (queued.kind == readahead::QueuedReceive::Datagram) {
            if (queued.length > buffer.size()) return Fail(WSAEMSGSIZE);
            return static_cast<int>(queued.length);
        }
        if (queued.kind == readahead::QueuedReceive::Failed) {
            // Nothing waits (a selected socket does not block): known without asking again.
            if (queued.error == EAGAIN || queued.error == EWOULDBLOCK) {
                reenable.foundNothing = true;
                return Fail(WSAEWOULDBLOCK);
            }
            return Fail(ReceiveError(s, true, queued.error));
        }
    }
    sockaddr_in sin{};
    socklen_t len = sizeof sin;
    int native = NativeFlags(flags) | (datagram ? MSG_TRUNC : 0);
    ssize_t r = ::recvfrom(Fd(s), buffer.data(), buffer.size(), native,
                           reinterpret_cast<sockaddr*>(&sin), &len);
    if (r < 0) {
        const int err = errno;
        reenable.foundNothing = err == EAGAIN || err == EWOULDBLOCK;
        return Fail(ReceiveError(s, datagram, err));
    }
    if (from && len >= sizeof(sockaddr_in) && sin.sin_family == AF_INET) *from = FromNative(sin);
    if (datagram && static_cast<std::size_t>(r) > buffer.size()) return Fail(WSAEMSGSIZE);
    return static_cast<int>(r);
}

int NativeOption(int optname, int& nativeName) {
    switch (optname) {
    case WS_SO_REUSEADDR: nativeName = SO_REUSEADDR; return 0;
    case WS_SO_BROADCAST: nativeName = SO_BROADCAST; return 0;
    case WS_SO_SNDBUF: nativeName = SO_SNDBUF; return 0;
    case WS_SO_RCVBUF: nativeName = SO_RCVBUF; return 0;
    case WS_SO_ERROR: nativeName = SO_ERROR; return 0;
    case WS_SO_TYPE: nativeName = SO_TYPE; return 0;
    default: return WSAENOPROTOOPT;
    }
}

}  // namespace

int WSAStartup(std::uint16_t versionRequested) {
    const int major = versionRequested & 0xFF;
    const int minor = versionRequested >> 8;
    if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
    ++g_startupCount;
    return 0;
}

int WSACleanup() {
    if (g_startupCount == 0) return Fail(WSANOTINITIALISED);
    --g_startupCount;
    return 0;
}

int WSAStartupCount() { return g_startupCount; }

int BroadcastAnswerSeconds() { return standin::WindowsRules() ? 3 : 0; }

int WSAGetLastError() { return standin::LastErrorSlot(); }
void WSASetLastError(int error) { standin::LastErrorSlot() = error; }

SOCKET socket(int af, int type, int protocol) {
    if (af != WS_AF_INET) return Fail(WSAEAFNOSUPPORT);
    int nativeType = 0;
    if (type == WS_SOCK_STREAM) {
        if (protocol != 0 && protocol != WS_IPPROTO_TCP) return Fail(WSAEPROTONOSUPPORT);
        nativeType = SOCK_STREAM;
    } else if (type == WS_SOCK_DGRAM) {
        if (protocol != 0 && protocol != WS_IPPROTO_UDP) return Fail(WSAEPROTONOSUPPORT);
        nativeType = SOCK_DGRAM;
    } else {
        return Fail(WSAESOCKTNOSUPPORT);
    }
    int s = ::socket(AF_INET, nativeType | SOCK_CLOEXEC, protocol);
    if (s < 0) return FailErrno();
    readahead::Remember(s, nativeType == SOCK_DGRAM ? readahead::SocketType::Datagram : readahead::SocketType::Stream);
    if (nativeType == SOCK_DGRAM) {
        // The kernel charges every queued datagram its whole buffer (about a kilobyte for a short
        // answer), so the default queue holds only a few hundred answers: a broadcast answered by
        // many stations at once would lose most of them while the one thread reads. Ask for room for
        // thousands; the system caps it at its own maximum (net.core.rmem_max), which is no error.
        const int room = DATAGRAM_RECEIVE_BUFFER;
        (void)::setsockopt(Fd(s), SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
        if (standin::WindowsRules()) SetReportsReset(static_cast<SOCKET>(s), true);
    }
    return s;
}

int closesocket(SOCKET s) {
    if (Fd(s) < 0) return Fail(WSAENOTSOCK);
    // The number may come back for another socket: nothing remembered may outlive this one.
    readahead::Remember(s, readahead::SocketType::Unknown);
    // Only sockets are closed here, as Winsock refuses any other handle.
    int type = 0;
    socklen_t len = sizeof type;
    if (::getsockopt(Fd(s), SOL_SOCKET, SO_TYPE, &type, &len) != 0) return FailErrno();
    asyncselect::NoteClosed(s);
    if (::close(Fd(s)) != 0 && errno != EINTR) return FailErrno();
    return 0;
}

int bind(SOCKET s, const SockAddrIn& local) {
    sockaddr_in sin = ToNative(local);
    if (::bind(Fd(s), reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) return FailErrno();
    return 0;
}

int connect(SOCKET s, const SockAddrIn& remote) {
    sockaddr_in sin = ToNative(remote);
    int r = ::connect(Fd(s), reinterpret_cast<const sockaddr*>(&sin), sizeof sin);
    if (r == 0) {
        asyncselect::NoteConnectStarted(s);
        return 0;
    }
    const int err = errno;
    if (err == EINPROGRESS) asyncselect::NoteConnectStarted(s);
    return Fail(WinsockErrorFromErrno(err));
}

int listen(SOCKET s, int backlog) {
    if (::listen(Fd(s), backlog) != 0) return FailErrno();
    asyncselect::NoteListening(s);
    return 0;
}

SOCKET accept(SOCKET s, SockAddrIn* from) {
    asyncselect::NoteAccept(s);
    sockaddr_in sin{};
    socklen_t len = sizeof sin;
    int c = ::accept4(Fd(s), reinterpret_cast<sockaddr*>(&sin), &len, SOCK_CLOEXEC);
    if (c < 0) return FailErrno();
    readahead::Remember(c, readahead::SocketType::Stream);
    if (from) *from = FromNative(sin);
    return c;
}

int shutdown(SOCKET s, int how) {
    const int native = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
    if (how < 0 || how > 2) return Fail(WSAEINVAL);
    if (::shutdown(Fd(s), native) != 0) return FailErrno();
    return 0;
}

int send(SOCKET s, std::span<const std::uint8_t> bytes, int flags) {
    ssize_t r = ::send(Fd(s), bytes.data(), static_cast<std::size_t>(BufferLength(bytes.size())),
                       NativeFlags(flags) | MSG_NOSIGNAL);
    if (r < 0) {
        const int err = errno;
        if (err == EAGAIN || err == EWOULDBLOCK) asyncselect::NoteSendWouldBlock(s);
        return Fail(WinsockErrorFromErrno(err));
    }
    return static_cast<int>(r);
}

int sendto(SOCKET s, std::span<const std::uint8_t> bytes, int flags, const SockAddrIn& to) {
    sockaddr_in sin = ToNative(to);
    ssize_t r = ::sendto(Fd(s), bytes.data(), bytes.size(), NativeFlags(flags) | MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&sin), sizeof sin);
    if (r < 0) {
        const int err = errno;
        if (err == EAGAIN || err == EWOULDBLOCK) asyncselect::NoteSendWouldBlock(s);
        // A refusal reported by an earlier datagram: on Windows too the next send may fail with
        // it (sendto reference: WSAECONNRESET, "a previous send operation resulted in an ICMP Port
        // Unreachable message").
        return Fail(ReceiveError(s, readahead::IsDatagram(s), err));
    }
    return static_cast<int>(r);
}

int recv(SOCKET s, std::span<std::uint8_t> buffer, int flags) {
    return ReceiveFrom(s, buffer, flags, nullptr);
}

int recvfrom(SOCKET s, std::span<std::uint8_t> buffer, int flags, SockAddrIn* from) {
    return ReceiveFrom(s, buffer, flags, from);
}

int ioctlsocket(SOCKET s, std::uint32_t cmd, std::uint32_t* argp) {
    if (!argp) return Fail(WSAEFAULT);
    if (cmd == WS_FIONREAD) {
        int err = 0;
        if (readahead::IsDatagram(s) && readahead::WaitingSize(s, *argp, err)) {
            return err != 0 ? Fail(WinsockErrorFromErrno(err)) : 0;
        }
        int count = 0;
        if (::ioctl(Fd(s), FIONREAD, &count) != 0) return FailErrno();
        *argp = static_cast<std::uint32_t>(count < 0 ? 0 : count);
        return 0;
    }
    if (cmd == WS_FIONBIO) {
        int fl = ::fcntl(Fd(s), F_GETFL);
        if (fl < 0) return FailErrno();
        fl = *argp ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
        if (::fcntl(Fd(s), F_SETFL, fl) != 0) return FailErrno();
        return 0;
    }
    return Fail(WSAEINVAL);
}

int WSAIoctl(SOCKET s, std::uint32_t code, std::uint32_t value) {
    if (code != WS_SIO_UDP_CONNRESET) return Fail(WSAEINVAL);
    if (!readahead::IsDatagram(s)) return Fail(WSAEINVAL);
    // Only under Windows' rules is the reset reported at all; turning it off is then the same
    // as never having turned it on.
    if (standin::WindowsRules()) SetReportsReset(s, value != 0);
    return 0;
}

int getsockopt(SOCKET s, int level, int optname, std::int32_t* value) {
    if (!value) return Fail(WSAEFAULT);
    if (level != WS_SOL_SOCKET) return Fail(WSAENOPROTOOPT);
    if (optname == WS_SO_DONTLINGER) {
        linger l{};
        socklen_t len = sizeof l;
        if (::getsockopt(Fd(s), SOL_SOCKET, SO_LINGER, &l, &len) != 0) return FailErrno();
        *value = l.l_onoff == 0 ? 1 : 0;
        return 0;
    }
    if (optname == WS_SO_MAX_MSG_SIZE) {
        int type = 0;
        socklen_t len = sizeof type;
        if (::getsockopt(Fd(s), SOL_SOCKET, SO_TYPE, &type, &len) != 0) return FailErrno();
        if (type != SOCK_DGRAM) return Fail(WSAENOPROTOOPT);
        *value = 65507;  // largest IPv4 UDP payload
        return 0;
    }
    int native = 0;
    if (int e = NativeOption(optname, native)) return Fail(e);
    int v = 0;
    socklen_t len = sizeof v;
    if (::getsockopt(Fd(s), SOL_SOCKET, native, &v, &len) != 0) return FailErrno();
    if (optname == WS_SO_ERROR) v = WinsockErrorFromErrno(v);
    if (optname == WS_SO_TYPE) v = v == SOCK_DGRAM ? WS_SOCK_DGRAM : WS_SOCK_STREAM;
    *value = v;
    return 0;
}

int setsockopt(SOCKET s, int level, int optname, std::int32_t value) {
    if (level != WS_SOL_SOCKET) return Fail(WSAENOPROTOOPT);
    if (optname == WS_SO_EXCLUSIVEADDRUSE) {
        // Linux never lets a socket bind over a port another one holds unless both asked to share
        // it, so a datagram socket is exclusive as it is. A stream socket takes SO_REUSEADDR, which
        // here shares nothing with a live socket and only lets a restarted listener take its port
        // while the old connections wait out their closing time.
        int type = 0;
        socklen_t len = sizeof type;
        if (::getsockopt(Fd(s), SOL_SOCKET, SO_TYPE, &type, &len) != 0) return FailErrno();
        if (type != SOCK_STREAM || value == 0) return 0;
        const int on = 1;
        if (::setsockopt(Fd(s), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return FailErrno();
        return 0;
    }
    if (optname == WS_SO_DONTLINGER) {
        // Lingering for no time, the time Windows keeps until told otherwise.
        const linger l{value == 0 ? 1 : 0, 0};
        if (::setsockopt(Fd(s), SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) return FailErrno();
        return 0;
    }
    int native = 0;
    if (int e = NativeOption(optname, native)) return Fail(e);
    if (optname == WS_SO_ERROR || optname == WS_SO_TYPE) return Fail(WSAENOPROTOOPT);
    int v = value;
    if (::setsockopt(Fd(s), SOL_SOCKET, native, &v, sizeof v) != 0) return FailErrno();
    return 0;
}

thread_local int t_socketNameFails = 0;
void SetSocketNameFails(int winsockError) { t_socketNameFails = winsockError; }

int getsockname(SOCKET s, SockAddrIn* name) {
    if (!name) return Fail(WSAEFAULT);
    if (t_socketNameFails != 0) return Fail(t_socketNameFails);
    sockaddr_in sin{};
    socklen_t len = sizeof sin;
    if (::getsockname(Fd(s), reinterpret_cast<sockaddr*>(&sin), &len) != 0) return FailErrno();
    *name = FromNative(sin);
    return 0;
}

int getpeername(SOCKET s, SockAddrIn* name) {
    if (!name) return Fail(WSAEFAULT);
    sockaddr_in sin{};
    socklen_t len = sizeof sin;
    if (::getpeername(Fd(s), reinterpret_cast<sockaddr*>(&sin), &len) != 0) return FailErrno();
    *name = FromNative(sin);
    return 0;
}

int gethostname(std::span<char> buffer) {
    if (buffer.empty()) return Fail(WSAEFAULT);
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return FailErrno();
    const std::size_t n = std::strlen(name);
    if (n + 1 > buffer.size()) return Fail(WSAEFAULT);
    std::memcpy(buffer.data(), name, n + 1);
    return 0;
}

std::uint16_t HostToNetworkShort(std::uint16_t value) { return htons(value); }
std::uint16_t NetworkToHostShort(std::uint16_t value) { return ntohs(value); }

}  // namespace platform

namespace platform::backend {

std::uint32_t ParseAddress(const std::string& text) { return ::inet_addr(text.c_str()); }

int LookUpTexts(const std::string& h, const std::string& p, int family, bool passive,
                std::vector<std::string>& texts) {
    addrinfo hints{};
    hints.ai_family = family == WS_AF_INET ? AF_INET : AF_INET6;
    hints.ai_flags = passive ? AI_PASSIVE : 0;
    addrinfo* list = nullptr;
    int rc = ::getaddrinfo(h.empty() ? nullptr : h.c_str(), p.empty() ? nullptr : p.c_str(),
                           &hints, &list);
    if (rc != 0) return WinsockErrorFromLookup(rc);
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        char text[46] = {};
        if (ai->ai_family == AF_INET) {
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr, text,
                        sizeof text);
        } else if (ai->ai_family == AF_INET6) {
            ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(ai->ai_addr)->sin6_addr,
                        text, sizeof text);
        }
        // The system answers once per socket type; Windows once per address.
        if (text[0] != '\0' && std::find(texts.begin(), texts.end(), text) == texts.end()) texts.emplace_back(text);
    }
    ::freeaddrinfo(list);
    return 0;
}

}  // namespace platform::backend

namespace platform {

int PollSockets(std::span<PollItem> items, int timeoutMs) {
    std::vector<pollfd> fds(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        fds[i].fd = Fd(items[i].socket);
        fds[i].events = static_cast<short>((items[i].wantRead ? POLLIN : 0) |
                                           (items[i].wantWrite ? POLLOUT : 0));
        items[i].readable = items[i].writable = items[i].failed = false;
    }
    int r;
    do {
        r = ::poll(fds.data(), fds.size(), timeoutMs < 0 ? -1 : timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return FailErrno();
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i].readable = (fds[i].revents & POLLIN) != 0;
        items[i].writable = (fds[i].revents & POLLOUT) != 0;
        items[i].failed = (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    }
    return r;
}

bool RunningUnderWine() { return false; }

int OpenDescriptorCount() {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    int count = 0;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
    return count - 1;  // the directory's own descriptor
}

}  // namespace platform
