// SocketProperties of a socket object: their values after creation, the checks of their set operations
// in each state, and the one level-4 trace item each refused set leaves.
#include "SocketFixture.h"

namespace nettest {
namespace {

const std::string kRange =
    "The argument passed to a function was not in the correct format or in the specified range.";

// Fixture with no set-up of its own; every test gets SocketTest's defaults, so tracing runs at
// level 6 and items of every level up to 6 are written.
class SocketProperties : public SocketTest {};

TEST_F(SocketProperties, NewObjectHasItsInitialValues) {
    CEventSocket sock;
    // State 0 is Closed: test 180 expects sckClosed after CloseSck, and test 86 uses sckClosed as
    // the state a fresh object is in.
    EXPECT_EQ(sock.State(), 0);
    EXPECT_EQ(sock.SocketHandle(), platform::INVALID_SOCKET);
    EXPECT_EQ(sock.LocalPort(), 0);
    EXPECT_EQ(sock.Protocol(), 0);
    EXPECT_EQ(sock.RemoteHost(), "");
    EXPECT_EQ(sock.RemotePort(), 0);
    EXPECT_EQ(sock.RemoteHostIP(), "");
    EXPECT_EQ(sock.Tag(), "");
    EXPECT_EQ(sock.BytesReceived(), 0);
    EXPECT_EQ(sock.Esporta_dati_in_buffer(), "");
}

// Each case starts on a fresh object, so a refused value cannot leak into the next case.
TEST_F(SocketProperties, PortSetsAcceptZeroTo65535AndNameTheRefusedValue) {
    struct Case {
        std::int32_t value;
        bool accepted;
    };
    const std::vector<Case> cases = {{0, true}, {1, true}, {65535, true}, {65536, false},
                                     {-1, false}, {INT32_MIN, false}, {INT32_MAX, false}};
    // The same cases run for both ports; only the expected error source changes.
    for (const bool local : {false, true}) {
        const std::string source = local ? "CEventSocket.LocalPort" : "CEventSocket.RemotePort";
        for (const Case& c : cases) {
            CEventSocket sock;
            const std::size_t mark = Mark();
            // These lambdas pick the port by the loop flag, so one body checks both LocalPort and
            // RemotePort.
            auto set = [&](std::int32_t v) { local ? sock.LocalPort(v) : sock.RemotePort(v); };
            auto get = [&] { return local ? sock.LocalPort() : sock.RemotePort(); };
            set(123);
            if (c.accepted) {
                set(c.value);
                EXPECT_EQ(get(), c.value);
                // An accepted value, the bounds 0 and 65535 included, writes no level-4 item.
                EXPECT_TRUE(ItemsSince(mark, 4).empty());
                continue;
            }
            const ErrorValue e = Caught([&] { set(c.value); });
            EXPECT_EQ(e.Number, 40014);
            EXPECT_EQ(e.Source, source);
            // The refused value is appended in parentheses; for -1 the text ends in " (-1)".
            EXPECT_EQ(e.Description, kRange + " (" + std::to_string(c.value) + ")");
            EXPECT_EQ(get(), 123) << "the member keeps its old value";
            // Counting only level-4 items after the mark ignores the level-6 items the object also
            // writes.
            const auto items = ItemsSince(mark, 4);
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(items[0].source, source);
            EXPECT_EQ(items[0].text, "Error (40014) " + e.Description);
        }
    }
}

// Brings a fresh object into a state through real operations on loopback.
struct Reached {
    std::int32_t protocol;
    std::int32_t state;
};

class SocketPropertyStates : public SocketTest {
protected:
    void Reach(CEventSocket& sock, const Reached& r, RawTcpPeer& peer) {
        sock.Protocol(r.protocol);
        switch (r.state) {
        case sckOpen: sock.Bind(0); break;
        case sckListening: sock.Listen(); break;
        // A name that is not an address makes Connect raise; the error is swallowed here and the
        // object is left in sckError.
        case sckError: Caught([&] { sock.Connect(std::string("not-an-address"), 7000); }); break;
        case sckConnected:
            sock.Connect(std::string("127.0.0.1"), peer.Port());
            // Connecting completes only while messages are pumped; the peer never has to accept
            // for the state to reach sckConnected.
            ASSERT_TRUE(PumpUntil([&] { return sock.State() == sckConnected; }));
            break;
        default: break;
        }
        ASSERT_EQ(sock.State(), r.state);
    }
};

TEST_F(SocketPropertyStates, SetsOutsideClosedAreRefusedWithTheStateNumber) {
    // (protocol, state, remote sets allowed, local/protocol sets allowed)
    struct Case {
        Reached reached;
        bool remoteAllowed;
    };
    // Remote sets are allowed in Closed and in UDP Open but refused in every TCP state beyond
    // Closed; local and protocol sets are allowed only in Closed.
    const std::vector<Case> cases = {
        {{sckTCPProtocol, sckClosed}, true}, {{sckUDPProtocol, sckClosed}, true},
        {{sckUDPProtocol, sckOpen}, true},   {{sckTCPProtocol, sckOpen}, false},
        {{sckTCPProtocol, sckListening}, false}, {{sckTCPProtocol, sckConnected}, false},
        {{sckTCPProtocol, sckError}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("protocol " + std::to_string(c.reached.protocol) + " state " +
                     std::to_string(c.reached.state));
        RawTcpPeer peer;
        CEventSocket sock;
        Reach(sock, c.reached, peer);
        const bool closed = c.reached.state == sckClosed;
        // The refused state's number goes into the text; for sckListening the description ends in
        // that state's number in parentheses.
        const std::string stateText = "Invalid operation at current state (" + std::to_string(c.reached.state) + ")";

        struct Set {
            std::string source;
            bool allowed;
            std::function<void()> call;
            std::function<bool()> changed;
        };
        // Every lambda captures sock and c by reference, so it must run before the loop body ends.
        const std::vector<Set> sets = {
            {"CEventSocket.RemotePort", c.remoteAllowed, [&] { sock.RemotePort(4242); },
             [&] { return sock.RemotePort() == 4242; }},
            {"CEventSocket.RemoteHost", c.remoteAllowed, [&] { sock.RemoteHost("127.0.0.9"); },
             [&] { return sock.RemoteHost() == "127.0.0.9"; }},
            {"CEventSocket.LocaleHost", c.remoteAllowed, [&] { sock.LocaleHost("127.0.0.1"); },
             [] { return true; }},
            {"CEventSocket.LocalPort", closed, [&] { sock.LocalPort(4243); },
             [&] { return sock.LocalPort() == 4243; }},
            {"CEventSocket.Protocol", closed, [&] { sock.Protocol(c.reached.protocol); },
             [] { return true; }},
        };
        for (const Set& s : sets) {
            const std::size_t mark = Mark();
            if (s.allowed) {
                EXPECT_NO_THROW(s.call()) << s.source;
                EXPECT_TRUE(s.changed()) << s.source;
                continue;
            }
            const ErrorValue e = Caught(s.call);
            EXPECT_EQ(e.Number, 40020) << s.source;
            EXPECT_EQ(e.Source, s.source);
            EXPECT_EQ(e.Description, stateText);
            // LocaleHost and Protocol are left out because their checks always return true; only
            // the three readable properties are required to keep their old values.
            EXPECT_FALSE(s.changed() && s.source != "CEventSocket.LocaleHost" &&
                         s.source != "CEventSocket.Protocol") << s.source;
            const auto items = ItemsSince(mark, 4);
            ASSERT_EQ(items.size(), 1u) << s.source;
            EXPECT_EQ(items[0].source, s.source);
            EXPECT_EQ(items[0].text, "Error (40020) " + stateText);
        }
        // The state is read again after every refused set has run.
        EXPECT_EQ(sock.State(), c.reached.state) << "a refused set changes nothing";
    }
}

TEST_F(SocketProperties, ProtocolKeepsAnyValueAndTagAnyText) {
    CEventSocket sock;
    sock.Protocol(7);
    EXPECT_EQ(sock.Protocol(), 7);
    sock.Tag(std::string("a\0b", 3));
    EXPECT_EQ(sock.Tag(), std::string("a\0b", 3));
}

TEST_F(SocketProperties, LocalIpIsTheBoundAddressWhenOpenAndTheHostsFirstAddressOtherwise) {
    CEventSocket sock;
    EXPECT_EQ(sock.LocalIP(), "127.0.0.1");  // the host name, through the test's name table
    sock.Protocol(sckUDPProtocol);
    sock.Connect();
    ASSERT_EQ(sock.State(), sckOpen);
    // A UDP object opened by Connect with no arguments is bound to every address, so LocalIP shows
    // the wildcard instead of the host's address.
    EXPECT_EQ(sock.LocalIP(), "0.0.0.0");
    EXPECT_EQ(sock.LocalHostName(), platform::GetHostNameText());
}

TEST_F(SocketProperties, PresetBytesKeepTheirCopyAndACountOfZeroCopiesNothing) {
    CEventSocket sock;
    const Bytes source = {'A', 'B', 'C', 'D'};
    // Only the first 3 of the 4 given bytes are kept, so the buffer reads "ABC".
    sock.Imposta_dati_in_buffer(3, source);
    EXPECT_EQ(sock.Esporta_dati_in_buffer(), "ABC");
    sock.Imposta_dati_in_buffer(0, {});
    EXPECT_EQ(sock.Esporta_dati_in_buffer(), "");
    sock.Imposta_dati_in_buffer(2, Bytes{'x', 'y'});
    EXPECT_EQ(sock.Esporta_dati_in_buffer(), "xy");
    // More bytes asked for than given: refused, nothing changes.
    const ErrorValue e = Caught([&] { sock.Imposta_dati_in_buffer(5, Bytes{'q'}); });
    // Asking for 5 bytes from a 1-byte array raises error 9, and the earlier "xy" stays.
    EXPECT_EQ(e.Number, 9);
    EXPECT_EQ(sock.Esporta_dati_in_buffer(), "xy");
}

TEST_F(SocketProperties, CloseOnANewObjectWritesOnlyTheFirstItem) {
    CEventSocket sock;
    const std::size_t mark = Mark();
    sock.CloseSck();
    // No level filter: the level-6 item must be the only item of any level written by this call.
    const auto items = ItemsSince(mark);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].level, 6);
    EXPECT_EQ(items[0].source, "CEventSocket.CloseSck()");
    EXPECT_EQ(items[0].text, "State=Closed m_lngSocketHandle=-1");
    EXPECT_EQ(sock.State(), sckClosed);
}

}  // namespace
}  // namespace nettest
