// A TCP object against a peer of the test on 127.0.0.1: connecting by numeric address, sending
// more than the socket's buffers hold to a peer that reads late, receiving into the buffer,
// the peer's close, and connecting by host name.
#include <algorithm>

#include "SocketFixture.h"

namespace nettest {
namespace {

class TcpSocket : public SocketTest {
protected:
    explicit TcpSocket(int traceLevel = 6) : SocketTest(traceLevel) {}
    // A connected object and the peer's end of the connection.
    void ConnectTo(CEventSocket& sock, RawTcpPeer& peer) {
        int connects = 0;
        sock.OnConnect = [&] { ++connects; };
        sock.Connect(std::string("127.0.0.1"), peer.Port());
        EXPECT_EQ(sock.State(), sckConnecting);
        ASSERT_TRUE(PumpUntil([&] { return connects > 0; }));
        EXPECT_EQ(connects, 1);
        ASSERT_TRUE(peer.Accept());
        sock.OnConnect = nullptr;
    }
};

TEST_F(TcpSocket, ConnectByNumericAddressRaisesConnectAndLearnsThePeer) {
    RawTcpPeer peer;
    CEventSocket sock;
    ConnectTo(sock, peer);
    EXPECT_EQ(sock.State(), sckConnected);
    EXPECT_EQ(sock.RemoteHostIP(), "127.0.0.1");
    EXPECT_EQ(sock.RemotePort(), peer.Port());
    EXPECT_EQ(sock.LocalPort(), peer.PeerPort()) << "bound to a port the system chose";
    const auto items = ItemsAt(6);
    const bool tracedConnected = std::any_of(items.begin(), items.end(), [](const testsupport::TraceItem& i) {
        return i.source == "CEventSocket.PostSocket()" && i.text == "State=Connected";
    });
    EXPECT_TRUE(tracedConnected);
}

// Below level 4 the sender does not spell every buffered byte into the trace, which for megabytes
// would be most of the run.
class TcpLargeSend : public TcpSocket {
public:
    TcpLargeSend() : TcpSocket(3) {}
};

TEST_F(TcpLargeSend, LargeSendToALatePeerReportsProgressAndCompletesOnce) {
    RawTcpPeer peer;
    CEventSocket sock;
    ConnectTo(sock, peer);

    // Far more than the socket's and the peer's buffers hold together.
    Bytes first(6 * 1024 * 1024), second(1024 * 1024 + 7);
    for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<std::uint8_t>(i * 7 + 1);
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<std::uint8_t>(i * 3);
    std::vector<std::pair<std::int32_t, std::int32_t>> progress;
    int completes = 0;
    int errors = 0;
    sock.OnSendProgress = [&](std::int32_t sent, std::int32_t remaining) { progress.emplace_back(sent, remaining); };
    sock.OnSendComplete = [&] { ++completes; };
    sock.OnError = [&](std::int32_t n, std::string&, std::int32_t, const std::string&, const std::string&,
                       std::int32_t, bool&) {
        EXPECT_EQ(n, 10035) << "a full buffer is the only error a late peer causes";
        ++errors;
    };
    sock.SendData(first);
    ASSERT_EQ(completes, 0) << "the peer has not read yet";
    ASSERT_FALSE(progress.empty());
    EXPECT_GT(progress.back().second, 0);
    sock.SendData(second);  // only appends: the sender is waiting for the write notification
    EXPECT_EQ(completes, 0);

    Bytes received;
    ASSERT_TRUE(PumpUntil([&] {
        const Bytes part = peer.ReadAvailable();
        received.insert(received.end(), part.begin(), part.end());
        return completes > 0 && received.size() == first.size() + second.size();
    }, std::chrono::seconds(60)));
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_TRUE(received == expected);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(progress.back().second, 0) << "SendComplete follows the progress that empties the buffer";
    EXPECT_GE(errors, 1);
    // Remaining counts only go down between completions.
    for (std::size_t i = 1; i < progress.size(); ++i) {
        EXPECT_LE(progress[i].second, progress[i - 1].second + static_cast<std::int32_t>(second.size()));
    }
}

TEST_F(TcpSocket, ReceivedBytesWaitInTheBufferForGetDataAndPeekData) {
    RawTcpPeer peer;
    CEventSocket sock;
    ConnectTo(sock, peer);
    std::vector<std::int32_t> totals;
    sock.OnDataArrival = [&](std::int32_t total) { totals.push_back(total); };
    peer.Send(B("0123456789AB"));
    ASSERT_TRUE(PumpUntil([&] { return sock.BytesReceived() == 12; }));
    EXPECT_EQ(totals.back(), 12);

    Variant peeked = std::string();
    EXPECT_EQ(sock.PeekData(peeked, std::nullopt, 4), 4);
    EXPECT_EQ(peeked, Variant(std::string("0123")));
    EXPECT_EQ(sock.BytesReceived(), 12) << "a peek leaves every byte";

    Variant taken;
    EXPECT_EQ(sock.GetData(taken, std::nullopt, 5), 5);
    EXPECT_EQ(taken, Variant(ByteArray{'0', '1', '2', '3', '4'}));
    EXPECT_EQ(sock.BytesReceived(), 7);

    Variant big = std::string();
    EXPECT_EQ(sock.GetData(big, std::nullopt, 100), 7) << "a length above the buffer takes what is there";
    EXPECT_EQ(big, Variant(std::string("56789AB")));

    // Fixed-size kinds wait until enough bytes are there.
    peer.Send({0x01, 0x02, 0x03});
    ASSERT_TRUE(PumpUntil([&] { return sock.BytesReceived() == 3; }));
    Variant number = std::int32_t(-1);
    EXPECT_EQ(sock.GetData(number), 0);
    EXPECT_EQ(number, Variant(std::int32_t(-1)));
    EXPECT_EQ(sock.BytesReceived(), 3);

    // The text given in front of the data comes first.
    Variant withPrefix;
    EXPECT_EQ(sock.GetData(withPrefix, std::nullopt, std::nullopt, "AB"), 3);
    EXPECT_EQ(withPrefix, Variant(ByteArray{'A', 'B', 0x01, 0x02, 0x03}));
    EXPECT_EQ(sock.BytesReceived(), 0);

    // With nothing buffered a read gives an empty byte array, also for a text variable.
    Variant empty = std::string("x");
    EXPECT_EQ(sock.GetData(empty), 0);
    EXPECT_EQ(empty, Variant(ByteArray{}));
    // A length that is not a number means "all there is".
    peer.Send(B("tail"));
    ASSERT_TRUE(PumpUntil([&] { return sock.BytesReceived() == 4; }));
    Variant all;
    EXPECT_EQ(sock.GetData(all, std::nullopt, std::string("all")), 4);
    EXPECT_EQ(all, Variant(ByteArray{'t', 'a', 'i', 'l'}));
}

TEST_F(TcpSocket, PeersCloseRaisesCloseSckOnceAndTheOwnerCloses) {
    RawTcpPeer peer;
    CEventSocket sock;
    ConnectTo(sock, peer);
    int closes = 0;
    std::string seen;
    sock.OnDataArrival = [&](std::int32_t) {
        Variant v = std::string();
        sock.GetData(v);
        seen += std::get<std::string>(v);
    };
    sock.OnCloseSck = [&] { ++closes; };
    peer.Send(B("last words"));
    peer.CloseConnection();
    ASSERT_TRUE(PumpUntil([&] { return closes > 0; }));
    EXPECT_EQ(seen, "last words") << "the data before the close is read first";
    EXPECT_EQ(sock.State(), sckClosing);
    // Nothing more comes, however long messages are processed.
    platform::WaitForEvents(platform::System().Now() + std::chrono::milliseconds(100));
    platform::DoEvents();
    EXPECT_EQ(closes, 1);
    const ErrorValue e = Caught([&] { sock.SendData(std::string("late")); });
    EXPECT_EQ(e.Number, 40006);
    sock.CloseSck();
    EXPECT_EQ(sock.State(), sckClosed);
    EXPECT_EQ(sock.RemoteHostIP(), "");
}

TEST_F(TcpSocket, ConnectByHostNameFailsIntoErrorAndCloseRecovers) {
    CEventSocket sock;
    const ErrorValue e = Caught([&] { sock.Connect(std::string("localhost"), 7000); });
    EXPECT_EQ(e.Number, 40018);
    EXPECT_EQ(e.Source, "CEventSocket::ResolveIfHostname");
    EXPECT_EQ(e.Description, "Not Implemented yet Stato = 9");
    EXPECT_EQ(sock.State(), sckError);
    EXPECT_NE(sock.SocketHandle(), platform::INVALID_SOCKET) << "the socket was created and registered";
    EXPECT_EQ(modEventSocket::RegisteredSocket(sock.SocketHandle()), &sock);
    // The state was ResolvingHost on the way.
    const auto items = ItemsAt(6);
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const testsupport::TraceItem& i) {
        return i.source == "CEventSocket::ResolveIfHostname" && i.text == "State=ResolvingHost";
    }));
    // Operations that need Closed refuse the Error state.
    EXPECT_EQ(Caught([&] { sock.RemotePort(1); }).Number, 40020);
    sock.CloseSck();
    EXPECT_EQ(sock.State(), sckClosed);
    EXPECT_EQ(sock.SocketHandle(), platform::INVALID_SOCKET);
}

