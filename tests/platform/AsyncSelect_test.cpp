// Socket notifications as window messages, with the rules of when each is posted again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/AsyncSelect.h"
#include "platform/MessageLoop.h"
#include "platform/System.h"
#include "platform/Winsock.h"
#include "platform/TestHooks.h"

namespace {

using namespace platform;
constexpr std::uint32_t kMsg = 0x801;

struct Note {
    SOCKET socket;
    std::int32_t event;
    std::int32_t error;
    bool operator==(const Note&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Note& n) {
    return os << "{" << n.socket << ", " << n.event << ", " << n.error << "}";
}

// A window that records every notification it gets.
class AsyncSelectNotes : public ::testing::Test {
protected:
    AsyncSelectNotes() {
        // Windows refuses every socket call before a start.
        EXPECT_EQ(WSAStartup(0x0202), 0);
        SetWindowProc(hwnd, [this](HWND, std::uint32_t m, WPARAM wp, LPARAM lp) {
            if (m == kMsg) notes.push_back({wp, WSAGetSelectEvent(lp), WSAGetSelectError(lp)});
            return 0;
        });
    }
    ~AsyncSelectNotes() override {
        for (SOCKET s : owned) closesocket(s);
        DoEvents();
        DestroyWindow(hwnd);
        WSACleanup();
    }
    SOCKET Udp() {
        const SOCKET s = socket(WS_AF_INET, WS_SOCK_DGRAM, 0);
        EXPECT_EQ(bind(s, {inet_addr("127.0.0.1"), 0}), 0);
        owned.push_back(s);
        return s;
    }
    SOCKET Tcp() {
        const SOCKET s = socket(WS_AF_INET, WS_SOCK_STREAM, 0);
        owned.push_back(s);
        return s;
    }
    SOCKET Listener(int& port) {
        const SOCKET s = Tcp();
        EXPECT_EQ(bind(s, {inet_addr("127.0.0.1"), 0}), 0);
        EXPECT_EQ(listen(s, 8), 0);
        SockAddrIn name;
        getsockname(s, &name);
        port = name.port;
        return s;
    }
    static int PortOf(SOCKET s) {
        SockAddrIn name;
        getsockname(s, &name);
        return name.port;
    }
    // Processes messages for a short while and hands over what came. Used only to show that
    // nothing (more) arrives: a notification that is due is awaited with Expect, never timed.
    std::vector<Note> Settle(int ms = 60) {
        const auto deadline = System().Now() + std::chrono::milliseconds(ms);
        while (System().Now() < deadline) {
            WaitForEvents(deadline);
            DoEvents();
        }
        std::vector<Note> out;
        out.swap(notes);
        return out;
    }
    // Processes messages until every expected notification came (generous limit), then settles
    // briefly so that an unexpected extra one shows too: exactly these, in this order.
    ::testing::AssertionResult Arrive(const std::vector<Note>& expected) {
        const auto deadline = System().Now() + std::chrono::seconds(10);
        while (!Contains(notes, expected) && System().Now() < deadline) {
            WaitForEvents(deadline);
            DoEvents();
        }
        const std::vector<Note> got = Settle();
        if (got == expected) return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << "got";
        for (const Note& n : got) failure << " " << n;
        return failure;
    }
    // Processes messages until a notification of this event arrived for s (bounded).
    bool WaitFor(SOCKET s, std::int32_t event) {
        const auto deadline = System().Now() + std::chrono::seconds(10);
        for (;;) {
            for (const Note& n : notes)
                if (n.socket == s && n.event == event) return true;
            if (System().Now() >= deadline) return false;
            WaitForEvents(deadline);
            DoEvents();
        }
    }
    // Every expected note is among the ones received, each counted once.
    static bool Contains(std::vector<Note> got, const std::vector<Note>& expected) {
        for (const Note& e : expected) {
            const auto at = std::find(got.begin(), got.end(), e);
            if (at == got.end()) return false;
            got.erase(at);
        }
        return true;
    }

