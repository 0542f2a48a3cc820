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
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/posix/Notifications.h"
#include "platform/posix/StandinRules.h"

namespace platform {

namespace {

int g_startupCount = 0;  // start/stop are made by the owning thread only
HostLookup g_hostLookup;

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

// What the stand-in remembers of each socket it made, so that a receive does not ask the system
// again: the socket's type, and for a datagram socket selected for FD_READ the datagrams it has
// read ahead. Handles beyond the table are asked each time and read one datagram per call.
enum : std::uint8_t { kTypeUnknown = 0, kTypeStream = 1, kTypeDatagram = 2 };

// Read-ahead: while a datagram socket is selected for FD_READ, a receive or FIONREAD that finds
// its queue empty takes every datagram waiting, up to a batch, with one recvmmsg. The datagrams
// are then served from the queue in the order they came: FIONREAD gives the size of the head,
// a peek copies it, a receive takes it, with the results and error numbers a receive from the
// system gives. AsyncSelect keeps FD_READ due while the queue holds a datagram, so each datagram
// still gets its notification; a burst of answers costs two system calls (a poll and a recvmmsg)
// per batch instead of four per datagram.
constexpr unsigned kReadAheadBatch = 32;
constexpr std::size_t kReadAheadSlot = 65536;  // larger than any IPv4 datagram

struct QueuedDatagram {
    std::uint32_t length = 0;  // as sent; the slot holds at most kReadAheadSlot of it
    SockAddrIn from;
};

struct ReadAhead {
    bool filling = false;                     // selected for FD_READ: empty queue reads a batch
    std::unique_ptr<std::uint8_t[]> storage;  // kReadAheadBatch slots, left untouched until used
    std::array<QueuedDatagram, kReadAheadBatch> items;
    unsigned head = 0;
    unsigned count = 0;
    int pendingErrno = 0;  // a batch read found an error that the next receive must report
    // Selected, a batch read found nothing, and no look at the socket has seen data since: a
    // receive or size query knows the answer without asking. Notifications still come from the
    // looks at the socket, which are what tell of new data; a notification that finds nothing
    // (Windows' rule posts one after every receive that leaves data) then costs no system call.
    bool systemEmpty = false;
    const std::uint8_t* Slot(unsigned i) const { return storage.get() + i * kReadAheadSlot; }
};

struct Remembered {
    std::atomic<std::uint8_t> type{kTypeUnknown};
    std::atomic<bool> reportsReset{false};  // a datagram socket with IP_RECVERR on
    std::unique_ptr<ReadAhead> readAhead;  // under g_readAheadLock
};
constexpr std::size_t kRememberedHandles = 4096;
std::array<Remembered, kRememberedHandles> g_remembered;
std::mutex g_readAheadLock;

Remembered* RememberedOf(SOCKET s) {
    return s < kRememberedHandles
               ? &g_remembered[static_cast<std::size_t>(s)]
               : nullptr;
}

// A new socket on this number (or none): nothing of an earlier one may carry over.
void Remember(SOCKET s, std::uint8_t type) {
    if (Remembered* r = RememberedOf(s)) {
        r->type.store(type, std::memory_order_relaxed);
        r->reportsReset.store(false, std::memory_order_relaxed);
        std::lock_guard lock(g_readAheadLock);
        r->readAhead.reset();
    }
}

void SetReportsReset(SOCKET s, bool on) {
    ReportPortUnreachable(Fd(s), on);
    if (Remembered* r = RememberedOf(s)) r->reportsReset.store(on, std::memory_order_relaxed);
}

// The errno of a reset the system holds for a socket that reports it, 0 when there is none. Asked
// before a receive is served from what was read ahead: on Windows the reset is news for the very
// next receive, whatever waits behind it. Only sockets that report resets pay for the question.
int PendingReset(SOCKET s) {
    const Remembered* r = RememberedOf(s);
    if (!r || !r->reportsReset.load(std::memory_order_relaxed)) return 0;
    pollfd p{Fd(s), 0, 0};
    if (::poll(&p, 1, 0) != 1 || !(p.revents & POLLERR)) return 0;
    int err = 0;
    socklen_t len = sizeof err;
    (void)::getsockopt(Fd(s), SOL_SOCKET, SO_ERROR, &err, &len);
    if (err == 0) DrainErrorQueue(Fd(s));
    return err;
}

bool IsDatagram(SOCKET s) {
    if (const Remembered* r = RememberedOf(s)) {
        const std::uint8_t known = r->type.load(std::memory_order_relaxed);
        if (known != kTypeUnknown) return known == kTypeDatagram;
    }
    int type = 0;
    socklen_t len = sizeof type;
    return ::getsockopt(Fd(s), SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_DGRAM;
}

// Reads a batch into an empty queue without waiting; 0, or the errno of the first datagram's read.
int FillReadAhead(SOCKET s, ReadAhead& q) {
    if (q.filling && q.systemEmpty) return EAGAIN;
    if (!q.storage) q.storage.reset(new std::uint8_t[kReadAheadBatch * kReadAheadSlot]);
    std::array<mmsghdr, kReadAheadBatch> messages{};
    std::array<iovec, kReadAheadBatch> pieces{};
    std::array<sockaddr_in, kReadAheadBatch> senders{};
    for (unsigned i = 0; i < kReadAheadBatch; ++i) {
        pieces[i] = {q.storage.get() + i * kReadAheadSlot, kReadAheadSlot};
        messages[i].msg_hdr.msg_iov = &pieces[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_name = &senders[i];
        messages[i].msg_hdr.msg_namelen = sizeof senders[i];
    }
    // MSG_TRUNC: each length is the datagram's own, even were it longer than its slot.
    const int n = ::recvmmsg(Fd(s), messages.data(), kReadAheadBatch, MSG_DONTWAIT | MSG_TRUNC, nullptr);
    if (n < 0) {
        const int e = errno;
        q.systemEmpty = q.filling && (e == EAGAIN || e == EWOULDBLOCK);
        return e;
    }
    q.head = 0;
    q.count = static_cast<unsigned>(n);
    for (unsigned i = 0; i < q.count; ++i) {
        q.items[i].length = messages[i].msg_len;
        q.items[i].from = messages[i].msg_hdr.msg_namelen >= sizeof(sockaddr_in) && senders[i].sin_family == AF_INET
                              ? FromNative(senders[i])
                              : SockAddrIn{};
    }
    return 0;
}

// The socket's read-ahead queue with at least one datagram in it, reading a batch when it is empty
// and selected; nullptr when there is none (the caller asks the system). err: the errno of a
// failed batch read, EAGAIN included: the system was asked just now and had nothing.
ReadAhead* QueueWithDatagram(SOCKET s, int& err) {
    err = 0;
    Remembered* r = RememberedOf(s);
    if (!r || !r->readAhead) return nullptr;
    ReadAhead& q = *r->readAhead;
    if (q.count == 0) {
        if (!q.filling) {
            // No longer selected (or never, when a size query read ahead) and drained: back to
            // plain receives.
            if (q.pendingErrno == 0) r->readAhead.reset();
            return nullptr;
        }
        const int e = FillReadAhead(s, q);
        if (e != 0) {
            err = e;
            return nullptr;
        }
    }
    return q.count > 0 ? &q : nullptr;
}

// FIONREAD of a datagram socket by Windows' rule: the bytes of every datagram waiting, not the
// first one's size (ioctlsocket reference: "the total amount of data queued in the socket's input
// buffer", unlike Linux's FIONREAD and Wine's, which give the first datagram's). The stand-in reads
// a batch ahead to count it: what it holds, plus the next datagram the system still holds when a
// batch read just now was a full one. What comes behind a batch is counted with the next batch, so
// the count may fall short of Windows' own, never to 0 while a datagram waits. Caller holds
// g_readAheadLock.
int WaitingBytesTotal(SOCKET s, std::uint32_t& total) {
    Remembered* r = RememberedOf(s);
    if (r && !r->readAhead) r->readAhead = std::make_unique<ReadAhead>();  // served, then dropped
    std::uint64_t sum = 0;
    bool drained = false;  // a batch read just now took everything the system held
    if (r) {
        ReadAhead& q = *r->readAhead;
        if (q.count == 0 && q.pendingErrno == 0) {
            const int e = FillReadAhead(s, q);
            if (e != 0 && e != EAGAIN && e != EWOULDBLOCK) q.pendingErrno = e;
            drained = e == EAGAIN || e == EWOULDBLOCK || (e == 0 && q.count < kReadAheadBatch);
        } else {
            // Read ahead already: counted from what is held, without asking the system again for
            // each datagram of a burst; what came behind the batch is counted with the next one.
            drained = true;
        }
        for (unsigned i = 0; i < q.count; ++i) sum += q.items[q.head + i].length;
    }
    int next = 0;
    if (!drained && ::ioctl(Fd(s), FIONREAD, &next) != 0) return FailErrno();
    if (next > 0) sum += static_cast<std::uint64_t>(next);
    total = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(sum);
    return 0;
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
    const bool datagram = IsDatagram(s);
    if (datagram) {
        if (const int reset = PendingReset(s)) return Fail(ReceiveError(s, true, reset));
        std::lock_guard lock(g_readAheadLock);
        int err = 0;
        if (Remembered* r = RememberedOf(s); r && r->readAhead && r->readAhead->pendingErrno != 0) {
            err = std::exchange(r->readAhead->pendingErrno, 0);
            return Fail(ReceiveError(s, true, err));
        }
        if (ReadAhead* q = QueueWithDatagram(s, err)) {
            const QueuedDatagram& d = q->items[q->head];
            const std::size_t n = std::min<std::size_t>({d.length, kReadAheadSlot, buffer.size()});
            if (n > 0) std::memcpy(buffer.data(), q->Slot(q->head), n);
            if (from) *from = d.from;
            const std::uint32_t length = d.length;
            if (!(flags & WS_MSG_PEEK)) {
                ++q->head;
                --q->count;
            }
            if (length > buffer.size()) return Fail(WSAEMSGSIZE);
            return static_cast<int>(length);
        }
        // Nothing waits (a selected socket does not block): known without asking again.
        if (err == EAGAIN || err == EWOULDBLOCK) {
            reenable.foundNothing = true;
            return Fail(WSAEWOULDBLOCK);
        }
        if (err != 0) return Fail(ReceiveError(s, true, err));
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

int LookupNative(std::string_view name, std::vector<std::uint32_t>& addresses) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string host(name);
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (rc != 0) return WinsockErrorFromLookup(rc);
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addr) {
            addresses.push_back(reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr);
        }
    }
    ::freeaddrinfo(list);
    return addresses.empty() ? WSANO_DATA : 0;
}

// Text up to the first NUL, as the C calls would see it.
std::string CText(std::string_view text) {
    const auto nul = text.find('\0');
    return std::string(nul == std::string_view::npos ? text : text.substr(0, nul));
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

int WSAGetLastError() { return standin::LastErrorSlot(); }
void WSASetLastError(int error) { standin::LastErrorSlot() = error; }

int WinsockErrorFromErrno(int err) {
    switch (err) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EAGAIN: case EINPROGRESS: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: case EBADF: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: case EPIPE: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: case EHOSTDOWN: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
    }
}

int WinsockErrorFromLookup(int eaiCode) {
    switch (eaiCode) {
    case 0: return 0;
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_FAIL: return WSANO_RECOVERY;
#ifdef EAI_NODATA
    case EAI_NODATA: return WSANO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return WSANO_DATA;
#endif
    case EAI_FAMILY: return WSAEAFNOSUPPORT;
    case EAI_SOCKTYPE: return WSAESOCKTNOSUPPORT;
    case EAI_BADFLAGS: return WSAEINVAL;
    case EAI_MEMORY: return WSAENOBUFS;
    case EAI_SERVICE: return WSAHOST_NOT_FOUND;
    case EAI_SYSTEM: return WinsockErrorFromErrno(errno);
    default: return WSANO_RECOVERY;
    }
}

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
    Remember(s, nativeType == SOCK_DGRAM ? kTypeDatagram : kTypeStream);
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
    Remember(s, kTypeUnknown);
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
    Remember(c, kTypeStream);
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
        return Fail(ReceiveError(s, IsDatagram(s), err));
    }
    return static_cast<int>(r);
}

int recv(SOCKET s, std::span<std::uint8_t> buffer, int flags) {
    return ReceiveFrom(s, buffer, flags, nullptr);
}

int recvfrom(SOCKET s, std::span<std::uint8_t> buffer, int flags, SockAddrIn* from) {
    return ReceiveFrom(s, buffer, flags, from);
}

int sendto(SOCKET s, std::span<const std::uint8_t> bytes, int flags, std::string_view ip,
           int port) {
    const std::uint32_t address = inet_addr(ip);
    if (address == INADDR_NONE_VALUE && CText(ip) != "255.255.255.255") return Fail(WSAEINVAL);
    if (port < 0 || port > 65535) return Fail(WSAEINVAL);
    return sendto(s, bytes, flags, SockAddrIn{address, static_cast<std::uint16_t>(port)});
}

int recvfrom(SOCKET s, std::span<std::uint8_t> buffer, int flags, std::string& fromIp,
             int& fromPort) {
    SockAddrIn from;
    int r = ReceiveFrom(s, buffer, flags, &from);
    if (r != SOCKET_ERROR || standin::LastErrorSlot() == WSAEMSGSIZE) {
        fromIp = inet_ntoa(from.address);
        fromPort = from.port;
    }
    return r;
}

int ioctlsocket(SOCKET s, std::uint32_t cmd, std::uint32_t* argp) {
    if (!argp) return Fail(WSAEFAULT);
    if (cmd == WS_FIONREAD) {
        if (IsDatagram(s)) {
            std::lock_guard lock(g_readAheadLock);
            if (standin::WindowsRules()) return WaitingBytesTotal(s, *argp);
            int err = 0;
            if (const ReadAhead* q = QueueWithDatagram(s, err)) {
                *argp = q->items[q->head].length;
                return 0;
            }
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
    if (!IsDatagram(s)) return Fail(WSAEINVAL);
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

std::string GetHostNameText() {
    char name[256] = {};
    if (gethostname(std::span<char>(name, sizeof name)) != 0) return {};
    return name;
}

std::uint32_t inet_addr(std::string_view text) {
    const std::string c = CText(text);
    if (c.empty()) return INADDR_NONE_VALUE;
    return ::inet_addr(c.c_str());
}

std::string inet_ntoa(std::uint32_t address) {
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

std::uint16_t HostToNetworkShort(std::uint16_t value) { return htons(value); }
std::uint16_t NetworkToHostShort(std::uint16_t value) { return ntohs(value); }

int gethostbyname(std::string_view name, std::vector<std::uint32_t>& addresses) {
    addresses.clear();
    const std::string host = CText(name);
    in_addr numeric{};
    if (!host.empty() && ::inet_aton(host.c_str(), &numeric) != 0) {
        addresses.push_back(numeric.s_addr);
        return 0;
    }
    // The empty name is the local host, as on Windows.
    const std::string looked = host.empty() ? GetHostNameText() : host;
    if (looked.empty()) return Fail(WSANO_DATA);
    int rc = g_hostLookup ? g_hostLookup(looked, addresses) : LookupNative(looked, addresses);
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
    if (g_hostLookup && family == WS_AF_INET && !h.empty()) {
        in_addr numeric{};
        if (::inet_aton(h.c_str(), &numeric) == 0) {
            std::vector<std::uint32_t> addresses;
            if (int rc = g_hostLookup(h, addresses)) return rc;
            for (std::uint32_t a : addresses) texts.push_back(inet_ntoa(a));
            return 0;
        }
    }
    addrinfo hints{};
    hints.ai_family = family == WS_AF_INET ? AF_INET : AF_INET6;
    hints.ai_flags = (flags & WS_AI_PASSIVE) ? AI_PASSIVE : 0;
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

HostLookup SetHostLookup(HostLookup lookup) { return std::exchange(g_hostLookup, std::move(lookup)); }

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

namespace readahead {

void Select(SOCKET s, bool on) {
    Remembered* r = RememberedOf(s);
    if (!r) return;
    std::lock_guard lock(g_readAheadLock);
    if (on && !r->readAhead) r->readAhead = std::make_unique<ReadAhead>();
    if (r->readAhead) {
        r->readAhead->filling = on;
        r->readAhead->systemEmpty = false;
    }
}

bool HasQueuedDatagram(SOCKET s) {
    const Remembered* r = RememberedOf(s);
    if (!r) return false;
    std::lock_guard lock(g_readAheadLock);
    return r->readAhead && r->readAhead->count > 0;
}

void SystemHasData(SOCKET s) {
    Remembered* r = RememberedOf(s);
    if (!r) return;
    std::lock_guard lock(g_readAheadLock);
    if (r->readAhead) r->readAhead->systemEmpty = false;
}

}  // namespace readahead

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
