#include "platform/posix/ReadAhead.h"

#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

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

namespace platform::readahead {

namespace {

// Read-ahead: while a datagram socket is selected for FD_READ, a receive or FIONREAD that finds
// its queue empty takes every datagram waiting, up to a batch, with one recvmmsg. The datagrams
// are then served from the queue in the order they came: FIONREAD gives the size of the head,
// a peek copies it, a receive takes it, with the results and error numbers a receive from the
// system gives. AsyncSelect keeps FD_READ due while the queue holds a datagram, so each datagram
// still gets its notification; a burst of answers costs two system calls (a poll and a recvmmsg)
// per batch instead of four per datagram.
//
// Memory: the batch is read into one area shared by every socket, and each socket keeps only the
// datagrams it was given, copied out at their own size. What all sockets hold together stays under
// kReadAheadHeld: a batch reads no more datagrams than that room takes at the largest size, and a
// socket that finds no room is read the plain way, one datagram per receive. So a thousand
// sockets in one wait cost what arrives for them, within that bound, not a batch area each.
constexpr unsigned kReadAheadBatch = 32;
constexpr std::size_t kReadAheadSlot = 65536;  // larger than any IPv4 datagram
constexpr std::size_t kReadAheadHeld = 4u * 1024 * 1024;  // two full batches of the largest datagrams

std::size_t g_heldBytes = 0;  // under g_readAheadLock, as everything below

// The area a batch is read into, made at the first batch and kept.
std::uint8_t* SharedArea() {
    static const std::unique_ptr<std::uint8_t[]> area(new std::uint8_t[kReadAheadBatch * kReadAheadSlot]);
    return area.get();
}

// The datagrams of one batch, back to back at their own sizes, counted in g_heldBytes while held.
class HeldBatch {
public:
    HeldBatch() = default;
    HeldBatch(const HeldBatch&) = delete;
    HeldBatch& operator=(const HeldBatch&) = delete;
    ~HeldBatch() { Release(); }
    void Take(std::size_t size) {
        Release();
        if (size == 0) return;
        bytes_.reset(new std::uint8_t[size]);
        size_ = size;
        g_heldBytes += size;
    }
    void Release() {
        g_heldBytes -= size_;
        size_ = 0;
        bytes_.reset();
    }
    std::uint8_t* Data() const { return bytes_.get(); }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_ = 0;
};

struct QueuedDatagram {
    std::uint32_t length = 0;  // as sent; at most kReadAheadSlot of it is held
    std::size_t offset = 0;    // in the batch
    SockAddrIn from;
};

struct ReadAhead {
    bool filling = false;  // selected for FD_READ: empty queue reads a batch
    HeldBatch batch;
    std::array<QueuedDatagram, kReadAheadBatch> items;
    unsigned head = 0;
    unsigned count = 0;
    bool full = false;     // the last batch took as many datagrams as it had room for
    int pendingErrno = 0;  // a batch read found an error that the next receive must report
    // Selected, a batch read found nothing, and no look at the socket has seen data since: a
    // receive or size query knows the answer without asking. Notifications still come from the
    // looks at the socket, which are what tell of new data; a notification that finds nothing
    // (Windows' rule posts one after every receive that leaves data) then costs no system call.
    bool systemEmpty = false;
    const std::uint8_t* Slot(unsigned i) const { return batch.Data() + items[i].offset; }
    // The datagram at the head is taken: the batch goes when the last one has.
    void Pop() {
        ++head;
        if (--count == 0) batch.Release();
    }
};

struct Remembered {
    std::atomic<SocketType> type{SocketType::Unknown};
    std::atomic<bool> reportsReset{false};  // a datagram socket with IP_RECVERR on
    std::unique_ptr<ReadAhead> readAhead;   // under g_readAheadLock
};
constexpr std::size_t kRememberedHandles = 4096;
std::array<Remembered, kRememberedHandles> g_remembered;
std::mutex g_readAheadLock;

Remembered* RememberedOf(SOCKET s) {
    return s < kRememberedHandles ? &g_remembered[static_cast<std::size_t>(s)] : nullptr;
}

// Reads a batch into an empty queue without waiting; 0, or the errno of the first datagram's read.
// ENOBUFS: no room left under kReadAheadHeld; nothing was read, the system is to be asked.
int FillReadAhead(SOCKET s, ReadAhead& q) {
    if (q.filling && q.systemEmpty) return EAGAIN;
    const unsigned room = static_cast<unsigned>(
        std::min<std::size_t>(kReadAheadBatch, (kReadAheadHeld - std::min(g_heldBytes, kReadAheadHeld)) / kReadAheadSlot));
    if (room == 0) return ENOBUFS;
    std::uint8_t* const area = SharedArea();
    std::array<mmsghdr, kReadAheadBatch> messages{};
    std::array<iovec, kReadAheadBatch> pieces{};
    std::array<sockaddr_in, kReadAheadBatch> senders{};
    for (unsigned i = 0; i < room; ++i) {
        pieces[i] = {area + i * kReadAheadSlot, kReadAheadSlot};
        messages[i].msg_hdr.msg_iov = &pieces[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_name = &senders[i];
        messages[i].msg_hdr.msg_namelen = sizeof senders[i];
    }
    // MSG_TRUNC: each length is the datagram's own, even were it longer than its slot.
    const int n = ::recvmmsg(Fd(s), messages.data(), room, MSG_DONTWAIT | MSG_TRUNC, nullptr);
    if (n < 0) {
        const int e = errno;
        q.systemEmpty = q.filling && (e == EAGAIN || e == EWOULDBLOCK);
        return e;
    }
    q.head = 0;
    q.count = static_cast<unsigned>(n);
    q.full = q.count == room;
    std::size_t total = 0;
    for (unsigned i = 0; i < q.count; ++i) {
        q.items[i].length = messages[i].msg_len;
        q.items[i].offset = total;
        total += std::min<std::size_t>(messages[i].msg_len, kReadAheadSlot);
        q.items[i].from = messages[i].msg_hdr.msg_namelen >= sizeof(sockaddr_in) && senders[i].sin_family == AF_INET
                              ? SockAddrIn{senders[i].sin_addr.s_addr, ntohs(senders[i].sin_port)}
                              : SockAddrIn{};
    }
    q.batch.Take(total);
    // An empty datagram keeps no bytes; a batch of only those has no area to copy into at all.
    for (unsigned i = 0; i < q.count; ++i)
        if (const std::size_t kept = std::min<std::size_t>(q.items[i].length, kReadAheadSlot); kept != 0)
            std::memcpy(q.batch.Data() + q.items[i].offset, area + i * kReadAheadSlot, kept);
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
        if (e == ENOBUFS) return nullptr;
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
// g_readAheadLock. 0, or the errno of a failed look at the system.
int WaitingBytesTotal(SOCKET s, std::uint32_t& total) {
    Remembered* r = RememberedOf(s);
    if (r && !r->readAhead) r->readAhead = std::make_unique<ReadAhead>();  // served, then dropped
    std::uint64_t sum = 0;
    bool drained = false;  // a batch read just now took everything the system held
    if (r) {
        ReadAhead& q = *r->readAhead;
        if (q.count == 0 && q.pendingErrno == 0) {
            const int e = FillReadAhead(s, q);
            if (e != 0 && e != EAGAIN && e != EWOULDBLOCK && e != ENOBUFS) q.pendingErrno = e;
            drained = e == EAGAIN || e == EWOULDBLOCK || (e == 0 && !q.full);
        } else {
            // Read ahead already: counted from what is held, without asking the system again for
            // each datagram of a burst; what came behind the batch is counted with the next one.
            drained = true;
        }
        for (unsigned i = 0; i < q.count; ++i) sum += q.items[q.head + i].length;
    }
    int next = 0;
    if (!drained && ::ioctl(Fd(s), FIONREAD, &next) != 0) return errno;
    if (next > 0) sum += static_cast<std::uint64_t>(next);
    total = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(sum);
    return 0;
}

}  // namespace

void Remember(SOCKET s, SocketType type) {
    if (Remembered* r = RememberedOf(s)) {
        r->type.store(type, std::memory_order_relaxed);
        r->reportsReset.store(false, std::memory_order_relaxed);
        std::lock_guard lock(g_readAheadLock);
        r->readAhead.reset();
    }
}

bool IsDatagram(SOCKET s) {
    if (const Remembered* r = RememberedOf(s)) {
        const SocketType known = r->type.load(std::memory_order_relaxed);
        if (known != SocketType::Unknown) return known == SocketType::Datagram;
    }
    int type = 0;
    socklen_t len = sizeof type;
    return ::getsockopt(Fd(s), SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_DGRAM;
}

void NoteReportsReset(SOCKET s, bool on) {
    if (Remembered* r = RememberedOf(s)) r->reportsReset.store(on, std::memory_order_relaxed);
}

bool ReportsReset(SOCKET s) {
    const Remembered* r = RememberedOf(s);
    return r && r->reportsReset.load(std::memory_order_relaxed);
}

QueuedReceive Receive(SOCKET s, std::span<std::uint8_t> buffer, bool peek, SockAddrIn* from) {
    std::lock_guard lock(g_readAheadLock);
    if (Remembered* r = RememberedOf(s); r && r->readAhead && r->readAhead->pendingErrno != 0) {
        return {QueuedReceive::Failed, 0, std::exchange(r->readAhead->pendingErrno, 0)};
    }
    int err = 0;
    if (ReadAhead* q = QueueWithDatagram(s, err)) {
        const QueuedDatagram& d = q->items[q->head];
        const std::size_t n = std::min<std::size_t>({d.length, kReadAheadSlot, buffer.size()});
        if (n > 0) std::memcpy(buffer.data(), q->Slot(q->head), n);
        if (from) *from = d.from;
        const std::uint32_t length = d.length;
        if (!peek) q->Pop();
        return {QueuedReceive::Datagram, length, 0};
    }
    if (err != 0) return {QueuedReceive::Failed, 0, err};
    return {};
}

bool WaitingSize(SOCKET s, std::uint32_t& size, int& error) {
    error = 0;
    std::lock_guard lock(g_readAheadLock);
    if (standin::WindowsRules()) {
        error = WaitingBytesTotal(s, size);
        return true;
    }
    int err = 0;
    if (const ReadAhead* q = QueueWithDatagram(s, err)) {
        size = q->items[q->head].length;
        return true;
    }
    return false;
}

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

}  // namespace platform::readahead