TEST_F(TcpSocket, NumericAddressOneStartsNoConnection) {
    CEventSocket sock;
    sock.Connect(std::string("1.0.0.0"), 7000);
    EXPECT_EQ(sock.State(), sckClosed);
    const auto items = ItemsAt(6);
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const testsupport::TraceItem& i) {
        return i.source == "CEventSocket.Connect()" && i.text == "ResolveIfHostname -> 1";
    }));
    sock.CloseSck();
}

TEST_F(TcpSocket, ListenBindsEveryAddressAndRefusesASecondListen) {
    CEventSocket sock;
    sock.Listen();
    EXPECT_EQ(sock.State(), sckListening);
    EXPECT_EQ(sock.LocalIP(), "0.0.0.0");
    EXPECT_GT(sock.LocalPort(), 0);
    // A connection attempt is not accepted; the object stays Listening.
    const platform::SOCKET client = platform::socket(platform::WS_AF_INET, platform::WS_SOCK_STREAM, 0);
    std::uint32_t on = 1;
    platform::ioctlsocket(client, platform::WS_FIONBIO, &on);
    platform::connect(client, {platform::inet_addr("127.0.0.1"), static_cast<std::uint16_t>(sock.LocalPort())});
    platform::WaitForEvents(platform::System().Now() + std::chrono::milliseconds(100));
    platform::DoEvents();
    EXPECT_EQ(sock.State(), sckListening);
    platform::closesocket(client);
}

TEST_F(TcpSocket, BindReportsTheChosenOrTheGivenPort) {
    CEventSocket chosen;
    chosen.Bind(0);
    EXPECT_EQ(chosen.State(), sckOpen);
    EXPECT_GT(chosen.LocalPort(), 0);
    const std::int32_t port = chosen.LocalPort();
    chosen.CloseSck();
    EXPECT_EQ(chosen.LocalPort(), 0);

    CEventSocket given;
    given.Bind(port, std::string("127.0.0.1"));
    EXPECT_EQ(given.LocalPort(), port);
    EXPECT_EQ(given.LocalIP(), "127.0.0.1");
    given.CloseSck();
    EXPECT_EQ(given.LocalPort(), port) << "a port that was asked for stays";
}

}  // namespace
}  // namespace nettest
