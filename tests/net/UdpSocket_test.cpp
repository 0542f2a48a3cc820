// The datagram use: one datagram per SendData with the byte layout of each value kind, a port the
// system chose, DataArrival per datagram while messages are processed, reads that set the sender,
// and datagrams lost when their handler does not read them.
#include <cstring>

#include "SocketFixture.h"
#include "platform/TestHooks.h"

namespace nettest {
namespace {

class UdpSocket : public SocketTest {
protected:
    explicit UdpSocket(int traceLevel = 6) : SocketTest(traceLevel) {}
    // A UDP object aimed at the peer.
    void Aim(CEventSocket& sock, const RawUdp& peer) {
        sock.Protocol(sckUDPProtocol);
        sock.RemoteHost("127.0.0.1");
        sock.RemotePort(peer.Port());
        sock.LocalPort(0);
    }
};

template <typename T>
Bytes Raw(T value) {
    Bytes out(sizeof(T));
    std::memcpy(out.data(), &value, sizeof(T));
    return out;
}

TEST_F(UdpSocket, EachSendIsOneDatagramFromAPortTheSystemChose) {
    RawUdp peer;
    CEventSocket sock;
    Aim(sock, peer);
    sock.SendData(std::string("KPS|CLIENT|FIND"));
    sock.SendData(std::string("second"));
    EXPECT_EQ(sock.State(), sckOpen);
    const std::int32_t chosen = sock.LocalPort();
    EXPECT_GT(chosen, 0);

    Bytes got;
    int from = 0;
    ASSERT_TRUE(peer.Receive(got, from));
    EXPECT_EQ(got, B("KPS|CLIENT|FIND"));
    EXPECT_EQ(from, chosen);
    ASSERT_TRUE(peer.Receive(got, from));
    EXPECT_EQ(got, B("second"));
    EXPECT_EQ(from, chosen);
    EXPECT_FALSE(peer.Receive(got, from, 100)) << "nothing but the two datagrams";

    sock.CloseSck();
    EXPECT_EQ(sock.State(), sckClosed);
    EXPECT_EQ(sock.LocalPort(), 0);
    EXPECT_EQ(sock.SocketHandle(), platform::INVALID_SOCKET);
    // The settings survive the close; the next send opens a fresh socket.
    EXPECT_EQ(sock.RemotePort(), peer.Port());
    sock.SendData(std::string("again"));
    ASSERT_TRUE(peer.Receive(got, from));
    EXPECT_EQ(got, B("again"));
}

TEST_F(UdpSocket, SendDataLaysOutEachKindAsItsBytes) {
    const std::vector<std::pair<Variant, Bytes>> cases = {
        {std::int16_t(-2), {0xFE, 0xFF}},
        {std::int32_t(1), {0x01, 0x00, 0x00, 0x00}},
        {std::int32_t(-2147483647 - 1), {0x00, 0x00, 0x00, 0x80}},
        {1.5f, Raw(1.5f)},
        {-2.25, Raw(-2.25)},
        {Currency{123456789}, Raw<std::int64_t>(123456789)},
        {Date{45000.5}, Raw(45000.5)},
        {std::string("FIND"), B("FIND")},
        {std::string("\xE8\x00\xFF", 3), {0xE8, 0x00, 0xFF}},
        {Boolean(true), {0xFF, 0xFF}},
        {Boolean(false), {0x00, 0x00}},
        {std::uint8_t(0xAB), {0xAB}},
        {ByteArray{0, 1, 2, 255}, {0, 1, 2, 255}},
    };
    RawUdp peer;
    CEventSocket sock;
    Aim(sock, peer);
    for (const auto& [value, bytes] : cases) {
        sock.SendData(value);
        Bytes got;
        int from = 0;
        ASSERT_TRUE(peer.Receive(got, from)) << VarType(value);
        EXPECT_EQ(got, bytes) << VarType(value);
    }
    // Empty text and empty byte array send nothing.
    sock.SendData(std::string());
    sock.SendData(ByteArray{});
    Bytes got;
    int from = 0;
    EXPECT_FALSE(peer.Receive(got, from, 100));
}

TEST_F(UdpSocket, DataArrivalForEachDatagramAndTheReadSetsTheSender) {
    RawUdp peer;
    CEventSocket sock;
    Aim(sock, peer);
    sock.SendData(std::string("hello"));
    const int port = sock.LocalPort();

    std::vector<std::int32_t> totals;
    std::vector<Bytes> read;
    std::vector<std::string> remote;
    sock.OnDataArrival = [&](std::int32_t bytesTotal) {
        totals.push_back(bytesTotal);
        Variant v = ByteArray{};
        sock.GetData(v);
        read.push_back(std::get<ByteArray>(v));
        remote.push_back(sock.RemoteHost() + "|" + sock.RemoteHostIP() + "|" + std::to_string(sock.RemotePort()));
    };
    peer.SendTo(port, B("one"));
    peer.SendTo(port, B("second datagram"));
    peer.SendTo(port, B("3"));
    ASSERT_TRUE(PumpUntil([&] { return read.size() == 3; }));
    // What the system reports waiting, as it reports it: the first datagram's size by Linux's rule,
    // the bytes of all three still waiting by Windows'. The reads take one datagram each either way.
    const std::vector<std::int32_t> expected =
        platform::FollowsWindowsSocketRules() ? std::vector<std::int32_t>{19, 16, 1} : std::vector<std::int32_t>{3, 15, 1};
    EXPECT_EQ(totals, expected);
    EXPECT_EQ(read, (std::vector<Bytes>{B("one"), B("second datagram"), B("3")}));
    const std::string sender = "|127.0.0.1|" + std::to_string(peer.Port());
    EXPECT_EQ(remote, (std::vector<std::string>{sender, sender, sender}));
    EXPECT_EQ(sock.RemoteHost(), "") << "a caller sending again must set RemoteHost again";
}

TEST_F(UdpSocket, ADatagramItsHandlerDidNotReadIsLost) {
    RawUdp peer;
    CEventSocket sock;
    Aim(sock, peer);
    sock.Connect();  // a UDP connect only opens and binds
    ASSERT_EQ(sock.State(), sckOpen);
    Bytes got;
    int from = 0;
    EXPECT_FALSE(peer.Receive(got, from, 50)) << "opening sends nothing";

    int calls = 0;
    std::vector<std::string> texts;
    sock.OnDataArrival = [&](std::int32_t) {
        ++calls;
        if (calls == 1) return;  // ignores the first datagram
        Variant v = std::string();
        sock.GetData(v);
        texts.push_back(std::get<std::string>(v));
    };
    peer.SendTo(sock.LocalPort(), B("ignored"));
    ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
    peer.SendTo(sock.LocalPort(), B("kept"));
    ASSERT_TRUE(PumpUntil([&] { return calls == 2; }));
    EXPECT_EQ(texts, std::vector<std::string>{"kept"});
    EXPECT_EQ(sock.BytesReceived(), 0);
}

// A handler that processes messages again after a peek gets the datagram's notification a second
// time (the peek re-enabled it and the datagram still waits), and Winsock may notify more than
// once per datagram. Whatever the nesting and however the notifications fall, every datagram is
// seen whole, in the order sent, and none is thrown away unseen.
TEST_F(UdpSocket, AHandlerThatProcessesMessagesAgainLosesNoDatagramAndSplitsNone) {
    RawUdp peer;
    CEventSocket sock;
    Aim(sock, peer);
    sock.Connect();
    ASSERT_EQ(sock.State(), sckOpen);

    const std::vector<std::string> sent = {"a", "behind", "last one"};
    int depth = 0;
    bool outerDone = false;
    std::vector<std::string> texts;  // every text a handler read, in the order read
    sock.OnDataArrival = [&](std::int32_t bytesTotal) {
        ++depth;
        Variant v = std::string();
        sock.GetData(v);
        const std::string text = std::get<std::string>(v);
        // Windows counts every datagram waiting; the text is the first one's either way.
        if (platform::FollowsWindowsSocketRules()) {
            EXPECT_LE(static_cast<std::int32_t>(text.size()), bytesTotal) << text;
        } else {
            EXPECT_EQ(static_cast<std::int32_t>(text.size()), bytesTotal) << text;
        }
        texts.push_back(text);
        if (depth == 1 && !outerDone) {
            platform::DoEvents();
            Variant again = std::string();
            sock.GetData(again);
            if (!std::get<std::string>(again).empty()) texts.push_back(std::get<std::string>(again));
            outerDone = true;
        }
        --depth;
    };
    for (const std::string& text : sent) peer.SendTo(sock.LocalPort(), B(text));
    ASSERT_TRUE(PumpUntil([&] { return outerDone && !texts.empty() && texts.back() == sent.back(); }))
        << ::testing::PrintToString(texts);
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));

