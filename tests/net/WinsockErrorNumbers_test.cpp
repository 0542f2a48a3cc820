// The Winsock error numbers of the failures the socket layer can meet, one table for both backends:
// the stand-in on Linux, the system's own Winsock under Wine. Each case makes the failure with the
// platform's calls on loopback and names the result, the last error, and the text the program
// gives for that number.
#include <array>
#include <optional>

#include "SocketFixture.h"
#include "platform/TestHooks.h"

namespace nettest {
namespace {

namespace ws = platform;
using ws::SOCKET;

std::uint32_t Loopback() { return ws::inet_addr("127.0.0.1"); }

// Sockets a case makes are closed when it ends.
class Sockets {
public:
    ~Sockets() {
        for (SOCKET s : open_) ws::closesocket(s);
    }
    SOCKET Make(int type) {
        const SOCKET s = ws::socket(ws::WS_AF_INET, type, 0);
        EXPECT_NE(s, ws::INVALID_SOCKET);
        open_.push_back(s);
        return s;
    }
    // Bound to 127.0.0.1 on a port the system chooses; port: the one it got.
    SOCKET Bound(int type, int* port = nullptr) {
        const SOCKET s = Make(type);
        EXPECT_EQ(ws::bind(s, {Loopback(), 0}), 0);
        ws::SockAddrIn name;
        EXPECT_EQ(ws::getsockname(s, &name), 0);
        if (port) *port = name.port;
        return s;
    }
    // Closed here already; the case uses the stale handle.
    SOCKET Closed(int type) {
        const SOCKET s = ws::socket(ws::WS_AF_INET, type, 0);
        EXPECT_EQ(ws::closesocket(s), 0);
        return s;
    }

private:
    std::vector<SOCKET> open_;
};

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Waits (bounded) until a datagram waits on s.
bool DatagramWaits(SOCKET s) {
    ws::PollItem item{s, true, false};
    return ws::PollSockets({&item, 1}, 5000) == 1 && item.readable;
}

struct Outcome {
    int result;
    int error;  // the last error after the call; only looked at when the call failed
};

struct ErrorCase {
    std::string name;
    std::function<Outcome(Sockets&)> run;
    int result;  // SOCKET_ERROR for a failure
    int error;
    std::string text;  // what the program tells the user for that number
};

Outcome Call(int result) { return {result, result == ws::SOCKET_ERROR ? ws::WSAGetLastError() : 0}; }

class WinsockErrorNumbers : public SocketTest {
public:
    WinsockErrorNumbers() : SocketTest(1) {}
};

TEST_F(WinsockErrorNumbers, FailuresTheSocketLayerMeetsGiveTheSameNumbersOnBothBackends) {
    const std::vector<ErrorCase> cases = {
        {"bind to a port a datagram socket holds",
         [](Sockets& s) {
             int port = 0;
             s.Bound(ws::WS_SOCK_DGRAM, &port);
             return Call(ws::bind(s.Make(ws::WS_SOCK_DGRAM), {Loopback(), static_cast<std::uint16_t>(port)}));
         },
         ws::SOCKET_ERROR, 10048, "Address already in use."},
        {"bind a stream to an address this machine does not have",
         [](Sockets& s) { return Call(ws::bind(s.Make(ws::WS_SOCK_STREAM), {ws::inet_addr("203.0.113.1"), 0})); },
         ws::SOCKET_ERROR, 10049, "Cannot assign requested address."},
        {"bind a socket that is bound already",
         [](Sockets& s) { return Call(ws::bind(s.Bound(ws::WS_SOCK_DGRAM), {Loopback(), 0})); },
         ws::SOCKET_ERROR, 10022, "Invalid argument."},
        {"send to a broadcast address without permission",
         [](Sockets& s) {
             return Call(ws::sendto(s.Bound(ws::WS_SOCK_DGRAM), Bytes("FIND"), 0, {ws::inet_addr("127.255.255.255"), 9}));
         },
         ws::SOCKET_ERROR, 10013, "Permission denied."},
        {"send a datagram larger than any",
         [](Sockets& s) {
             const std::string big(65508, 'x');
             return Call(ws::sendto(s.Bound(ws::WS_SOCK_DGRAM), Bytes(big), 0, {Loopback(), 9}));
         },
         ws::SOCKET_ERROR, 10040, "Message too long."},
        {"send to port 0",
         [](Sockets& s) { return Call(ws::sendto(s.Bound(ws::WS_SOCK_DGRAM), Bytes("FIND"), 0, {Loopback(), 0})); },
         ws::SOCKET_ERROR, 10022, "Invalid argument."},
        {"receive on a stream that is not connected",
         [](Sockets& s) {
             std::array<std::uint8_t, 16> buffer{};
             return Call(ws::recv(s.Make(ws::WS_SOCK_STREAM), buffer, 0));
         },
         ws::SOCKET_ERROR, 10057, "Socket is not connected."},
        {"receive with nothing waiting, not blocking",
         [](Sockets& s) {
             const SOCKET u = s.Bound(ws::WS_SOCK_DGRAM);
             std::uint32_t on = 1;
             EXPECT_EQ(ws::ioctlsocket(u, ws::WS_FIONBIO, &on), 0);
             std::array<std::uint8_t, 16> buffer{};
             return Call(ws::recv(u, buffer, 0));
         },
         ws::SOCKET_ERROR, 10035, "Resource temporarily unavailable."},
        {"connect without blocking",
         [](Sockets& s) {
             int port = 0;
             const SOCKET listener = s.Bound(ws::WS_SOCK_STREAM, &port);
             EXPECT_EQ(ws::listen(listener, 1), 0);
             const SOCKET c = s.Make(ws::WS_SOCK_STREAM);
             std::uint32_t on = 1;
             EXPECT_EQ(ws::ioctlsocket(c, ws::WS_FIONBIO, &on), 0);
             return Call(ws::connect(c, {Loopback(), static_cast<std::uint16_t>(port)}));
         },
         ws::SOCKET_ERROR, 10035, "Resource temporarily unavailable."},
        {"connect to a port nobody listens on",
         [](Sockets& s) {
             int port = 0;
             s.Bound(ws::WS_SOCK_STREAM, &port);
             return Call(ws::connect(s.Make(ws::WS_SOCK_STREAM), {Loopback(), static_cast<std::uint16_t>(port)}));
         },
         ws::SOCKET_ERROR, 10061, "Connection refused."},
        {"listen on a datagram socket",
         [](Sockets& s) { return Call(ws::listen(s.Bound(ws::WS_SOCK_DGRAM), 5)); },
         ws::SOCKET_ERROR, 10045, "Operation not supported."},
        {"accept on a stream that does not listen",
         [](Sockets& s) { return Call(static_cast<int>(ws::accept(s.Bound(ws::WS_SOCK_STREAM), nullptr))); },
         ws::SOCKET_ERROR, 10022, "Invalid argument."},
        {"an option no socket has",
         [](Sockets& s) {
             std::int32_t value = 0;
             return Call(ws::getsockopt(s.Make(ws::WS_SOCK_DGRAM), ws::WS_SOL_SOCKET, 0x7777, &value));
         },
         ws::SOCKET_ERROR, 10042, "Bad protocol option."},
        {"send on a closed socket",
         [](Sockets& s) { return Call(ws::sendto(s.Closed(ws::WS_SOCK_DGRAM), Bytes("FIND"), 0, {Loopback(), 9})); },
         ws::SOCKET_ERROR, 10038, "Socket operation on nonsocket."},
        {"receive on a closed socket",
         [](Sockets& s) {
             std::array<std::uint8_t, 16> buffer{};
             return Call(ws::recv(s.Closed(ws::WS_SOCK_STREAM), buffer, 0));
         },
         ws::SOCKET_ERROR, 10038, "Socket operation on nonsocket."},
        {"close a closed socket",
         [](Sockets& s) { return Call(ws::closesocket(s.Closed(ws::WS_SOCK_DGRAM))); },
         ws::SOCKET_ERROR, 10038, "Socket operation on nonsocket."},
        {"the handle that is no socket",
         [](Sockets&) {
             std::uint32_t waiting = 0;
             return Call(ws::ioctlsocket(ws::INVALID_SOCKET, ws::WS_FIONREAD, &waiting));
         },
         ws::SOCKET_ERROR, 10038, "Socket operation on nonsocket."},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sockets sockets;
        const Outcome got = c.run(sockets);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.error, c.error);
        EXPECT_EQ(modEventSocket::GetErrorDescription(got.error), c.text);
    }
}

// A datagram longer than the buffer: the buffer is filled with its first bytes, the call fails with
// 10040 and says who sent it, and the datagram is gone unless it was only peeked at.
TEST_F(WinsockErrorNumbers, ADatagramLongerThanTheBufferFillsItAndFailsWithMessageTooLong) {
    struct Case {
        std::string name;
        int flags;
        std::string next;  // what a receive with room gets afterwards
    };
    for (const Case& c : std::vector<Case>{{"taken", 0, "second"}, {"peeked", ws::WS_MSG_PEEK, "0123456789"}}) {
        SCOPED_TRACE(c.name);
        Sockets s;
        int port = 0, senderPort = 0;
        const SOCKET receiver = s.Bound(ws::WS_SOCK_DGRAM, &port);
        const SOCKET sender = s.Bound(ws::WS_SOCK_DGRAM, &senderPort);
        const ws::SockAddrIn to{Loopback(), static_cast<std::uint16_t>(port)};
        ASSERT_EQ(ws::sendto(sender, Bytes("0123456789"), 0, to), 10);
        ASSERT_EQ(ws::sendto(sender, Bytes("second"), 0, to), 6);
        ASSERT_TRUE(DatagramWaits(receiver));
        std::array<std::uint8_t, 4> small{};
        ws::SockAddrIn from;
        EXPECT_EQ(ws::recvfrom(receiver, small, c.flags, &from), ws::SOCKET_ERROR);
        EXPECT_EQ(ws::WSAGetLastError(), 10040);
        EXPECT_EQ(std::string(small.begin(), small.end()), "0123");
        EXPECT_EQ(from.port, senderPort);
        std::array<std::uint8_t, 64> room{};
        const int n = ws::recvfrom(receiver, room, 0, &from);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(room.begin(), room.begin() + n), c.next);
    }
}

