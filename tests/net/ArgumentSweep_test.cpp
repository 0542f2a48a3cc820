// Any value a caller can pass, in every argument that takes a value of any kind, ends either in
// success or in an ErrorValue: never another exception, a crash or undefined behaviour (this suite
// earns its keep under the sanitizers).
#include <algorithm>
#include <limits>

#include "SocketFixture.h"

namespace nettest {
namespace {

// Covers each kind a Variant can hold and the edges of each: empty, unsupported kinds, integer
// limits, NaN and infinities, halves that round past a limit (65535.5, 2147483647.5), currency
// extremes, texts that do and do not parse as numbers or addresses, a text with an embedded zero
// byte (so its length is given), booleans and byte arrays. There are 42 values, and each call
// builds a new vector.
std::vector<Variant> AwkwardValues() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    return {
        Variant(), Unsupported{vbNull}, Unsupported{vbObject}, Unsupported{vbArray + vbInteger},
        Unsupported{-1}, std::int16_t(INT16_MIN), std::int16_t(INT16_MAX), std::int32_t(INT32_MIN),
        std::int32_t(INT32_MAX), std::int32_t(-1), std::int32_t(0), std::int32_t(8), std::int32_t(8209),
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3.4e38f, nan, inf,
        -inf, 1e300, -0.0, 0.5, 65535.5, 2147483647.5, Currency{INT64_MIN}, Currency{INT64_MAX},
        Date{nan}, Date{1e300}, std::string(), std::string("abc"), std::string("65535"),
        std::string("1e400"), std::string("-1"), std::string(" 7 "), std::string("1.0.0.0"),
        std::string("\xff\x00x", 3), Boolean(true), Boolean::FromBits(1), std::uint8_t(0), std::uint8_t(255),
        ByteArray{}, ByteArray{'1', '2', '7'},
    };
}

// Whether a TCP connect to this value as host stays on loopback: values whose text is a numeric
// address elsewhere ("8" reads as 0.0.0.8) are not connected to.
bool StaysOnLoopback(const Variant& host) {
    try {
        const std::uint32_t address = platform::inet_addr(ToText(host, "sweep"));
        return address == platform::INADDR_NONE_VALUE || (address & 0xFFu) == 127u;
    } catch (const ErrorValue&) {
        return true;  // refused before any connect
    }
}

// Runs the call; fails the test for anything but success or an ErrorValue.
void Survives(const std::function<void()>& call, const std::string& what) {
    // An ErrorValue ends the call quietly; anything else is recorded with ADD_FAILURE, which does
    // not stop the test, so the sweep still reaches the remaining values.
    try {
        call();
    } catch (const ErrorValue&) {
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": " << e.what();
    } catch (...) {
        ADD_FAILURE() << what << ": unknown exception";
    }
}

class ArgumentSweep : public SocketTest {
public:
    ArgumentSweep() : SocketTest(1) {}
};

// Every value goes into each of the four value slots of Connect and Bind, for TCP and for UDP.
// Each call gets a new socket, so a failed call leaves no state behind for the next one. TCP host
// values are only tried when StaysOnLoopback lets them through.
TEST_F(ArgumentSweep, ConnectAndBindTakeAnyValue) {
    for (const Variant& v : AwkwardValues()) {
        const std::string kind = std::to_string(VarType(v));
        for (const std::int32_t protocol : {sckTCPProtocol, sckUDPProtocol}) {
            if (protocol == sckUDPProtocol || StaysOnLoopback(v)) {
                CEventSocket sock;
                sock.Protocol(protocol);
                Survives([&] { sock.Connect(v, 9); }, "Connect host " + kind);
                // Closes whatever the call opened, whether it succeeded or threw, before the
                // object is released.
                sock.CloseSck();
            }
            {
                CEventSocket sock;
                sock.Protocol(protocol);
                Survives([&] { sock.Connect(std::string("127.0.0.1"), v); }, "Connect port " + kind);
                sock.CloseSck();
            }
            {
                CEventSocket sock;
                sock.Protocol(protocol);
                Survives([&] { sock.Bind(v); }, "Bind port " + kind);
                sock.CloseSck();
            }
            {
                CEventSocket sock;
                sock.Protocol(protocol);
                Survives([&] { sock.Bind(0, v); }, "Bind address " + kind);
                sock.CloseSck();
            }
        }
    }
    // Handles the notifications that the opened and closed sockets left queued, so they are
    // dispatched inside this test.
    platform::DoEvents();
}

// One connection serves every value: all 42 go to SendData. Then each ordered pair goes to
// PeekData twice, which makes 1764 pairs and 3528 peeks, all on the 16 bytes the peer sends.
TEST_F(ArgumentSweep, SendAndReadTakeAnyValueOnAConnection) {
    RawTcpPeer peer;
    CEventSocket sock;
    bool connected = false;
    sock.OnConnect = [&] { connected = true; };
    sock.Connect(std::string("127.0.0.1"), peer.Port());
    ASSERT_TRUE(PumpUntil([&] { return connected; }));
    ASSERT_TRUE(peer.Accept());
    const auto values = AwkwardValues();
    for (const Variant& v : values) {
        Survives([&] { sock.SendData(v); }, "SendData " + std::to_string(VarType(v)));
    }
    peer.Send(B("0123456789abcdef"));
    ASSERT_TRUE(PumpUntil([&] { return sock.BytesReceived() >= 16; }));
    for (const Variant& a : values) {
        for (const Variant& b : values) {
            Variant data = a;
            // b is both kind and length, and data starts as a, so the output variable's previous
            // kind is varied as well.
            Survives([&] { sock.PeekData(data, b, b); }, "PeekData");
            Variant data2;
            Survives([&] { sock.PeekData(data2, a, b); }, "PeekData empty");
        }
    }
    // After all the peeks, the 16 bytes must still be waiting and the connection must still be up.
    EXPECT_EQ(sock.BytesReceived(), 16) << "peeks take nothing";
    EXPECT_EQ(sock.State(), sckConnected);
}

// Each arrival reads its datagram with a kind, a length and starting data picked from the list by
// different strides. Round 0 takes values 0, 3 and 1; round 1 takes 1, 10 and 6. Over 84 rounds
// this mixes the values well beyond a single pass.
TEST_F(ArgumentSweep, DatagramReadsTakeAnyValue) {
    RawUdp peer;
    CEventSocket sock;
    sock.Protocol(sckUDPProtocol);
    sock.Connect();
    const auto values = AwkwardValues();
    std::size_t round = 0;
    sock.OnDataArrival = [&](std::int32_t) {
        const Variant& kind = values[round % values.size()];
        const Variant& length = values[(round * 7 + 3) % values.size()];
        Variant data = values[(round * 5 + 1) % values.size()];
        Survives([&] { sock.GetData(data, kind, length); }, "GetData " + std::to_string(round));
        ++round;
    };
    for (std::size_t i = 0; i < values.size() * 2; ++i) {
        const std::size_t before = round;
        peer.SendTo(sock.LocalPort(), B("datagram-" + std::to_string(i)));
        // Waiting for the handler to run before the next send pairs each datagram with exactly one
        // round.
        ASSERT_TRUE(PumpUntil([&] { return round > before; }));
    }
    // No GetData failure moves the socket out of Open.
    EXPECT_EQ(sock.State(), sckOpen);
}

}  // namespace
}  // namespace nettest