    std::vector<std::string> distinct;
    for (const std::string& text : texts) {
        EXPECT_NE(std::find(sent.begin(), sent.end(), text), sent.end()) << "a datagram split or mixed: " << text;
        if (distinct.empty() || distinct.back() != text) distinct.push_back(text);
    }
    EXPECT_EQ(distinct, sent) << "each seen, in order, and none again after the next: "
                              << ::testing::PrintToString(texts);
    std::uint32_t waiting = 1;
    EXPECT_EQ(platform::ioctlsocket(sock.SocketHandle(), platform::WS_FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0u);
}

// An empty datagram has no bytes to announce: it is taken without a handler call, and only it;
// a notification that finds nothing at all (Winsock sends such) takes nothing either.
TEST_F(UdpSocket, AnEmptyDatagramIsTakenAloneAndANotificationThatFindsNothingTakesNothing) {
    RawUdp peer;
    CEventSocket sock;
    Aim(sock, peer);
    sock.Connect();
    ASSERT_EQ(sock.State(), sckOpen);
    std::vector<std::string> texts;
    sock.OnDataArrival = [&](std::int32_t) {
        Variant v = std::string();
        sock.GetData(v);
        texts.push_back(std::get<std::string>(v));
    };
    peer.SendTo(sock.LocalPort(), B(""));
    peer.SendTo(sock.LocalPort(), B("x"));
    peer.SendTo(sock.LocalPort(), B(""));
    peer.SendTo(sock.LocalPort(), B("y"));
    ASSERT_TRUE(PumpUntil([&] { return texts.size() == 2; }));
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(texts, (std::vector<std::string>{"x", "y"}));
}

TEST_F(UdpSocket, GetDataGivesTheKindAskedForAndLeavesShortDataAlone) {
    struct Case {
        Variant initial;
        std::optional<Variant> varType;
        Bytes datagram;
        Variant expected;
        std::int32_t result;
        std::int32_t error = 0;  // a datagram longer than the read fails after filling the value
    };
    const std::vector<Case> cases = {
        {Variant(), std::nullopt, B("abc"), ByteArray{'a', 'b', 'c'}, 3},
        {std::string("old"), std::nullopt, B("abc"), std::string("abc"), 3},
        {Variant(), std::int32_t(vbString), B("xyz"), std::string("xyz"), 3},
        {Variant(), std::int32_t(vbLong), {0x01, 0x02, 0x03, 0x04}, std::int32_t(0x04030201), 4},
        {std::int32_t(99), std::nullopt, {0x01, 0x02, 0x03}, std::int32_t(99), 0},
        {std::int16_t(0), std::nullopt, {0xFE, 0xFF}, std::int16_t(-2), 2},
        {std::int16_t(0), std::nullopt, {0xFE, 0xFF, 0x55}, std::int16_t(-2), -1, 10040},
        {Boolean(false), std::nullopt, {0x01, 0x00}, Boolean::FromBits(1), 2},
        {Variant(), std::int32_t(vbBoolean), {0xFF, 0xFF}, Boolean(true), 2},
        {std::uint8_t(0), std::nullopt, {0x7F}, std::uint8_t(0x7F), 1},
        {1.0f, std::nullopt, Raw(3.25f), 3.25f, 4},
        {0.0, std::nullopt, Raw(-1.5), -1.5, 8},
        {Currency{}, std::nullopt, Raw<std::int64_t>(-7), Currency{-7}, 8},
        {Date{}, std::nullopt, Raw(2.5), Date{2.5}, 8},
    };
    RawUdp peer;
    CEventSocket sock;
    Aim(sock, peer);
    sock.Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(VarType(c.expected));
        bool handled = false;
        Variant value = c.initial;
        std::int32_t result = -1;
        std::int32_t error = 0;
        sock.OnDataArrival = [&](std::int32_t) {
            try {
                result = sock.GetData(value, c.varType);
            } catch (const ErrorValue& e) {
                error = e.Number;
            }
            handled = true;
        };
        peer.SendTo(sock.LocalPort(), c.datagram);
        ASSERT_TRUE(PumpUntil([&] { return handled; }));
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(UdpSocket, ReadOfZeroLengthDiscardsTheDatagramWithMessageTooLong) {
    RawUdp peer;
    CEventSocket sock;
    Aim(sock, peer);
    sock.Connect();
    std::optional<ErrorValue> error;
    Variant value;
    std::size_t mark = 0;
    sock.OnDataArrival = [&](std::int32_t) {
        mark = Mark();
        try {
            sock.GetData(value, std::nullopt, std::int32_t(0));
        } catch (const ErrorValue& e) {
            error = e;
        }
    };
    peer.SendTo(sock.LocalPort(), B("payload"));
    ASSERT_TRUE(PumpUntil([&] { return error.has_value(); }));
    EXPECT_EQ(error->Number, 10040);
    EXPECT_EQ(error->Source, "CEventSocket::RecvData");
    EXPECT_EQ(error->Description, "Message too long.");
    EXPECT_EQ(value, Variant(ByteArray{}));
    // Receive core, PeekData and GetData each trace it once.
    EXPECT_EQ(ItemsSince(mark, 4).size(), 3u);
    EXPECT_EQ(sock.BytesReceived(), 0);
    // A negative length is refused before anything is read.
    sock.OnDataArrival = [&](std::int32_t) {
        const ErrorValue e = Caught([&] { sock.GetData(value, std::nullopt, -1); });
        EXPECT_EQ(e.Number, 40014);
        EXPECT_EQ(e.Source, "CEventSocket.GetData");
        error.reset();
    };
    peer.SendTo(sock.LocalPort(), B("x"));
    ASSERT_TRUE(PumpUntil([&] { return !error.has_value(); }));
}

TEST_F(UdpSocket, UnsupportedKindOfTheReceivingVariableIsRefused) {
    RawUdp peer;
    CEventSocket sock;
    Aim(sock, peer);
    sock.Connect();
    std::optional<ErrorValue> error;
    sock.OnDataArrival = [&](std::int32_t) {
        Variant value = Unsupported{vbObject};
        try {
            sock.GetData(value);
        } catch (const ErrorValue& e) {
            error = e;
        }
    };
    peer.SendTo(sock.LocalPort(), B("abc"));
    ASSERT_TRUE(PumpUntil([&] { return error.has_value(); }));
    EXPECT_EQ(error->Number, 40018);
    EXPECT_EQ(error->Source, "CEventSocket::RecvData");
    EXPECT_EQ(error->Description, "Unsupported variant type.");
}

}  // namespace
}  // namespace nettest