// Answers of other stations are told apart by the address they come from: a receive names the
// loopback address the sender was bound to, not the one it was sent to; and a datagram socket
// cannot be bound to an address the machine does not have, as a stream cannot.
TEST_F(WinsockErrorNumbers, AReceiveNamesTheAddressTheSenderIsBoundTo) {
    if (platform::RunningUnderWine())
        GTEST_SKIP() << "as measured, Wine sends from 127.0.0.1 whatever loopback address a datagram socket is "
                        "bound to, and binds a datagram socket to an address no interface has; Windows does neither";
    {
        Sockets s;
        EXPECT_EQ(Call(ws::bind(s.Make(ws::WS_SOCK_DGRAM), {ws::inet_addr("203.0.113.1"), 0})).error, 10049);
    }
    for (const std::string address : {"127.0.0.1", "127.0.0.2", "127.0.0.3"}) {
        SCOPED_TRACE(address);
        Sockets s;
        int port = 0;
        const SOCKET receiver = s.Make(ws::WS_SOCK_DGRAM);
        ASSERT_EQ(ws::bind(receiver, {0, 0}), 0);
        ws::SockAddrIn name;
        ASSERT_EQ(ws::getsockname(receiver, &name), 0);
        port = name.port;
        const SOCKET sender = s.Make(ws::WS_SOCK_DGRAM);
        ASSERT_EQ(ws::bind(sender, {ws::inet_addr(address), 0}), 0);
        ASSERT_EQ(ws::getsockname(sender, &name), 0);
        EXPECT_EQ(ws::inet_ntoa(name.address), address);
        ASSERT_EQ(ws::sendto(sender, Bytes("KPS|SERVER"), 0, {Loopback(), static_cast<std::uint16_t>(port)}), 10);
        ASSERT_TRUE(DatagramWaits(receiver));
        std::array<std::uint8_t, 64> room{};
        ws::SockAddrIn from;
        EXPECT_EQ(ws::recvfrom(receiver, room, 0, &from), 10);
        EXPECT_EQ(ws::inet_ntoa(from.address), address);
    }
}

}  // namespace
}  // namespace nettest
