// Errors of the operations: number, source and description as the caller receives them, and the
// level-4 trace items the error leaves on its way up (one per routine it passes).
#include "SocketFixture.h"

namespace nettest {
namespace {

// This is the shared description of the out-of-range errors (40014); Connect's errors carry it
// with the state suffix appended.
const std::string kRange =
    "The argument passed to a function was not in the correct format or in the specified range.";
const std::string kBadState = "Wrong protocol or connection state for the requested transaction or request";

// Each case runs on a new socket, so prepare is the only way to give it a starting state.
struct ErrorCase {
    std::string name;
    std::function<void(CEventSocket&)> prepare;  // runs before the mark
    std::function<void(CEventSocket&)> call;
    std::int32_t number;
    std::string source;
    std::string description;
    // Level-4 items after the mark, one per routine the error passed; each names the error's source.
    std::vector<std::string> traceSources;
    std::int32_t stateAfter;
};

class SocketOperationErrors : public SocketTest {
protected:
    // Each case gets a new socket, and prepare runs before the mark so its traces are not counted.
    // Then the call must throw an ErrorValue. The trace sources must match in number and order,
    // every item's text must start with the error number, and the last one must carry the final
    // description.
    void Check(const std::vector<ErrorCase>& cases) {
        for (const ErrorCase& c : cases) {
            SCOPED_TRACE(c.name);
            CEventSocket sock;
            if (c.prepare) c.prepare(sock);
            const std::size_t mark = Mark();
            const ErrorValue e = Caught([&] { c.call(sock); });
            EXPECT_EQ(e.Number, c.number);
            EXPECT_EQ(e.Source, c.source);
            EXPECT_EQ(e.Description, c.description);
            const auto items = ItemsSince(mark, 4);
            ASSERT_EQ(items.size(), c.traceSources.size());
            for (std::size_t i = 0; i < items.size(); ++i) {
                EXPECT_EQ(items[i].source, c.traceSources[i]);
                // Every item names the number and the description the routine saw then.
                EXPECT_EQ(items[i].text.rfind("Error (" + std::to_string(c.number) + ") ", 0), 0u)
                    << items[i].text;
            }
            // Every case lists at least one source, so this stops a case with no items before
            // back() is called on an empty list.
            ASSERT_FALSE(items.empty());
            EXPECT_EQ(items.back().text, "Error (" + std::to_string(c.number) + ") " + c.description);
            EXPECT_EQ(sock.State(), c.stateAfter);
        }
    }
};

auto Udp = [](CEventSocket& s) { s.Protocol(sckUDPProtocol); };

// Connect appends " Stato = " and the state number to its descriptions. Port 0 and 65536 are
// refused as out of range, -5.5 rounds to -6, and text or bytes are refused as a kind. A host name
// fails in resolution, leaves state 9 (Error) and passes two traces of the same routine. A failing
// local bind names BindInternal as its source, while the state stays Closed.
TEST_F(SocketOperationErrors, ConnectRefusesStatesPortsAndHostNamesWithTheStateAppended) {
    Check({
        {"port 0", nullptr, [](CEventSocket& s) { s.Connect(std::string("127.0.0.1"), 0); },
         40014, "CEventSocket.Connect", kRange + " Stato = 0", {"CEventSocket.Connect"}, sckClosed},
        {"port 65536", nullptr, [](CEventSocket& s) { s.Connect(std::string("127.0.0.1"), 65536); },
         40014, "CEventSocket.Connect", kRange + " Stato = 0", {"CEventSocket.Connect"}, sckClosed},
        {"port -5.5", nullptr, [](CEventSocket& s) { s.Connect(std::string("127.0.0.1"), -5.5); },
         40014, "CEventSocket.Connect", kRange + " Stato = 0", {"CEventSocket.Connect"}, sckClosed},
        {"port text", nullptr, [](CEventSocket& s) { s.Connect(std::string("127.0.0.1"), std::string("http")); },
         40018, "CEventSocket.Connect", "Unsupported variant type. Stato = 0", {"CEventSocket.Connect"}, sckClosed},
        {"port byte array", nullptr, [](CEventSocket& s) { s.Connect(std::string("127.0.0.1"), ByteArray{1}); },
         40018, "CEventSocket.Connect", "Unsupported variant type. Stato = 0", {"CEventSocket.Connect"}, sckClosed},
        {"host Null", nullptr, [](CEventSocket& s) { s.Connect(Unsupported{vbNull}, 80); },
         94, "CEventSocket.Connect", "Invalid use of Null Stato = 0", {"CEventSocket.Connect"}, sckClosed},
        {"host name", nullptr, [](CEventSocket& s) { s.Connect(std::string("station.test"), 7000); },
         40018, "CEventSocket::ResolveIfHostname", "Not Implemented yet Stato = 9",
         {"CEventSocket::ResolveIfHostname", "CEventSocket::ResolveIfHostname"}, sckError},
        {"not closed", [](CEventSocket& s) { s.Listen(); },
         [](CEventSocket& s) { s.Connect(std::string("127.0.0.1"), 80); }, 40020, "CEventSocket.Connect",
         "Invalid operation at current state (Listening...) Stato = 2", {"CEventSocket.Connect"}, sckListening},
        {"bad local address", [](CEventSocket& s) { s.LocaleHost("no.such.host"); },
         [](CEventSocket& s) { s.Connect(std::string("127.0.0.1"), 80); }, 40014, "CEventSocket.BindInternal",
         "Invalid argument Stato = 0", {"CEventSocket.BindInternal", "CEventSocket.BindInternal"}, sckClosed},
        {"unassignable local address", [](CEventSocket& s) { s.LocaleHost("203.0.113.1"); },
         [](CEventSocket& s) { s.Connect(std::string("127.0.0.1"), 80); }, 10049, "CEventSocket.BindInternal",
         "Cannot assign requested address. Stato = 0", {"CEventSocket.BindInternal", "CEventSocket.BindInternal"},
         sckClosed},
    });
}

// Bind and Listen add no state suffix, and Bind's state error names the state by its number, (1)
// for Open. Bind's range and kind errors come from BindInternal. Listen on UDP fails with the
// system code for an unsupported operation, and the socket stays Closed.
TEST_F(SocketOperationErrors, BindAndListenRefuseStatesPortsAndAddresses) {
    Check({
        {"bind not closed", [](CEventSocket& s) { s.Bind(0); }, [](CEventSocket& s) { s.Bind(0); }, 40020,
         "CEventSocket.Bind()", "Invalid operation at current state (1)", {"CEventSocket.Bind()"}, sckOpen},
        {"bind port -1", nullptr, [](CEventSocket& s) { s.Bind(-1); }, 40014, "CEventSocket.BindInternal", kRange,
         {"CEventSocket.BindInternal"}, sckClosed},
        {"bind port 65536", nullptr, [](CEventSocket& s) { s.Bind(65536.0); }, 40014, "CEventSocket.BindInternal",
         kRange, {"CEventSocket.BindInternal"}, sckClosed},
        {"bind port text", nullptr, [](CEventSocket& s) { s.Bind(std::string("any")); }, 40018,
         "CEventSocket.BindInternal", "Unsupported variant type.", {"CEventSocket.BindInternal"}, sckClosed},
        {"bind port Object", nullptr, [](CEventSocket& s) { s.Bind(Unsupported{vbObject}); }, 40018,
         "CEventSocket.BindInternal", "Unsupported variant type.", {"CEventSocket.BindInternal"}, sckClosed},
        {"bind unknown name", nullptr, [](CEventSocket& s) { s.Bind(0, std::string("no.such.host")); }, 40014,
         "CEventSocket.BindInternal", "Invalid argument", {"CEventSocket.BindInternal"}, sckClosed},
        {"second listen", [](CEventSocket& s) { s.Listen(); }, [](CEventSocket& s) { s.Listen(); }, 40020,
         "CEventSocket.Listen", "Invalid operation at current state", {"CEventSocket.Listen"}, sckListening},
        {"listen on udp", Udp, [](CEventSocket& s) { s.Listen(); }, 10045, "CEventSocket.Listen",
         "Operation not supported.", {"CEventSocket.Listen"}, sckClosed},
    });
}

// A TCP send or read outside a connection is state error 40006, in Closed and in Open. A UDP send
// opens the socket first, so its failures leave it Open, unless the open itself fails on the taken
// port. A missing or unknown remote host fails in SendBufferedDataUDP with two traces.
TEST_F(SocketOperationErrors, SendAndReadRefuseStatesKindsAndLengths) {
    const RawUdp taken;  // holds a local port, so that binding another socket to it fails
    Check({
        // The send opens the socket before its own handler: the bind's error goes up traced once.
        {"udp send from a taken port",
         [&taken](CEventSocket& s) {
             s.Protocol(sckUDPProtocol);
             s.LocalPort(taken.Port());
             s.RemoteHost("127.0.0.1");
             s.RemotePort(9);
         },
         [](CEventSocket& s) { s.SendData(std::string("FIND")); }, 10048, "CEventSocket.BindInternal",
         "Address already in use.", {"CEventSocket.BindInternal"}, sckClosed},
        {"tcp send closed", nullptr, [](CEventSocket& s) { s.SendData(std::string("FIND")); }, 40006,
         "CEventSocket.SendData", kBadState, {"CEventSocket.SendData"}, sckClosed},
        {"tcp send open", [](CEventSocket& s) { s.Bind(0); }, [](CEventSocket& s) { s.SendData(std::string("FIND")); },
         40006, "CEventSocket.SendData", kBadState, {"CEventSocket.SendData"}, sckOpen},
        {"udp send without host", Udp, [](CEventSocket& s) { s.SendData(std::string("FIND")); }, 10047,
         "CEventSocket::SendBufferedDataUDP", "Address family not supported by protocol family.",
         {"CEventSocket::SendBufferedDataUDP", "CEventSocket::SendBufferedDataUDP"}, sckOpen},
        {"udp send to unknown name",
         [](CEventSocket& s) {
             s.Protocol(sckUDPProtocol);
             s.RemoteHost("no.such.host");
             s.RemotePort(9);
         },
         [](CEventSocket& s) { s.SendData(std::string("FIND")); }, 40014, "CEventSocket::SendBufferedDataUDP",
         "Invalid argument", {"CEventSocket::SendBufferedDataUDP", "CEventSocket::SendBufferedDataUDP"}, sckOpen},
        {"tcp get closed", nullptr, [](CEventSocket& s) { Variant v; s.GetData(v); }, 40006, "CEventSocket.GetData",
         kBadState, {"CEventSocket.GetData"}, sckClosed},
        {"tcp peek closed", nullptr, [](CEventSocket& s) { Variant v; s.PeekData(v); }, 40006,
         "CEventSocket.PeekData", kBadState, {"CEventSocket.PeekData"}, sckClosed},
        {"udp get closed", Udp, [](CEventSocket& s) { Variant v; s.GetData(v); }, 40006, "CEventSocket.GetData",
         kBadState, {"CEventSocket.GetData"}, sckClosed},
    });
    // Kinds that cannot be sent, on an open UDP socket (the socket opens before the kind is looked at).
    for (const Variant& v : {Variant(), Variant(Unsupported{vbNull}), Variant(Unsupported{vbObject}),
                             Variant(Unsupported{vbArray + vbInteger}), Variant(Unsupported{vbDecimal})}) {
        // Each kind runs as its own single case, so each gets a new socket.
        Check({{"unsupported kind " + std::to_string(VarType(v)),
                [](CEventSocket& s) {
                    s.Protocol(sckUDPProtocol);
                    s.RemoteHost("127.0.0.1");
                    s.RemotePort(9);
                },
                [v](CEventSocket& s) { s.SendData(v); }, 40018, "CEventSocket.SendData", "Unsupported variant type.",
                {"CEventSocket.SendData"}, sckOpen}});
    }
}

// A refused TCP connect does not throw from Connect. It arrives through OnError with error 10061
// and moves the socket to Error. Either ConnectToIP or PostSocket may report it, so both sources
// are accepted.
TEST_F(SocketOperationErrors, RefusedConnectionComesAsAnErrorEventNotAnException) {
    // A bound socket that does not listen: connects to it are refused.
    const platform::SOCKET closed = platform::socket(platform::WS_AF_INET, platform::WS_SOCK_STREAM, 0);
    // A socket bound to a loopback port but never listening gives a port that refuses connects;
    // getsockname reads the port the system chose for port 0.
    ASSERT_EQ(platform::bind(closed, {platform::inet_addr("127.0.0.1"), 0}), 0);
    platform::SockAddrIn name;
    ASSERT_EQ(platform::getsockname(closed, &name), 0);

    CEventSocket sock;
    std::vector<std::pair<std::int32_t, std::string>> errors;
    // OnError receives no scode, help file or context, and cancel already true, so by default no
    // message box follows.
    sock.OnError = [&](std::int32_t n, std::string& d, std::int32_t sCode, const std::string& src,
                       const std::string& help, std::int32_t ctx, bool& cancel) {
        EXPECT_EQ(sCode, 0);
        EXPECT_EQ(help, "");
        EXPECT_EQ(ctx, 0);
        EXPECT_TRUE(cancel);
        errors.emplace_back(n, src + "|" + d);
    };
    bool connected = false;
    sock.OnConnect = [&] { connected = true; };
    sock.Connect(std::string("127.0.0.1"), static_cast<std::int32_t>(name.port));
    ASSERT_TRUE(PumpUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors[0].first, 10061);
    EXPECT_TRUE(errors[0].second == "CEventSocket.PostSocket|Connection refused." ||
                errors[0].second == "CEventSocket.ConnectToIP|Connection refused.")
        << errors[0].second;
    EXPECT_EQ(sock.State(), sckError);
    EXPECT_FALSE(connected);
    // CloseSck brings a socket in Error back to Closed.
    sock.CloseSck();
    EXPECT_EQ(sock.State(), sckClosed);
    // The socket that never listens is a raw handle outside the class and must be closed here.
    platform::closesocket(closed);
}

}  // namespace
}  // namespace nettest