namespace nettest {
namespace {

TEST_F(UdpSocket, TextSendAndCloseLeaveTheirFlowItems) {
    RawUdp peer;
    CEventSocket sock;
    Aim(sock, peer);
    const std::size_t mark = Mark();
    sock.SendData(std::string("A\xE8"));
    const platform::SOCKET handle = sock.SocketHandle();
    sock.CloseSck();
    std::vector<std::string> flow;
    for (const auto& item : ItemsSince(mark, 6)) {
        if (item.source == "CEventSocket::SendData()" || item.source == "CEventSocket.CloseSck()" ||
            item.source == "CEventSocket::SendBufferedDataUDP()")
            flow.push_back(item.source + " " + item.text);
    }
    EXPECT_EQ(flow, (std::vector<std::string>{
                        "CEventSocket::SendData() to-send-b: 65, 232",
                        "CEventSocket::SendData() to-send-a: 65, 232",
                        "CEventSocket::SendBufferedDataUDP() sendto UDP Data",
                        "CEventSocket::SendBufferedDataUDP() End -> 2",
                        "CEventSocket.CloseSck() State=Open m_lngSocketHandle=" + std::to_string(handle),
                        "CEventSocket.CloseSck() End",
                    }));
}

class QuietUdpSocket : public UdpSocket {
public:
    QuietUdpSocket() : UdpSocket(3) {}
};

TEST_F(QuietUdpSocket, BelowLevelFourNoSocketItemIsWritten) {
    RawUdp peer;
    CEventSocket sock;
    Aim(sock, peer);
    const std::size_t mark = Mark();
    sock.SendData(std::string("quiet"));
    sock.CloseSck();
    EXPECT_TRUE(ItemsSince(mark).empty());
}

TEST_F(UdpSocket, ReadOfZeroLengthThrowsAwayItsOwnDatagramOnlyAndTheNextOneArrives) {
    RawUdp peer;
    CEventSocket sock;
    Aim(sock, peer);
    sock.Connect();
    std::vector<std::string> seen;
    sock.OnDataArrival = [&](std::int32_t) {
        Variant value = std::string();
        try {
            sock.GetData(value, std::nullopt, std::int32_t(seen.empty() ? 0 : 100));
            seen.push_back(std::get<std::string>(value));
        } catch (const ErrorValue& e) {
            seen.push_back("error " + std::to_string(e.Number));
        }
    };
    // Both are queued before the first notification is handled.
    peer.SendTo(sock.LocalPort(), B("first"));
    peer.SendTo(sock.LocalPort(), B("second"));
    ASSERT_TRUE(PumpUntil([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"error 10040", "second"}));
    EXPECT_EQ(sock.BytesReceived(), 0);
}

// Windows reports the bytes of every datagram waiting as the waiting count: a read sized by it
// would take a buffer that grows with the backlog. A read takes one datagram, into no more than
// the largest datagram there is, and keeps its bytes only.
TEST_F(UdpSocket, AReadTakesOneDatagramIntoNoMoreThanTheLargestDatagram) {
    RawUdp peer;
    CEventSocket sock;
    Aim(sock, peer);
    sock.Connect();
    struct Read {
        std::int32_t bytesTotal = 0;
        std::int32_t result = 0;
        std::size_t size = 0;
        std::size_t capacity = 0;
    };
    std::vector<Read> reads;
    sock.OnDataArrival = [&](std::int32_t bytesTotal) {
        Variant v = ByteArray{};
        Read r;
        r.bytesTotal = bytesTotal;
        r.result = sock.GetData(v);
        r.size = std::get<ByteArray>(v).size();
        r.capacity = std::get<ByteArray>(v).capacity();
        reads.push_back(r);
    };
    const std::size_t sizes[] = {40000, 40000, 10};
    for (const std::size_t size : sizes) peer.SendTo(sock.LocalPort(), Bytes(size, 'x'));
    ASSERT_TRUE(PumpUntil([&] { return reads.size() == std::size(sizes); }));
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        SCOPED_TRACE("datagram " + std::to_string(i));
        EXPECT_EQ(reads[i].result, static_cast<std::int32_t>(sizes[i]));
        EXPECT_EQ(reads[i].size, sizes[i]);
        EXPECT_LE(reads[i].capacity, 65535u);
    }
    // The count handed to the handler is the system's, whichever rule it follows.
    EXPECT_EQ(reads[0].bytesTotal, platform::FollowsWindowsSocketRules() ? 80010 : 40000);
}

// An ICMP port-unreachable for one request (a peer that refuses, a broadcast address that is this
// station itself) must cost no other peer's answer: Windows would fail the next read with 10054,
// and the datagram of that notification would be thrown away unread.
TEST_F(UdpSocket, ARefusedRequestCostsNoAnswerOfAnotherPeer) {
    struct Case {
        const char* name;
        bool refusedInTheHandler;  // the refused request is sent by the handler, before it reads
    };
    const Case cases[] = {{"refused before the answer came", false}, {"refused while the answer is handled", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawUdp peer;
        int closedPort = 0;
        {
            RawUdp gone;
            closedPort = gone.Port();
        }
        CEventSocket sock;
        sock.Protocol(sckUDPProtocol);
        sock.RemoteHost("127.0.0.1");
        sock.RemotePort(c.refusedInTheHandler ? peer.Port() : closedPort);
        sock.LocalPort(0);
        std::vector<std::string> texts;
        std::vector<std::int32_t> errors;
        sock.OnDataArrival = [&](std::int32_t) {
            if (c.refusedInTheHandler && texts.empty() && errors.empty()) {
                sock.RemotePort(closedPort);
                sock.SendData(std::string("KPS|CLIENT|FIND"));
            }
            Variant v = std::string();
            try {
                sock.GetData(v);
                texts.push_back(std::get<std::string>(v));
            } catch (const ErrorValue& e) {
                errors.push_back(e.Number);
            }
        };
        sock.SendData(std::string("KPS|CLIENT|FIND"));  // refused unless it went to the peer
        peer.SendTo(sock.LocalPort(), B("KPS|SERVER|ANSWER"));
        ASSERT_TRUE(PumpUntil([&] { return !texts.empty(); })) << "errors: " << ::testing::PrintToString(errors);
        EXPECT_EQ(texts, std::vector<std::string>{"KPS|SERVER|ANSWER"});
        EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    }
}

// Writing a trace item opens the trace file, which on Windows sets the thread's last error (183
// for a file that is there): an error number read after it would be the file's. A failure to learn
// the port the system chose is raised with its own number.
TEST_F(UdpSocket, AnErrorNumberIsReadBeforeTheTraceItemThatReportsIt) {
    CEventSocket sock;
    sock.Protocol(sckUDPProtocol);
    sock.LocalPort(0);
    platform::SetSocketNameFails(platform::WSAEINVAL);
    const ErrorValue e = Caught([&] { sock.Bind(); });
    platform::SetSocketNameFails(0);
    EXPECT_EQ(e.Number, platform::WSAEINVAL);
    EXPECT_EQ(e.Description, "Invalid argument.");
    bool traced = false;
    for (const auto& item : ItemsAt(5))
        if (item.text == "Error=10022") traced = true;
    EXPECT_TRUE(traced) << "the failure is traced with the same number";
}

}  // namespace
}  // namespace nettest
