// The places where Windows documents a socket or last-error rule of its own, one case each, with
// what each rule gives: Windows itself (and the Linux stand-ins under LUMORA_STANDIN_RULES=windows),
// Wine, and the Linux stand-ins as they are by default.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/AsyncSelect.h"
#include "platform/FileHandle.h"
#include "platform/MessageLoop.h"
#include "platform/System.h"
#include "platform/TestHooks.h"
#include "platform/Winsock.h"
#include "support/TempAppFolder.h"

namespace {

using namespace platform;
constexpr std::uint32_t kMsg = 0x802;

enum class Rule { Windows, Wine, Linux };

Rule InForce() {
    if (FollowsWindowsSocketRules()) return Rule::Windows;
    return RunningUnderWine() ? Rule::Wine : Rule::Linux;
}

// The answer of the rule in force.
template <typename T>
struct PerRule {
    T windows;
    T wine;
    T linux;
    const T& Now() const {
        switch (InForce()) {
        case Rule::Windows: return windows;
        case Rule::Wine: return wine;
        default: return linux;
        }
    }
};

class SocketRules : public ::testing::Test {
protected:
    SocketRules() { EXPECT_EQ(WSAStartup(0x0202), 0); }
    ~SocketRules() override {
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
    static SockAddrIn To(SOCKET s) {
        SockAddrIn name;
        getsockname(s, &name);
        return SockAddrIn{inet_addr("127.0.0.1"), name.port};
    }
    static void Send(SOCKET from, SOCKET to, const std::string& text) {
        ASSERT_EQ(sendto(from, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 0, To(to)),
                  static_cast<int>(text.size()));
    }
    // Waits (bounded) until s has data for a receive; the kernel's loopback is quick, not instant.
    static bool Readable(SOCKET s) {
        PollItem item{s, true};
        return PollSockets({&item, 1}, 10000) == 1;
    }
    // A loopback port where nobody listens: a socket bound there, then closed.
    std::uint16_t ClosedPort() {
        const SOCKET s = socket(WS_AF_INET, WS_SOCK_DGRAM, 0);
        EXPECT_EQ(bind(s, {inet_addr("127.0.0.1"), 0}), 0);
        const std::uint16_t port = To(s).port;
        closesocket(s);
        return port;
    }

    HWND hwnd = CreateWindowEx("STATIC", "RULES");
    std::vector<SOCKET> owned;
};

TEST_F(SocketRules, WaitingCountOfADatagramSocket) {
    // Windows: "the total amount of data queued"; Linux and Wine: the first datagram's size.
    const SOCKET s = Udp();
    const SOCKET sender = Udp();
    for (const std::string text : {"one", "second datagram", "3"}) Send(sender, s, text);
    ASSERT_TRUE(Readable(s));
    std::uint32_t waiting = 0;
    // The three may still be on their way: asked until the count stops growing past the first.
    const auto deadline = System().Now() + std::chrono::seconds(10);
    do {
        ASSERT_EQ(ioctlsocket(s, WS_FIONREAD, &waiting), 0);
    } while (waiting != PerRule<std::uint32_t>{19, 3, 3}.Now() && System().Now() < deadline);
    EXPECT_EQ(waiting, (PerRule<std::uint32_t>{19, 3, 3}.Now()));
    std::uint8_t buffer[32];
    EXPECT_EQ(recv(s, {buffer, sizeof buffer}, 0), 3) << "a receive still takes one datagram";
    ASSERT_EQ(ioctlsocket(s, WS_FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, (PerRule<std::uint32_t>{16, 15, 15}.Now()));
}

TEST_F(SocketRules, ReadNotificationsAfterAPeekAndAReceiveThatLeaveData) {
    // Windows posts FD_READ again after every receive that leaves data; Wine merges what its
    // server has not posted yet (one or two); the stand-in merges them into one.
    const SOCKET s = Udp();
    const SOCKET sender = Udp();
    int reads = 0;
    SetWindowProc(hwnd, [&](HWND, std::uint32_t m, WPARAM, LPARAM lp) {
        if (m == kMsg && WSAGetSelectEvent(lp) == FD_READ) ++reads;
        return 0;
    });
    ASSERT_EQ(WSAAsyncSelect(s, hwnd, kMsg, FD_READ), 0);
    for (const std::string text : {"a", "b", "c"}) Send(sender, s, text);
    const auto deadline = System().Now() + std::chrono::seconds(10);
    while (reads == 0 && System().Now() < deadline) {
        WaitForEvents(deadline);
        DoEvents();
    }
    ASSERT_EQ(reads, 1);
    reads = 0;
    std::uint8_t buffer[8];
    EXPECT_EQ(recv(s, {buffer, sizeof buffer}, WS_MSG_PEEK), 1);
    EXPECT_EQ(recv(s, {buffer, sizeof buffer}, 0), 1);
    // What the two receives brought, once it has all come: a short settling, since only the
    // absence of a further notification is shown here.
    const auto settle = System().Now() + std::chrono::milliseconds(100);
    while (System().Now() < settle) {
        WaitForEvents(settle);
        DoEvents();
    }
    switch (InForce()) {
    case Rule::Windows: EXPECT_EQ(reads, 2); break;
    case Rule::Wine: EXPECT_TRUE(reads == 1 || reads == 2) << reads; break;
    case Rule::Linux: EXPECT_EQ(reads, 1); break;
    }
}

TEST_F(SocketRules, PortUnreachableOnAnUnconnectedDatagramSocket) {
    // Windows: the next receive fails with 10054 unless SIO_UDP_CONNRESET is off; Linux and Wine
    // do not report it.
    struct Case {
        const char* name;
        bool resetOff;
        PerRule<int> firstReceive;  // bytes, or minus the error number
    };
    const Case cases[] = {
        {"reset reported by default", false, {-WSAECONNRESET, 6, 6}},
        {"SIO_UDP_CONNRESET off", true, {6, 6, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SOCKET s = Udp();
        const SOCKET peer = Udp();
        if (c.resetOff) {
            EXPECT_EQ(WSAIoctl(s, WS_SIO_UDP_CONNRESET, 0), 0);
        }
        const std::uint8_t request = 'q';
        ASSERT_EQ(sendto(s, {&request, 1}, 0, SockAddrIn{inet_addr("127.0.0.1"), ClosedPort()}), 1);
        Send(peer, s, "answer");
        ASSERT_TRUE(Readable(s));
        std::uint8_t buffer[16];
        const int first = recv(s, {buffer, sizeof buffer}, 0);
        EXPECT_EQ(first == SOCKET_ERROR ? -WSAGetLastError() : first, c.firstReceive.Now());
        if (first == SOCKET_ERROR) {
            EXPECT_EQ(recv(s, {buffer, sizeof buffer}, 0), 6) << "the answer itself is still there";
        }
    }
    EXPECT_EQ(WSAIoctl(Udp(), 0x12345678u, 0), SOCKET_ERROR) << "an unknown control";
}

// A socket bound for exclusive use keeps its port: a second socket asking to share it (which
// Windows lets take a port whose holder did not ask for exclusive use) cannot bind there.
TEST_F(SocketRules, AnExclusivePortIsNotSharedWithASocketAskingToReuseIt) {
    for (const int type : {WS_SOCK_DGRAM, WS_SOCK_STREAM}) {
        const SOCKET holder = socket(WS_AF_INET, type, 0);
        owned.push_back(holder);
        ASSERT_EQ(setsockopt(holder, WS_SOL_SOCKET, WS_SO_EXCLUSIVEADDRUSE, 1), 0) << WSAGetLastError();
        ASSERT_EQ(bind(holder, {inet_addr("127.0.0.1"), 0}), 0);
        if (type == WS_SOCK_STREAM) ASSERT_EQ(listen(holder, 1), 0);
        const SOCKET other = socket(WS_AF_INET, type, 0);
        owned.push_back(other);
        EXPECT_EQ(setsockopt(other, WS_SOL_SOCKET, WS_SO_REUSEADDR, 1), 0);
        EXPECT_EQ(bind(other, To(holder)), SOCKET_ERROR) << (type == WS_SOCK_DGRAM ? "UDP" : "TCP");
        // Windows refuses the asker with 10013 (access denied) when the holder asked for exclusive
        // use; the stand-in, as Linux does, with 10048 (address in use).
        const int error = WSAGetLastError();
        EXPECT_TRUE(error == WSAEACCES || error == WSAEADDRINUSE) << error;
    }
}

TEST_F(SocketRules, FileCallsAndSocketCallsShareTheLastError) {
    // Windows: one last-error slot per thread, which CreateFile with OPEN_ALWAYS sets to 183 for a
    // file that exists and to 0 for a new one; Wine does the same (its WSAGetLastError is
    // GetLastError). The Linux stand-ins keep the socket error apart.
    testsupport::TempAppFolder app;
    const std::string path = (app.Path() / "trace.logx").string();
    struct Case {
        const char* name;
        bool exists;
        PerRule<int> after;
    };
    const Case cases[] = {
        {"an existing file", true, {183, 183, WSAEWOULDBLOCK}},
        {"a new file", false, {0, 0, WSAEWOULDBLOCK}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.exists) {
            FileHandle made;
            ASSERT_TRUE(made.Create(path));
        } else {
            std::filesystem::remove(path);
        }
        WSASetLastError(WSAEWOULDBLOCK);
        FileHandle file;
        ASSERT_TRUE(file.OpenReadWrite(path));
        EXPECT_EQ(WSAGetLastError(), c.after.Now());
    }
}

}  // namespace
