// The socket stand-in: Winsock's numbers for system errors and look-ups, its answers for options,
// addresses and datagrams, and sends that never raise a signal.
#include <gtest/gtest.h>

#include <cerrno>
#include <netdb.h>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Winsock.h"
#include "platform/TestHooks.h"
#include "platform/posix/Notifications.h"

namespace {

using namespace platform;
// The system's own socket calls are visible here too (for the look-up codes): name ours.
using platform::accept;
using platform::bind;
using platform::closesocket;
using platform::connect;
using platform::gethostbyname;
using platform::getsockname;
using platform::getsockopt;
using platform::inet_addr;
using platform::inet_ntoa;
using platform::ioctlsocket;
using platform::listen;
using platform::recv;
using platform::recvfrom;
using platform::send;
using platform::sendto;
using platform::setsockopt;
using platform::socket;

// Each errno value maps to one Winsock number, and several share one: EAGAIN, EWOULDBLOCK and
// EINPROGRESS all give 10035, a broken pipe reads as a reset (10054), and a bad descriptor as not
// a socket (10038). Zero stays zero.
TEST(Winsock, SystemErrorsMapToWinsockNumbers) {
    const std::vector<std::pair<int, int>> cases = {
        {0, 0}, {EAGAIN, 10035}, {EWOULDBLOCK, 10035}, {EINPROGRESS, 10035}, {ECONNREFUSED, 10061},
        {EADDRNOTAVAIL, 10049}, {EMSGSIZE, 10040}, {EADDRINUSE, 10048}, {ECONNRESET, 10054},
        {EPIPE, 10054}, {ENOTCONN, 10057}, {EISCONN, 10056}, {ETIMEDOUT, 10060}, {ENETUNREACH, 10051},
        {EHOSTUNREACH, 10065}, {EBADF, 10038}, {ENOTSOCK, 10038}, {EACCES, 10013}, {EINVAL, 10022},
        {EMFILE, 10024}, {EAFNOSUPPORT, 10047}, {EOPNOTSUPP, 10045}, {ENOBUFS, 10055}, {EINTR, 10004},
        {EALREADY, 10037}, {ECONNABORTED, 10053}, {ENETDOWN, 10050},
    };
    for (const auto& [err, expected] : cases) EXPECT_EQ(WinsockErrorFromErrno(err), expected) << err;
    // Look-up failures from the resolver map separately, into 11001 to 11003, except an
    // unsupported family, which shares the socket number 10047.
    const std::vector<std::pair<int, int>> lookups = {
        {0, 0}, {EAI_NONAME, 11001}, {EAI_AGAIN, 11002}, {EAI_FAIL, 11003}, {EAI_FAMILY, 10047}};
    for (const auto& [code, expected] : lookups) EXPECT_EQ(WinsockErrorFromLookup(code), expected) << code;
}

TEST(Winsock, OptionsAnswerAsWinsockDoes) {
    const SOCKET u = socket(WS_AF_INET, WS_SOCK_DGRAM, WS_IPPROTO_UDP);
    const SOCKET t = socket(WS_AF_INET, WS_SOCK_STREAM, WS_IPPROTO_TCP);
    std::int32_t v = 0;
    // A datagram socket reports 65507 as its largest message; a stream socket has no such limit,
    // and the question fails with WSAENOPROTOOPT.
    ASSERT_EQ(getsockopt(u, WS_SOL_SOCKET, WS_SO_MAX_MSG_SIZE, &v), 0);
    EXPECT_EQ(v, 65507);
    EXPECT_EQ(getsockopt(t, WS_SOL_SOCKET, WS_SO_MAX_MSG_SIZE, &v), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
    ASSERT_EQ(getsockopt(t, WS_SOL_SOCKET, WS_SO_SNDBUF, &v), 0);
    EXPECT_GT(v, 0);
    // Broadcast set to 1 reads back as 1, and the type option reads back as the type the socket
    // was made with.
    ASSERT_EQ(setsockopt(u, WS_SOL_SOCKET, WS_SO_BROADCAST, 1), 0);
    ASSERT_EQ(getsockopt(u, WS_SOL_SOCKET, WS_SO_BROADCAST, &v), 0);
    EXPECT_EQ(v, 1);
    ASSERT_EQ(getsockopt(u, WS_SOL_SOCKET, WS_SO_TYPE, &v), 0);
    EXPECT_EQ(v, WS_SOCK_DGRAM);
    EXPECT_EQ(getsockopt(u, 6, 1, &v), SOCKET_ERROR);
    EXPECT_EQ(getsockopt(u, WS_SOL_SOCKET, WS_SO_SNDBUF, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    closesocket(u);
    closesocket(t);
}

TEST(Winsock, BadHandlesFamiliesAndTypesAreRefused) {
    // Closing -1, or a socket already closed, fails with WSAENOTSOCK: a closed number no longer
    // names a socket.
    EXPECT_EQ(closesocket(-1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    const SOCKET s = socket(WS_AF_INET, WS_SOCK_DGRAM, 0);
    ASSERT_EQ(closesocket(s), 0);
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    // An IPv6 family, an unknown type and a protocol that does not match the type each give
    // INVALID_SOCKET with its own error.
    EXPECT_EQ(socket(WS_AF_INET6, WS_SOCK_DGRAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
    EXPECT_EQ(socket(WS_AF_INET, 3, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAESOCKTNOSUPPORT);
    EXPECT_EQ(socket(WS_AF_INET, WS_SOCK_DGRAM, WS_IPPROTO_TCP), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEPROTONOSUPPORT);
    std::uint8_t b = 0;
    // Sending on -1 fails the same way as closing it.
    EXPECT_EQ(send(-1, {&b, 1}, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST(Winsock, ADatagramLongerThanTheBufferFailsWithMessageTooLong) {
    const SOCKET s = socket(WS_AF_INET, WS_SOCK_DGRAM, 0);
    ASSERT_EQ(bind(s, {inet_addr("127.0.0.1"), 0}), 0);
    SockAddrIn self;
    getsockname(s, &self);
    // A five-byte datagram sent to itself; the poll waits until it has arrived, so the waiting
    // size is its full five bytes.
    const std::vector<std::uint8_t> datagram = {1, 2, 3, 4, 5};
    ASSERT_EQ(sendto(s, datagram, 0, self), 5);
    PollItem item{s, true};
    ASSERT_EQ(PollSockets({&item, 1}, 5000), 1);
    std::uint32_t waiting = 0;
    ASSERT_EQ(ioctlsocket(s, WS_FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 5u);

    std::uint8_t small[2] = {};
    SockAddrIn from;
    // A peek into two bytes fails with WSAEMSGSIZE, yet still fills the buffer with the datagram's
    // first two bytes and reports the sender.
    EXPECT_EQ(recvfrom(s, small, WS_MSG_PEEK, &from), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    EXPECT_EQ(small[0], 1);
    EXPECT_EQ(small[1], 2);
    EXPECT_EQ(from.port, self.port) << "the sender is reported all the same";
    ASSERT_EQ(ioctlsocket(s, WS_FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 5u) << "a peek leaves the datagram";
    // A real receive into the same buffer fails the same way but removes the datagram, so the
    // waiting size drops to 0.
    EXPECT_EQ(recv(s, small, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    ASSERT_EQ(ioctlsocket(s, WS_FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0u) << "a read takes it, even cut short";
    closesocket(s);
}

// The waiting size is the size of the datagram at the head of the queue, whichever way the one
// before it was taken, and 0 for an empty datagram as for an empty queue; by Windows' rule it is
// the bytes of every datagram from the head on.
TEST(Winsock, TheWaitingSizeFollowsTheHeadOfTheQueueThroughEveryKindOfRead) {
    // One datagram per step, all sent before any is read, then taken in this order; sizes 0, 12
    // and 3 cover the empty datagram and reads too short for a 2-byte buffer.
    struct Step {
        const char* take;  // how the head datagram is taken after a peek
        std::size_t size;  // its size
    };
    const Step steps[] = {
        {"recv", 7}, {"recvfrom", 0}, {"recv cut short", 12}, {"recvfrom cut short", 3}, {"recv", 1},
    };
    const SOCKET s = socket(WS_AF_INET, WS_SOCK_DGRAM, 0);
    ASSERT_EQ(bind(s, {inet_addr("127.0.0.1"), 0}), 0);
    SockAddrIn self;
    getsockname(s, &self);
    // Starts at 99, so a call that left the value unchanged would not pass as 0.
    std::uint32_t waiting = 99;
    ASSERT_EQ(ioctlsocket(s, WS_FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0u) << "nothing has come yet";
    for (const Step& step : steps) {
        const std::vector<std::uint8_t> datagram(step.size, static_cast<std::uint8_t>(step.size));
        ASSERT_EQ(sendto(s, datagram, 0, self), static_cast<int>(step.size));
    }
    PollItem item{s, true};
    ASSERT_EQ(PollSockets({&item, 1}, 5000), 1);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(std::string(step.take) + " of " + std::to_string(step.size) + " bytes");
        // Under the Windows rule the size counts this datagram and all behind it: at the first
        // step 7+0+12+3+1 = 23, at the third 12+3+1 = 16; otherwise it is only the head's size.
        std::size_t expected = step.size;
        if (FollowsWindowsSocketRules())
            for (std::size_t j = i + 1; j < std::size(steps); ++j) expected += steps[j].size;
        ASSERT_EQ(ioctlsocket(s, WS_FIONREAD, &waiting), 0);
        EXPECT_EQ(waiting, expected);
        std::vector<std::uint8_t> whole(64, 0xEE);
        SockAddrIn from;
        EXPECT_EQ(recvfrom(s, whole, WS_MSG_PEEK, &from), static_cast<int>(step.size));
        ASSERT_EQ(ioctlsocket(s, WS_FIONREAD, &waiting), 0);
        EXPECT_EQ(waiting, expected) << "a peek leaves the datagram at the head";
        const std::string take = step.take;
        // Cut-short reads use 2 bytes, so the 12- and 3-byte datagrams fail with WSAEMSGSIZE,
        // while the 7-, 0- and 1-byte ones fit in 64.
        std::vector<std::uint8_t> buffer(take.ends_with("cut short") ? 2 : 64);
        const int got = take.starts_with("recvfrom") ? recvfrom(s, buffer, 0, &from) : recv(s, buffer, 0);
        if (step.size > buffer.size()) {
            EXPECT_EQ(got, SOCKET_ERROR);
            EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
        } else {
            EXPECT_EQ(got, static_cast<int>(step.size));
        }
    }
    ASSERT_EQ(ioctlsocket(s, WS_FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0u) << "every datagram was taken";
    // A datagram that comes after the queue was seen empty is seen at once.
    const std::vector<std::uint8_t> late = {9, 9, 9, 9};
    // Sent after the queue was read empty; the size must show it at once rather than a stale 0.
    ASSERT_EQ(sendto(s, late, 0, self), 4);
    ASSERT_EQ(PollSockets({&item, 1}, 5000), 1);
    ASSERT_EQ(ioctlsocket(s, WS_FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 4u);
    closesocket(s);
}

// A closed socket's number comes back for the next socket made, by accept or by socket(); that
// socket reads as its own kind: a stream gives a short read and keeps the rest, a datagram longer
// than the buffer is cut with 10040.
class SocketNumberTakenOver : public ::testing::Test {
protected:
    // The listener member is made before this body runs, since it is initialised where it is
    // declared; the body binds it to a free loopback port and records that address in listening.
    SocketNumberTakenOver() {
        EXPECT_EQ(bind(listener, {inet_addr("127.0.0.1"), 0}), 0);
        EXPECT_EQ(listen(listener, 4), 0);
        getsockname(listener, &listening);
    }
    ~SocketNumberTakenOver() override { closesocket(listener); }

    // A datagram socket closed with a datagram unread whose waiting size was asked.
    static SOCKET ClosedDatagramSocketWithItsSizeAsked() {
        const SOCKET u = socket(WS_AF_INET, WS_SOCK_DGRAM, 0);
        EXPECT_EQ(bind(u, {inet_addr("127.0.0.1"), 0}), 0);
        SockAddrIn self;
        getsockname(u, &self);
        EXPECT_EQ(sendto(u, std::vector<std::uint8_t>(40, 1), 0, self), 40);
        PollItem item{u, true};
        EXPECT_EQ(PollSockets({&item, 1}, 5000), 1);
        std::uint32_t waiting = 0;
        EXPECT_EQ(ioctlsocket(u, WS_FIONREAD, &waiting), 0);
        EXPECT_EQ(waiting, 40u);
        // The number returned is no longer open; each test relies on the next socket made or
        // accepted receiving it, so nothing may be opened between this call and that one.
        EXPECT_EQ(closesocket(u), 0);
        return u;
    }
    // "hello" from one end of a connection read by the other, two bytes first.
    static void ReadsAsAStream(SOCKET from, SOCKET to) {
        // Where a datagram this long would fail a two-byte read with WSAEMSGSIZE, a stream must
        // return two bytes and keep three.
        const std::vector<std::uint8_t> hello = {'h', 'e', 'l', 'l', 'o'};
        ASSERT_EQ(send(from, hello, 0), 5);
        PollItem item{to, true};
        ASSERT_EQ(PollSockets({&item, 1}, 5000), 1);
        std::uint32_t waiting = 0;
        ASSERT_EQ(ioctlsocket(to, WS_FIONREAD, &waiting), 0);
        EXPECT_EQ(waiting, 5u) << "the stream's bytes, not the old datagram's size";
        std::uint8_t two[2] = {};
        ASSERT_EQ(recv(to, two, 0), 2);
        EXPECT_EQ(std::string(two, two + 2), "he");
        ASSERT_EQ(ioctlsocket(to, WS_FIONREAD, &waiting), 0);
        EXPECT_EQ(waiting, 3u) << "a short read of a stream keeps the rest";
        std::uint8_t rest[8] = {};
        ASSERT_EQ(recv(to, rest, 0), 3);
        EXPECT_EQ(std::string(rest, rest + 3), "llo");
    }

    const SOCKET listener = socket(WS_AF_INET, WS_SOCK_STREAM, 0);
    SockAddrIn listening;
};

TEST_F(SocketNumberTakenOver, AnAcceptedStreamOnADatagramSocketsNumber) {
    // The client connects before the datagram socket is made and closed, so the accept is the
    // first socket made after that close and should take its number.
    const SOCKET c = socket(WS_AF_INET, WS_SOCK_STREAM, 0);
    ASSERT_EQ(connect(c, listening), 0);
    const SOCKET old = ClosedDatagramSocketWithItsSizeAsked();
    const SOCKET a = accept(listener, nullptr);
    ASSERT_EQ(a, old) << "the lowest free number is given again";
    ReadsAsAStream(c, a);
    closesocket(a);
    closesocket(c);
}

TEST_F(SocketNumberTakenOver, AStreamMadeOnADatagramSocketsNumber) {
    // Here socket() itself takes the freed number; the stream is then checked with the accepted
    // end writing to it.
    const SOCKET old = ClosedDatagramSocketWithItsSizeAsked();
    const SOCKET c = socket(WS_AF_INET, WS_SOCK_STREAM, 0);
    ASSERT_EQ(c, old);
    ASSERT_EQ(connect(c, listening), 0);
    const SOCKET a = accept(listener, nullptr);
    ASSERT_NE(a, INVALID_SOCKET);
    ReadsAsAStream(a, c);
    closesocket(a);
    closesocket(c);
}

TEST_F(SocketNumberTakenOver, ADatagramSocketMadeOnAnAcceptedStreamsNumber) {
    const SOCKET c = socket(WS_AF_INET, WS_SOCK_STREAM, 0);
    ASSERT_EQ(connect(c, listening), 0);
    const SOCKET a = accept(listener, nullptr);
    ASSERT_NE(a, INVALID_SOCKET);
    // The reverse case: an accepted stream is closed, and a datagram socket takes its number.
    ASSERT_EQ(closesocket(a), 0);
    const SOCKET d = socket(WS_AF_INET, WS_SOCK_DGRAM, 0);
    ASSERT_EQ(d, a);
    ASSERT_EQ(bind(d, {inet_addr("127.0.0.1"), 0}), 0);
    SockAddrIn self;
    getsockname(d, &self);
    ASSERT_EQ(sendto(d, std::vector<std::uint8_t>(40, 1), 0, self), 40);
    PollItem item{d, true};
    ASSERT_EQ(PollSockets({&item, 1}, 5000), 1);
    std::uint8_t two[2] = {};
    // The 40-byte datagram still fails a two-byte read with WSAEMSGSIZE, and it is gone
    // afterwards.
    EXPECT_EQ(recv(d, two, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    std::uint32_t waiting = 99;
    ASSERT_EQ(ioctlsocket(d, WS_FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0u) << "the cut datagram is gone";
    closesocket(d);
    closesocket(c);
}

TEST(Winsock, SendingToAClosedConnectionFailsWithoutASignal) {
    const SOCKET l = socket(WS_AF_INET, WS_SOCK_STREAM, 0);
    ASSERT_EQ(bind(l, {inet_addr("127.0.0.1"), 0}), 0);
    ASSERT_EQ(listen(l, 1), 0);
    SockAddrIn name;
    getsockname(l, &name);
    const SOCKET c = socket(WS_AF_INET, WS_SOCK_STREAM, 0);
    ASSERT_EQ(connect(c, name), 0);
    const SOCKET a = accept(l, nullptr);
    ASSERT_NE(a, INVALID_SOCKET);
    // The peer closes without reading, and the first sends can still succeed before the reset
    // comes back, so the loop sends up to 200 blocks of 1000 bytes, polling 10 ms after each,
    // until one fails.
    closesocket(a);
    const std::vector<std::uint8_t> bytes(1000, 7);
    int result = 0;
    for (int i = 0; i < 200 && result != SOCKET_ERROR; ++i) {
        result = send(c, bytes, 0);
        PollItem item{c, true};
        PollSockets({&item, 1}, 10);
    }
    // Reaching this line at all shows that no signal ended the process; the failure reads as
    // WSAECONNRESET.
    EXPECT_EQ(result, SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    closesocket(c);
    closesocket(l);
}

TEST(Winsock, StartAndStopAreCountedAndOldVersionsRefused) {
    // Other code may have started Winsock already, so the counts are checked relative to before.
    const int before = WSAStartupCount();
    // Version 0x0001 is refused and not counted; 0x0101 and 0x0202 are each counted, and each
    // cleanup takes one back.
    EXPECT_EQ(WSAStartup(0x0001), WSAVERNOTSUPPORTED);
    EXPECT_EQ(WSAStartup(0x0101), 0);
    EXPECT_EQ(WSAStartup(0x0202), 0);
    EXPECT_EQ(WSAStartupCount(), before + 2);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSAStartupCount(), before);
    // An extra cleanup is checked only when nothing was started before, since otherwise it would
    // just undo a start still in use.
    if (before == 0) {
        EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    }
}

TEST(MessageBoxStandIn, WritesOneLineUntilTheApplicationInstallsItsOwn) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox("Non è stata rilevata nessuna postazione Server in rete.", "Ricerca Server"), IDOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Ricerca Server: Non è stata rilevata nessuna postazione Server in rete.\n");
    std::string shown;
    // An installed handler receives text, caption and flags, and whatever it returns, here 7, is
    // what MessageBox returns.
    const auto previous = SetMessageBoxHandler([&](const std::string& text, const std::string& caption, std::int32_t) {
        shown = caption + "/" + text;
        return 7;
    });
    EXPECT_EQ(MessageBox("text", "title", MB_ICONERROR), 7);
    EXPECT_EQ(shown, "title/text");
    SetMessageBoxHandler(previous);
}

}  // namespace