    HWND hwnd = CreateWindowEx("STATIC", "NOTES");
    std::vector<Note> notes;
    std::vector<SOCKET> owned;
};

TEST_F(AsyncSelectNotes, DatagramReadIsPostedOnceUntilAReceiveAndAgainWhileDataWaits) {
    const SOCKET s = Udp();
    const SOCKET sender = Udp();
    ASSERT_EQ(WSAAsyncSelect(s, hwnd, kMsg, FD_READ | FD_WRITE), 0);
    EXPECT_TRUE(Arrive({{s, FD_WRITE, 0}})) << "a datagram socket is writable at once";

    const std::uint8_t a = 'a', b = 'b';
    sendto(sender, {&a, 1}, 0, SockAddrIn{inet_addr("127.0.0.1"), static_cast<std::uint16_t>(PortOf(s))});
    sendto(sender, {&b, 1}, 0, SockAddrIn{inet_addr("127.0.0.1"), static_cast<std::uint16_t>(PortOf(s))});
    EXPECT_TRUE(Arrive({{s, FD_READ, 0}})) << "one read notification for two datagrams";

    std::uint8_t buffer[8];
    EXPECT_EQ(recv(s, {buffer, 8}, WS_MSG_PEEK), 1);  // a peek re-enables too
    EXPECT_TRUE(Arrive({{s, FD_READ, 0}}));
    EXPECT_EQ(recv(s, {buffer, 8}, 0), 1);
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_TRUE(Arrive({{s, FD_READ, 0}})) << "the second datagram still waits";
    EXPECT_EQ(recv(s, {buffer, 8}, 0), 1);
    EXPECT_EQ(buffer[0], 'b');
    EXPECT_TRUE(Settle().empty());

    // Each receive that leaves data may bring one more: a handler that peeks and then takes while
    // a second datagram waits gets one or two. Windows documents one per receive; Wine merges the
    // two when its server has not posted the first yet; the stand-in always merges them, since a
    // notification per receive would double the work of every answer in a burst.
    const std::uint8_t c = 'c', d = 'd';
    sendto(sender, {&c, 1}, 0, SockAddrIn{inet_addr("127.0.0.1"), static_cast<std::uint16_t>(PortOf(s))});
    sendto(sender, {&d, 1}, 0, SockAddrIn{inet_addr("127.0.0.1"), static_cast<std::uint16_t>(PortOf(s))});
    EXPECT_TRUE(Arrive({{s, FD_READ, 0}}));
    EXPECT_EQ(recv(s, {buffer, 8}, WS_MSG_PEEK), 1);
    EXPECT_EQ(recv(s, {buffer, 8}, 0), 1);
    EXPECT_EQ(buffer[0], 'c');
    ASSERT_TRUE(WaitFor(s, FD_READ));
    const std::vector<Note> again = Settle();
    EXPECT_EQ(std::count(again.begin(), again.end(), Note{s, FD_READ, 0}),
              static_cast<std::ptrdiff_t>(again.size())) << "only read notifications";
    if (FollowsWindowsSocketRules()) {
        EXPECT_EQ(again.size(), 2u) << "Windows' rule: one per receive that leaves data";
    } else if (RunningUnderWine()) {
        EXPECT_LE(again.size(), 2u);
    } else {
        EXPECT_EQ(again.size(), 1u);
    }
    EXPECT_EQ(recv(s, {buffer, 8}, 0), 1);
    EXPECT_EQ(buffer[0], 'd');
    EXPECT_TRUE(Settle().empty()) << "a receive that leaves nothing brings nothing";
    // Selected sockets are non-blocking.
    EXPECT_EQ(recv(s, {buffer, 8}, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

TEST_F(AsyncSelectNotes, ConnectIsPostedOnceWithItsResultThenWrite) {
    int port = 0;
    const SOCKET listener = Listener(port);
    const SOCKET c = Tcp();
    ASSERT_EQ(WSAAsyncSelect(c, hwnd, kMsg, 59), 0);
    EXPECT_TRUE(Settle(20).empty()) << "an unconnected stream socket has nothing to say";
    const int r = connect(c, {inet_addr("127.0.0.1"), static_cast<std::uint16_t>(port)});
    EXPECT_TRUE(r == 0 || WSAGetLastError() == WSAEWOULDBLOCK);
    EXPECT_TRUE(Arrive({{c, FD_CONNECT, 0}, {c, FD_WRITE, 0}}));

    // Refused: the code comes in the high word, and no write notification follows.
    const SOCKET closedPort = Tcp();
    ASSERT_EQ(bind(closedPort, {inet_addr("127.0.0.1"), 0}), 0);
    const SOCKET d = Tcp();
    ASSERT_EQ(WSAAsyncSelect(d, hwnd, kMsg, 59), 0);
    connect(d, {inet_addr("127.0.0.1"), static_cast<std::uint16_t>(PortOf(closedPort))});
    EXPECT_TRUE(Arrive({{d, FD_CONNECT, WSAECONNREFUSED}}));
    (void)listener;
}

TEST_F(AsyncSelectNotes, AcceptIsPostedOnceUntilAccept) {
    int port = 0;
    const SOCKET listener = Listener(port);
    ASSERT_EQ(WSAAsyncSelect(listener, hwnd, kMsg, FD_ACCEPT), 0);
    const SOCKET c1 = Tcp(), c2 = Tcp();
    connect(c1, {inet_addr("127.0.0.1"), static_cast<std::uint16_t>(port)});
    connect(c2, {inet_addr("127.0.0.1"), static_cast<std::uint16_t>(port)});
    EXPECT_TRUE(Arrive({{listener, FD_ACCEPT, 0}}));
    const SOCKET a1 = accept(listener, nullptr);
    ASSERT_NE(a1, INVALID_SOCKET);
    owned.push_back(a1);
    EXPECT_TRUE(Arrive({{listener, FD_ACCEPT, 0}})) << "the second connection waits";
    const SOCKET a2 = accept(listener, nullptr);
    owned.push_back(a2);
    EXPECT_TRUE(Settle().empty());
}

TEST_F(AsyncSelectNotes, CloseIsPostedOnceAfterTheDataIsRead) {
    int port = 0;
    const SOCKET listener = Listener(port);
    const SOCKET c = Tcp();
    connect(c, {inet_addr("127.0.0.1"), static_cast<std::uint16_t>(port)});
    const SOCKET server = accept(listener, nullptr);
    owned.push_back(server);
    ASSERT_EQ(WSAAsyncSelect(c, hwnd, kMsg, 59), 0);
    EXPECT_TRUE(Arrive({{c, FD_WRITE, 0}})) << "connected already: writable once";

    const std::uint8_t bytes[3] = {1, 2, 3};
    send(server, bytes, 0);
    shutdown(server, 1);
    EXPECT_TRUE(Arrive({{c, FD_READ, 0}})) << "data first, the close waits for it";
    std::uint8_t buffer[16];
    EXPECT_EQ(recv(c, buffer, 0), 3);
    EXPECT_TRUE(Arrive({{c, FD_CLOSE, 0}}));
    EXPECT_TRUE(Settle().empty()) << "posted once";
}

TEST_F(AsyncSelectNotes, WriteIsPostedAgainOnlyAfterASendWouldBlockAndSpaceCameBack) {
    int port = 0;
    const SOCKET listener = Listener(port);
    const SOCKET c = Tcp();
    ASSERT_EQ(WSAAsyncSelect(c, hwnd, kMsg, 59), 0);
    connect(c, {inet_addr("127.0.0.1"), static_cast<std::uint16_t>(port)});
    ASSERT_TRUE(WaitFor(c, FD_WRITE));
    const SOCKET server = accept(listener, nullptr);
    owned.push_back(server);
    std::uint32_t on = 1;
    ioctlsocket(server, WS_FIONBIO, &on);
    Settle(20);  // whatever came with the connection

    std::vector<std::uint8_t> chunk(65536, 0x5A);
    int sends = 0;
    while (send(c, chunk, 0) != SOCKET_ERROR) ASSERT_LT(++sends, 100000);
    ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_TRUE(Settle(30).empty()) << "no space yet";
    std::vector<std::uint8_t> drain(1 << 20);
    while (recv(server, drain, 0) > 0) {
    }
    ASSERT_TRUE(WaitFor(c, FD_WRITE));
    const std::vector<Note> after = Settle(30);
    EXPECT_EQ(std::count(after.begin(), after.end(), Note{c, FD_WRITE, 0}), 1) << "once";
}

TEST_F(AsyncSelectNotes, ClosingStopsNotificationsAndANewSocketIsNotGivenTheOldOnesQueue) {
#ifdef _WIN32
    GTEST_SKIP() << "the system leaves a closed socket's queued notifications to a socket that reuses its number";
#endif
    const SOCKET s = Udp();
    const SOCKET sender = Udp();
    ASSERT_EQ(WSAAsyncSelect(s, hwnd, kMsg, FD_READ), 0);
    const std::uint8_t a = 'a';
    sendto(sender, {&a, 1}, 0, SockAddrIn{inet_addr("127.0.0.1"), static_cast<std::uint16_t>(PortOf(s))});
    ASSERT_TRUE(WaitForEvents(System().Now() + std::chrono::seconds(10)));
    ASSERT_EQ(PendingMessageCount(), 1u);
    const int selectedBefore = SelectedSocketCount();
    closesocket(s);
    owned.erase(owned.begin());
    EXPECT_EQ(SelectedSocketCount(), selectedBefore - 1);
    EXPECT_EQ(PendingMessageCount(), 1u) << "queued messages stay queued";
    // Force a new socket onto the same number: the system hands out the lowest free one, so
    // holding every lower one that comes back reaches it within a few tries.
    SOCKET t = INVALID_SOCKET;
    for (int tries = 0; tries < 256 && t != s; ++tries) t = Udp();
    ASSERT_EQ(t, s) << "no new socket got the closed one's number";
    EXPECT_EQ(PendingMessageCount(), 1u) << "creating it alone drops nothing";
    ASSERT_EQ(WSAAsyncSelect(t, hwnd, kMsg, FD_READ), 0);
    EXPECT_EQ(PendingMessageCount(), 0u) << "selecting it drops the old socket's queued message";
    EXPECT_TRUE(Settle().empty());
}

// A selected datagram socket is read ahead in batches; what each FD_READ handler sees must stay
// what the system's own queue gives: a notification for every datagram, in the order sent, the
// head's size, peeks that leave it, reads that take it, 10040 for a buffer too short. A handler
// that peeks and then takes brings two notifications while data waits; the extra ones find
// nothing at all.
TEST_F(AsyncSelectNotes, EveryDatagramOfABurstIsNotifiedAndReadsAsFromTheSystem) {
    struct Take {
        const char* how;
        std::size_t buffer;  // size of the taking read's buffer
    };
    const Take takes[] = {{"recv", 70000}, {"recvfrom", 70000}, {"recv", 2}, {"recvfrom", 1}, {"recv", 0}};
    const std::size_t sizes[] = {7, 0, 12, 3, 1, 65507, 40, 2, 300};
    const SOCKET s = Udp();
    const SOCKET sender = Udp();
    const SockAddrIn to{inet_addr("127.0.0.1"), static_cast<std::uint16_t>(PortOf(s))};

    struct Seen {
        std::uint32_t waiting = 0;
        int peeked = 0, peekError = 0, taken = 0, takeError = 0, fromPort = 0;
        std::vector<std::uint8_t> bytes;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    std::size_t arrival = 0, idle = 0;
    SetWindowProc(hwnd, [&](HWND, std::uint32_t m, WPARAM wp, LPARAM lp) {
        if (m != kMsg || WSAGetSelectEvent(lp) != FD_READ) return 0;
        EXPECT_EQ(static_cast<SOCKET>(wp), s);
        EXPECT_EQ(WSAGetSelectError(lp), 0);
        Seen now;
        EXPECT_EQ(ioctlsocket(s, WS_FIONREAD, &now.waiting), 0);
        std::vector<std::uint8_t> whole(70000, 0xEE);
        SockAddrIn from;
        now.peeked = recvfrom(s, whole, WS_MSG_PEEK, &from);
        now.peekError = now.peeked == SOCKET_ERROR ? WSAGetLastError() : 0;
        if (now.peekError == WSAEWOULDBLOCK) {
            EXPECT_EQ(now.waiting, 0u);
            ++idle;
            return 0;
        }
        now.fromPort = from.port;
        if (now.peeked > 0) now.bytes.assign(whole.begin(), whole.begin() + now.peeked);
        const Take& take = takes[arrival++ % std::size(takes)];
        std::vector<std::uint8_t> buffer(take.buffer);
        now.taken = std::string(take.how) == "recv" ? recv(s, buffer, 0) : recvfrom(s, buffer, 0, &from);
        now.takeError = now.taken == SOCKET_ERROR ? WSAGetLastError() : 0;
        seen.push_back(now);
        return 0;
    });
    ASSERT_EQ(WSAAsyncSelect(s, hwnd, kMsg, FD_READ), 0);

    // More than one batch of datagrams, all sent before the first is read.
    std::vector<Seen> expected;
    for (int round = 0; round < 12; ++round) {
        for (const std::size_t size : sizes) {
            std::vector<std::uint8_t> datagram(size);
            for (std::size_t i = 0; i < size; ++i) datagram[i] = static_cast<std::uint8_t>(round * 31 + i);
            ASSERT_EQ(sendto(sender, datagram, 0, to), static_cast<int>(size));
            const Take& take = takes[expected.size() % std::size(takes)];
            Seen e;
            e.waiting = static_cast<std::uint32_t>(size);
            e.peeked = static_cast<int>(size);
            e.fromPort = PortOf(sender);
            e.bytes = datagram;
            e.taken = size > take.buffer ? SOCKET_ERROR : static_cast<int>(size);
            e.takeError = size > take.buffer ? WSAEMSGSIZE : 0;
            expected.push_back(e);
        }
    }
    const auto deadline = System().Now() + std::chrono::seconds(10);
    while (seen.size() < expected.size() && System().Now() < deadline) {
        WaitForEvents(deadline);
        DoEvents();
    }
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("datagram " + std::to_string(i) + " of " + std::to_string(expected[i].bytes.size()) + " bytes");
        // Windows counts every datagram waiting, of which this one is the first.
        if (FollowsWindowsSocketRules()) {
            EXPECT_GE(seen[i].waiting, expected[i].waiting);
        } else {
            EXPECT_EQ(seen[i].waiting, expected[i].waiting);
        }
        EXPECT_EQ(seen[i].peeked, expected[i].peeked);
        EXPECT_EQ(seen[i].peekError, 0);
        EXPECT_EQ(seen[i].fromPort, expected[i].fromPort);
        EXPECT_TRUE(seen[i].bytes == expected[i].bytes);
        EXPECT_EQ(seen[i].taken, expected[i].taken);
        EXPECT_EQ(seen[i].takeError, expected[i].takeError);
    }
    Settle(30);
    EXPECT_EQ(seen.size(), expected.size()) << "no datagram notified twice";
    // Under Windows' rule the peek and the take of a handler may each bring one.
    EXPECT_LE(idle, (FollowsWindowsSocketRules() ? 2 : 1) * expected.size())
        << "at most one extra notification per receive of a handler that took one";
    std::uint8_t byte = 0;
    EXPECT_EQ(recv(s, {&byte, 1}, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

// Datagrams read ahead but not yet taken keep the notification rules: none again until a receive
// (a peek counts), then one at once; after the notifications are stopped they are still read, in
// order, before what came later; a new socket on a closed one's number gets none of them.
TEST_F(AsyncSelectNotes, DatagramsReadAheadKeepTheNotificationRulesAndTheirOrder) {
#ifdef _WIN32
    GTEST_SKIP() << "reading ahead is the Linux stand-in's own";
#endif
    const SOCKET s = Udp();
    const SOCKET sender = Udp();
    const SockAddrIn to{inet_addr("127.0.0.1"), static_cast<std::uint16_t>(PortOf(s))};
    auto send = [&](std::uint8_t value) { ASSERT_EQ(sendto(sender, {&value, 1}, 0, to), 1); };
    auto take = [&](int flags) {
        std::uint8_t value = 0;
        return recv(s, {&value, 1}, flags) == 1 ? static_cast<int>(value) : -WSAGetLastError();
    };
    ASSERT_EQ(WSAAsyncSelect(s, hwnd, kMsg, FD_READ), 0);
    for (std::uint8_t v = 1; v <= 5; ++v) send(v);
    ASSERT_TRUE(WaitFor(s, FD_READ));
    EXPECT_EQ(Settle(), (std::vector<Note>{{s, FD_READ, 0}}));

    std::uint32_t waiting = 0;
    ASSERT_EQ(ioctlsocket(s, WS_FIONREAD, &waiting), 0);  // reads the burst ahead
    EXPECT_EQ(waiting, FollowsWindowsSocketRules() ? 5u : 1u) << "the first datagram, or all five by Windows' rule";
    PollItem item{s, true};
    EXPECT_EQ(PollSockets({&item, 1}, 0), 0) << "the burst has left the system's queue";
    EXPECT_TRUE(Settle().empty()) << "asking the size re-enables nothing";
    EXPECT_EQ(take(WS_MSG_PEEK), 1);
    EXPECT_EQ(Settle(), (std::vector<Note>{{s, FD_READ, 0}})) << "a peek re-enables, and data waits";
    EXPECT_EQ(take(0), 1);
    EXPECT_EQ(Settle(), (std::vector<Note>{{s, FD_READ, 0}}));

    // Stopped: no notification, the rest still read in order, then the system's own.
    ASSERT_EQ(WSAAsyncSelect(s, hwnd, kMsg, 0), 0);
    send(6);
    EXPECT_TRUE(Settle().empty());
    for (int v = 2; v <= 6; ++v) EXPECT_EQ(take(0), v);
    EXPECT_EQ(take(0), -WSAEWOULDBLOCK);

    // Selected again with datagrams read ahead: due at once.
    ASSERT_EQ(WSAAsyncSelect(s, hwnd, kMsg, FD_READ), 0);
    for (std::uint8_t v = 7; v <= 9; ++v) send(v);
    ASSERT_TRUE(WaitFor(s, FD_READ));
    Settle();
    EXPECT_EQ(take(0), 7);
    EXPECT_EQ(Settle(), (std::vector<Note>{{s, FD_READ, 0}})) << "8 and 9 wait";
    ASSERT_EQ(WSAAsyncSelect(s, hwnd, kMsg, FD_READ), 0);
    EXPECT_EQ(Settle(), (std::vector<Note>{{s, FD_READ, 0}}));

    // Closed with two read ahead: the next socket on its number starts empty.
    closesocket(s);
    owned.erase(owned.begin());
    SOCKET t = INVALID_SOCKET;
    for (int tries = 0; tries < 256 && t != s; ++tries) t = Udp();
    ASSERT_EQ(t, s) << "no new socket got the closed one's number";
    ASSERT_EQ(WSAAsyncSelect(t, hwnd, kMsg, FD_READ), 0);
    EXPECT_TRUE(Settle().empty());
    ASSERT_EQ(ioctlsocket(t, WS_FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0u);
}

TEST_F(AsyncSelectNotes, SelectRefusesAHandleThatIsNoSocketAndABadWindow) {
    EXPECT_EQ(WSAAsyncSelect(INVALID_SOCKET, hwnd, kMsg, FD_READ), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    const SOCKET s = Udp();
    // The events beyond FD_CLOSE (quality of service, address list changes) are Winsock's too.
    EXPECT_EQ(WSAAsyncSelect(s, hwnd, kMsg, FD_READ | 0x40 | 0x200), 0);
    // A condition that holds when the selection is made is posted then: a datagram socket is
    // writable, so its FD_WRITE is queued already when mask 0 stops the notifications, and still
    // comes; nothing comes after.
    ASSERT_EQ(WSAAsyncSelect(s, hwnd, kMsg, FD_WRITE), 0);
    ASSERT_EQ(WSAAsyncSelect(s, hwnd, kMsg, 0), 0);
    EXPECT_EQ(Settle(), (std::vector<Note>{{s, FD_WRITE, 0}}));
    const std::uint8_t a = 'a';
    sendto(Udp(), {&a, 1}, 0, SockAddrIn{inet_addr("127.0.0.1"), static_cast<std::uint16_t>(PortOf(s))});
    EXPECT_TRUE(Settle().empty());
#ifdef _WIN32
    GTEST_SKIP() << "Wine accepts a window that is gone, where Windows documents 10022";
#endif
    HWND gone = CreateWindowEx("STATIC", "GONE");
    DestroyWindow(gone);
    EXPECT_EQ(WSAAsyncSelect(s, gone, kMsg, FD_READ), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

TEST(SelectReply, ErrorCodeIsTheUnsignedHighWord) {
    const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {
        {FD_READ, 0}, {FD_CONNECT, 10061}, {FD_CLOSE, 32768}, {FD_WRITE, 40000}, {FD_ACCEPT, 65535}};
    for (const auto& [event, error] : cases) {
        const LPARAM lp = WSAMakeSelectReply(event, error);
        EXPECT_EQ(WSAGetSelectEvent(lp), event);
        EXPECT_EQ(WSAGetSelectError(lp), error);
        EXPECT_EQ(lp < 0, error > 32767);
    }
}

}  // namespace
