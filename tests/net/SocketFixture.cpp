#include "SocketFixture.h"

#include <algorithm>
#include <filesystem>

namespace nettest {

// Copies each character as one byte, with no terminator, so "ab" becomes two bytes.
Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Only an ErrorValue is caught; any other exception passes through to the test.
ErrorValue Caught(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const ErrorValue& e) {
        return e;
    }
    ADD_FAILURE() << "no error was raised";
    // A default value is returned after the failure is recorded, so the caller's checks can still
    // run.
    return ErrorValue();
}

SocketTest::SocketTest(int traceLevel) {
    // Tracing is reset before the new configuration is written, so InitTrace reads this test's
    // file and level.
    Trace::ResetForTests();
    std::filesystem::create_directories(app.Path() / "logs");
    // FILE=net in the logs folder yields the net.logx file that Items reads.
    app.WriteFile("lumora.inix", "[TRACE]\r\nLEVEL=" + std::to_string(traceLevel) +
                                     "\r\nCOPIES=0\r\nFOLDER=" + (app.Path() / "logs").string() +
                                     "\r\nFILE=net\r\n");
    EXPECT_TRUE(Trace::InitTrace(0, "", "", -1));
    // Names the tests use; every other name is unknown, and nothing is asked of a name server.
    previousLookup = platform::SetHostLookup(
        [](std::string_view name, std::vector<std::uint32_t>& addresses) -> int {
            if (name == "localhost" || name == platform::GetHostNameText()) {
                addresses.push_back(platform::inet_addr("127.0.0.1"));
                return 0;
            }
            if (name == "station.test") {
                addresses.push_back(platform::inet_addr("127.0.0.2"));
                return 0;
            }
            return platform::WSAHOST_NOT_FOUND;
        });
}

// The previous look-up is restored first, so later tests do not inherit this table.
SocketTest::~SocketTest() {
    platform::SetHostLookup(previousLookup);
    Trace::ResetForTests();
}

std::vector<testsupport::TraceItem> SocketTest::Items() const {
    const auto file = app.Path() / "logs" / "net.logx";
    auto contents = testsupport::ReadTrace(file);
    // A failed read fails the test but still returns the items it got.
    EXPECT_TRUE(contents.ok) << contents.error;
    return contents.items;
}

std::vector<testsupport::TraceItem> SocketTest::ItemsAt(std::int32_t level) const {
    return ItemsSince(0, level);
}

// The mark is an index into the full list; level 0 keeps every level. With Mark() returning 10 and
// three later items of levels 6, 4 and 6, asking for level 4 gives one item.
std::vector<testsupport::TraceItem> SocketTest::ItemsSince(std::size_t mark, std::int32_t level) const {
    std::vector<testsupport::TraceItem> out;
    const auto all = Items();
    for (std::size_t i = mark; i < all.size(); ++i) {
        if (level == 0 || all[i].level == level) out.push_back(all[i]);
    }
    return out;
}

// done() is checked before any waiting, so a condition that is already true returns at once. Each
// pass waits at most 50 ms, or until the deadline, and then dispatches messages.
bool SocketTest::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = platform::System().Now() + limit;
    while (!done()) {
        if (platform::System().Now() >= deadline) return false;
        platform::WaitForEvents(std::min(deadline, platform::System().Now() + std::chrono::milliseconds(50)));
        platform::DoEvents();
    }
    return true;
}

RawUdp::RawUdp() {
    s_ = platform::socket(platform::WS_AF_INET, platform::WS_SOCK_DGRAM, platform::WS_IPPROTO_UDP);
    EXPECT_NE(s_, platform::INVALID_SOCKET);
    EXPECT_EQ(platform::bind(s_, {platform::inet_addr("127.0.0.1"), 0}), 0);
    platform::SockAddrIn name;
    EXPECT_EQ(platform::getsockname(s_, &name), 0);
    port_ = name.port;
}

RawUdp::~RawUdp() { platform::closesocket(s_); }

void RawUdp::SendTo(int port, const Bytes& bytes) const {
    EXPECT_EQ(platform::sendto(s_, bytes, 0, "127.0.0.1", port), static_cast<int>(bytes.size()));
}

bool RawUdp::Receive(Bytes& bytes, int& fromPort, int timeoutMs) const {
    platform::PollItem item{s_, true, false};
    if (platform::PollSockets({&item, 1}, timeoutMs) != 1 || !item.readable) return false;
    // The buffer is larger than any IPv4 UDP payload, so a datagram is never cut short.
    Bytes buffer(70000);
    std::string ip;
    const int n = platform::recvfrom(s_, buffer, 0, ip, fromPort);
    if (n < 0) return false;
    buffer.resize(static_cast<std::size_t>(n));
    bytes = buffer;
    return true;
}

RawTcpPeer::RawTcpPeer() {
    listener_ = platform::socket(platform::WS_AF_INET, platform::WS_SOCK_STREAM, platform::WS_IPPROTO_TCP);
    EXPECT_EQ(platform::bind(listener_, {platform::inet_addr("127.0.0.1"), 0}), 0);
    EXPECT_EQ(platform::listen(listener_, 5), 0);
    platform::SockAddrIn name;
    EXPECT_EQ(platform::getsockname(listener_, &name), 0);
    port_ = name.port;
}

RawTcpPeer::~RawTcpPeer() {
    CloseConnection();
    platform::closesocket(listener_);
}

// Only the poll's count is checked; a time-out returns false.
bool RawTcpPeer::Accept(int timeoutMs) {
    platform::PollItem item{listener_, true, false};
    if (platform::PollSockets({&item, 1}, timeoutMs) != 1) return false;
    platform::SockAddrIn from;
    conn_ = platform::accept(listener_, &from);
    peerPort_ = from.port;
    if (conn_ == platform::INVALID_SOCKET) return false;
    std::uint32_t on = 1;
    // Non-blocking mode lets ReadAvailable stop as soon as nothing more is queued.
    platform::ioctlsocket(conn_, platform::WS_FIONBIO, &on);
    return true;
}

void RawTcpPeer::Send(const Bytes& bytes) const {
    EXPECT_EQ(platform::send(conn_, bytes, 0), static_cast<int>(bytes.size()));
}

Bytes RawTcpPeer::ReadAvailable() const {
    Bytes all;
    Bytes buffer(65536);
    for (;;) {
        const int n = platform::recv(conn_, buffer, 0);
        // Zero means the peer closed; a negative value on this non-blocking socket means nothing
        // is left right now.
        if (n <= 0) break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + n);
    }
    return all;
}

void RawTcpPeer::CloseConnection() {
    if (conn_ != platform::INVALID_SOCKET) platform::closesocket(conn_);
    // The handle is reset, so the destructor's second call does not close it again.
    conn_ = platform::INVALID_SOCKET;
}

}  // namespace nettest
