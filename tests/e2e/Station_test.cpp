// lumora-station as a real process on loopback: which datagrams it answers and how, the encrypted
// product query, malformed input, silent clients and its command line.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "StationLimits.h"
#include "StationProcess.h"
#include "cipher/modCrypter.h"
#include "discovery/BrandTable.h"
#include "platform/Conversions.h"
#include "platform/System.h"
#include "platform/Winsock.h"

using namespace platform;
using e2e::StationProcess;

namespace {

// inet_addr returns the address already in network byte order. It is passed as-is to SockAddrIn
// here, and the same holds for the 127.1.x.y sender addresses built further down.
const std::uint32_t LOOPBACK = inet_addr("127.0.0.1");

// Views the string's bytes without copying them. The span stays valid only while `text` lives
// unchanged, which holds here because every caller sends at once.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// One non-blocking UDP socket bound to a chosen source address. Each instance has its own address
// and port, so the station sees it as a separate sender; the remembered-senders test relies on
// this.
class UdpClient {
public:
    // From any loopback address: each is a sender of its own to the station.
    explicit UdpClient(std::uint32_t from = LOOPBACK) {
        s_ = socket(WS_AF_INET, WS_SOCK_DGRAM, WS_IPPROTO_UDP);
        // Port 0 lets the system pick a free source port, so several clients in one test never
        // collide.
        bind(s_, SockAddrIn{from, 0});
        std::uint32_t on = 1;
        // Receive polls before reading, and non-blocking mode adds a second guard: a recvfrom
        // after a poll timeout cannot hang.
        ioctlsocket(s_, WS_FIONBIO, &on);
    }
    ~UdpClient() { closesocket(s_); }
    // An ASSERT inside a helper returns only from Send, not from the test, so the test goes on
    // after a failed send.
    void Send(const std::string& text, int port) {
        ASSERT_NE(sendto(s_, Bytes(text), 0, SockAddrIn{LOOPBACK, static_cast<std::uint16_t>(port)}), SOCKET_ERROR);
    }
    // Waits up to timeoutMs for a readable socket, then takes one datagram. It gives nullopt on a
    // timeout or a receive error, which the tests read as "no answer came".
    std::optional<std::string> Receive(int timeoutMs) {
        PollItem item{s_, true, false};
        if (PollSockets(std::span<PollItem>(&item, 1), timeoutMs) <= 0) return std::nullopt;
        // 65536 bytes holds any UDP payload, so a long answer arrives whole rather than cut short.
        std::vector<std::uint8_t> buffer(65536);
        const int got = recvfrom(s_, buffer, 0, nullptr);
        if (got == SOCKET_ERROR) return std::nullopt;
        // An empty datagram gives an empty string here, not nullopt.
        return std::string(buffer.begin(), buffer.begin() + got);
    }

private:
    SOCKET s_ = INVALID_SOCKET;
};

// connected stays false when connect failed. received is everything read before the close or the
// deadline. closedByStation is set on an orderly close (recv returns 0) and on any receive error
// other than would-block.
struct TcpResult {
    bool connected = false;
    std::string received;
    bool closedByStation = false;
};

// Connects, sends `request`, optionally half-closes, and collects what comes back until the
// station closes or timeoutMs pass.
TcpResult TcpExchange(int port, const std::string& request, bool halfClose, int timeoutMs = 2000) {
    TcpResult result;
    // Connect and the single send use a blocking socket; it becomes non-blocking only afterwards,
    // for the read loop.
    const SOCKET s = socket(WS_AF_INET, WS_SOCK_STREAM, WS_IPPROTO_TCP);
    if (connect(s, SockAddrIn{LOOPBACK, static_cast<std::uint16_t>(port)}) == SOCKET_ERROR) {
        closesocket(s);
        return result;
    }
    result.connected = true;
    if (!request.empty()) send(s, Bytes(request), 0);
    // How 1 closes only the sending direction (SHUT_WR / SD_SEND): the station sees the end of the
    // request but can still answer on the same connection.
    if (halfClose) shutdown(s, 1);
    std::uint32_t on = 1;
    ioctlsocket(s, WS_FIONBIO, &on);
    // A steady clock, so a change of wall-clock time can neither stretch nor cut the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint8_t buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        PollItem item{s, true, false};
        // The poll result is ignored. The 50 ms wait only paces the loop, and recv decides what
        // happened, returning would-block when nothing came.
        PollSockets(std::span<PollItem>(&item, 1), 50);
        const int got = recv(s, buffer, 0);
        if (got == 0) {
            result.closedByStation = true;
            break;
        }
        if (got > 0) result.received.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
        else if (WSAGetLastError() != WSAEWOULDBLOCK) {
            // Any error but would-block, such as a reset, also ends the exchange, and received
            // keeps whatever came before it.
            result.closedByStation = true;  // reset
            break;
        }
    }
    closesocket(s);
    return result;
}

// A brand's key and IV as hex text, as the key table gives them. The GETP test expects 64
// characters for the key, that is 32 bytes.
struct BrandKeys {
    std::string key, iv;
};

// Loads the table on each call from LUMORA_KEYS_PATH, the same file the station gets through
// --keys, so both sides encrypt with the same keys.
BrandKeys KeysOf(const std::string& brand) {
    BrandTable table;
    table.LoadBrandTable(LUMORA_KEYS_PATH);
    return {table.GetBrandKeyHex(brand), table.GetBrandIvHex(brand)};
}

// Encrypts the text with the brand's keys and puts the two-byte FF FE marker at both ends. A
// failed encryption is recorded by the EXPECT, but a frame is still returned.
std::string Frame(const std::string& plain, const BrandKeys& keys) {
    modCrypter::ByteArray cipher;
    EXPECT_EQ(modCrypter::EncryptPayload(modCrypter::TextToBytes(plain), cipher, keys.iv, keys.key, false), 0);
    return std::string("\xFF\xFE") + modCrypter::BytesToText(cipher) + "\xFF\xFE";
}

// The plain text inside a framed answer, or nullopt when it is not a frame that decrypts.
std::optional<std::string> Unframe(const std::string& answer, const BrandKeys& keys) {
    // Both markers need at least 4 bytes. An answer of exactly two markers passes this check with
    // an empty payload, and DecryptPayload then decides.
    if (answer.size() < 4 || answer.compare(0, 2, "\xFF\xFE") != 0 || answer.compare(answer.size() - 2, 2, "\xFF\xFE") != 0)
        return std::nullopt;
    modCrypter::ByteArray plain;
    // Strips two bytes at each end: a 36-byte answer yields the 32 bytes at offsets 2 to 33.
    if (modCrypter::DecryptPayload(modCrypter::TextToBytes(answer.substr(2, answer.size() - 4)), plain, keys.iv,
                                   keys.key, false) != 0)
        return std::nullopt;
    return modCrypter::BytesToText(plain);
}

// Both ports are 0, so the station picks free ports and reports them when ready. Extra options go
// after these, so a case that passes --tcp-port 0 repeats one of them.
std::vector<std::string> Loopback(std::vector<std::string> extra) {
    std::vector<std::string> args{"--bind", "127.0.0.1", "--udp-port", "0", "--tcp-port", "0", "--keys", LUMORA_KEYS_PATH};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Today's local date as YYYYMMDD, the form the station puts in its INFO answers; 7 March 2024
// gives "20240307". Eight digits and the terminator fit in 16 bytes.
std::string Today() {
    const DateTime d = System().LocalTime();
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", d.Year, d.Month, d.Day);
    return text;
}

// Requests it must not answer go first; the one answer that comes must be the valid request's, and
// the station counts every other datagram as ignored.
TEST(StationDiscovery, AnswersOnlyItsBrandsRequests) {
    StationProcess station(Loopback({"--name", "TESTER", "--products", "QUINTA;SESTA"}));
    ASSERT_TRUE(station.Ready()) << station.Err();
    const std::string tcp = std::to_string(station.TcpPort());
    UdpClient client;

    // Each junk datagram differs from a valid request in one way. The NUL case states its length,
    // 16, because "\0" would end a C string and drop the NUL.
    const std::vector<std::string> ignored = {
        "MPS|CLIENT|FIND", "KPS|client|FIND", std::string("KPS|CLIENT|FIND\0", 16), "KPS|CLIENT|FINDX",
        "KPS|CLIENT|", "|CLIENT|FIND", "KPSX|CLIENT|EXTFIND", " KPS|CLIENT|FIND", "KPS|CLIENT|find",
        "", std::string(60000, '\xFF')};
    struct Case {
        std::string request, answer;
    };
    // The brand code matches in any letter case ("kps", "kPs"), while the role and the command
    // must be upper case, as the ignored list shows. EXTFIND answers give the name as well as the
    // address, each with the TCP port.
    const std::vector<Case> answered = {
        {"KPS|CLIENT|FIND", "KPS|SERVER|127.0.0.1:" + tcp + "|KORVAN|TESTER|QUINTA|QUINTA;SESTA"},
        {"kps|CLIENT|EXTFIND",
         "KPS|EXTSERVER|TESTER:" + tcp + ";127.0.0.1:" + tcp + "|KORVAN|TESTER|QUINTA|QUINTA;SESTA"},
        {"kPs|CLIENT|FIND", "KPS|SERVER|127.0.0.1:" + tcp + "|KORVAN|TESTER|QUINTA|QUINTA;SESTA"},
    };
    for (const auto& c : answered) {
        SCOPED_TRACE(c.request);
        // The junk goes out before each valid request, so a reply to any of it would come first
        // and fail the comparison.
        for (const auto& junk : ignored) client.Send(junk, station.UdpPort());
        client.Send(c.request, station.UdpPort());
        EXPECT_EQ(client.Receive(3000), std::optional<std::string>(c.answer));
    }
    // After the three answers no further datagram may arrive.
    EXPECT_EQ(client.Receive(200), std::nullopt);
    EXPECT_EQ(station.Stop(), 0);
    // Three rounds of 11 junk datagrams give "ignored 33 datagrams" in the summary written at
    // exit.
    EXPECT_NE(station.Err().find("answered 3 requests with 3 datagrams, ignored " +
                                 std::to_string(3 * ignored.size()) + " datagrams"),
              std::string::npos)
        << station.Err();
}

// Bound to every address, it names the address that faces the sender.
TEST(StationDiscovery, AnswerNamesTheAddressFacingTheSender) {
    StationProcess station({"--bind", "0.0.0.0", "--udp-port", "0", "--tcp-port", "0", "--name", "ANY"});
    ASSERT_TRUE(station.Ready()) << station.Err();
    UdpClient client;
    client.Send("KPS|CLIENT|FIND", station.UdpPort());
    const std::string tcp = std::to_string(station.TcpPort());
    EXPECT_EQ(client.Receive(3000), std::optional<std::string>("KPS|SERVER|127.0.0.1:" + tcp + "|KORVAN|ANY||"));
}

TEST(StationDiscovery, OtherBrandUsesItsOwnCodes) {
    StationProcess station(Loopback({"--brand", "nps", "--name", "N1"}));
    ASSERT_TRUE(station.Ready()) << station.Err();
    UdpClient client;
    // A station of brand nps must ignore the KPS request. Only the NPS EXTFIND is answered, with
    // brand name NIVALE, and the lower-case --brand value is accepted.
    client.Send("KPS|CLIENT|FIND", station.UdpPort());
    client.Send("NPS|CLIENT|EXTFIND", station.UdpPort());
    const std::string tcp = std::to_string(station.TcpPort());
    EXPECT_EQ(client.Receive(3000),
              std::optional<std::string>("NPS|EXTSERVER|N1:" + tcp + ";127.0.0.1:" + tcp + "|NIVALE|N1||"));
    EXPECT_EQ(client.Receive(200), std::nullopt);
}

// The options given to the station, and the exact datagrams, in order, that one FIND must bring
// back.
struct AnswerCase {
    std::vector<std::string> options;
    std::vector<std::string> datagrams;
};

class StationAnswerOption : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(StationAnswerOption, SendsExactlyTheseDatagrams) {
    StationProcess station(Loopback(GetParam().options));
    ASSERT_TRUE(station.Ready()) << station.Err();
    UdpClient client;
    client.Send("KPS|CLIENT|FIND", station.UdpPort());
    std::vector<std::string> got;
    while (auto d = client.Receive(got.size() < GetParam().datagrams.size() ? 3000 : 200)) got.push_back(*d);
    EXPECT_EQ(got, GetParam().datagrams);
}

INSTANTIATE_TEST_SUITE_P(Options, StationAnswerOption, ::testing::Values(
    AnswerCase{{"--answer", "KPS|SERVER|h|KORVAN|NUL\\0AFTER|"}, {std::string("KPS|SERVER|h|KORVAN|NUL\0AFTER|", 30)}},
    AnswerCase{{"--answer", "back\\\\slash"}, {"back\\slash"}},
    AnswerCase{{"--answer", "\\x41\\xff\\x00z"}, {std::string("A\xff\0z", 4)}},
    AnswerCase{{"--answer", "T", "--answers", "3"}, {"T#1", "T#2", "T#3"}},
    AnswerCase{{"--name", "B", "--answers", "10", "--tcp-port", "0", "--no-tcp"},
               {"KPS|SERVER|127.0.0.1:0|KORVAN|B-01||", "KPS|SERVER|127.0.0.1:0|KORVAN|B-02||",
                "KPS|SERVER|127.0.0.1:0|KORVAN|B-03||", "KPS|SERVER|127.0.0.1:0|KORVAN|B-04||",
                "KPS|SERVER|127.0.0.1:0|KORVAN|B-05||", "KPS|SERVER|127.0.0.1:0|KORVAN|B-06||",
                "KPS|SERVER|127.0.0.1:0|KORVAN|B-07||", "KPS|SERVER|127.0.0.1:0|KORVAN|B-08||",
                "KPS|SERVER|127.0.0.1:0|KORVAN|B-09||", "KPS|SERVER|127.0.0.1:0|KORVAN|B-10||"}}));

TEST(StationDiscovery, DelayHoldsTheAnswerBackWithoutLosingIt) {
    StationProcess station(Loopback({"--name", "SLOW", "--delay-ms", "500", "--no-tcp"}));
    ASSERT_TRUE(station.Ready()) << station.Err();
    UdpClient first, second;
    first.Send("KPS|CLIENT|FIND", station.UdpPort());
    second.Send("KPS|CLIENT|FIND", station.UdpPort());
    // Nothing in the first 100 ms shows that the 500 ms delay really holds the answer back. Both
    // senders are still answered afterwards.
    EXPECT_EQ(first.Receive(100), std::nullopt);
    EXPECT_TRUE(first.Receive(5000).has_value());
    EXPECT_TRUE(second.Receive(5000).has_value());
}

TEST(StationQuery, GetpIsAnsweredWithEncryptedInfo) {
    StationProcess station(Loopback({"--name", "TESTER", "--products", "QUINTA;SESTA;NONA"}));
    ASSERT_TRUE(station.Ready()) << station.Err();
    const BrandKeys keys = KeysOf("KPS");
    // 64 hex characters make a 32-byte key. The check comes before encrypting, so a brand missing
    // from the table fails here.
    ASSERT_EQ(keys.key.size(), 64u);

    // The 42 in the request's third field comes back as INFO's second field.
    const auto result = TcpExchange(station.TcpPort(), Frame("GETP;-123456789;42;1;0;1;0;1;QUINTA;;" + Today(), keys), false);
    ASSERT_TRUE(result.connected);
    EXPECT_TRUE(result.closedByStation) << "the station closes after its answer";
    const auto info = Unframe(result.received, keys);
    ASSERT_TRUE(info.has_value()) << "answer is not a frame under the brand's key";
    // Products come back as name|1|0 triples joined by '|', in command-line order.
    EXPECT_EQ(*info, "INFO;42;TESTER;KORVAN;" + Today() + ";QUINTA|1|0|SESTA|1|0|NONA|1|0");
    const auto fields = platform::Split(*info, ';');
    ASSERT_GE(fields.size(), 6u);
    // The sixth field splits into 9 pieces for three products, and every third piece from index 0
    // is a product name.
    const auto groups = platform::Split(fields[5], '|');
    ASSERT_EQ(groups.size() % 3, 0u);
    EXPECT_EQ(groups[0] + ";" + groups[3] + ";" + groups[6], "QUINTA;SESTA;NONA");
}

// A client that half-closes once its request is out is still answered, even when the answer is
// held back long enough for the station to see the close first.
// Another program that asks to share the station's ports does not get them, so the requests and
// connections meant for the station stay the station's.
TEST(StationPorts, NoOtherSocketBindsOverThem) {
    StationProcess station(Loopback({}));
    struct Case {
        const char* name;
        int type, protocol, port;
    } cases[] = {
        {"UDP", WS_SOCK_DGRAM, WS_IPPROTO_UDP, station.UdpPort()},
        {"TCP", WS_SOCK_STREAM, WS_IPPROTO_TCP, station.TcpPort()},
    };
    for (const Case& c : cases) {
        const SOCKET other = socket(WS_AF_INET, c.type, c.protocol);
        ASSERT_NE(other, INVALID_SOCKET) << c.name;
        // Even with SO_REUSEADDR set, binding the station's loopback port must fail with
        // address-in-use.
        EXPECT_EQ(setsockopt(other, WS_SOL_SOCKET, WS_SO_REUSEADDR, 1), 0) << c.name;
        EXPECT_EQ(bind(other, SockAddrIn{LOOPBACK, static_cast<std::uint16_t>(c.port)}), SOCKET_ERROR) << c.name;
        EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE) << c.name;
        closesocket(other);
    }
}

TEST(StationQuery, HalfClosedClientIsStillAnswered) {
    // The 300 ms delay lets the client's half-close reach the station before the answer goes out.
    // --no-udp leaves TCP only.
    StationProcess station(Loopback({"--name", "LATE", "--delay-ms", "300", "--no-udp"}));
    ASSERT_TRUE(station.Ready()) << station.Err();
    const BrandKeys keys = KeysOf("KPS");
    // The request carries a fixed date, yet INFO carries today's. The product field is empty,
    // since the station was given none.
    const auto result = TcpExchange(station.TcpPort(), Frame("GETP;-123456789;43;1;0;1;0;1;Q;;20240307", keys), true);
    EXPECT_EQ(Unframe(result.received, keys), std::optional<std::string>("INFO;43;LATE;KORVAN;" + Today() + ";"));
}

TEST(StationQuery, NoProductsGivesAnEmptyList) {
    StationProcess station(Loopback({"--name", "BARE", "--brand", "TPS"}));
    ASSERT_TRUE(station.Ready()) << station.Err();
    const BrandKeys keys = KeysOf("TPS");
    const auto result = TcpExchange(station.TcpPort(), Frame("GETP;-123456789;7;1;0;1;0;1;X;;20240307", keys), false);
    EXPECT_EQ(Unframe(result.received, keys), std::optional<std::string>("INFO;7;BARE;TELVIR;" + Today() + ";"));
}

struct BadRequest {
    const char* what;
    std::string bytes;
};

// Whatever arrives, the station closes without answering, and still serves the next client.
TEST(StationQuery, MalformedRequestsAreDroppedAndServiceGoesOn) {
    StationProcess station(Loopback({"--name", "TOUGH", "--products", "A"}));
    ASSERT_TRUE(station.Ready()) << station.Err();
    const BrandKeys kps = KeysOf("KPS");
    const BrandKeys mps = KeysOf("MPS");
    // The cases cover framing (no markers, one byte, an empty payload, 15 bytes where the name
    // asks for whole blocks, a start marker only, 70000 bytes) and content (an undecryptable
    // block, another brand's key, a wrong or lower-case command, empty text).
    const std::vector<BadRequest> requests = {
        {"plain text", "GETP;1;2;3"},
        {"one byte", "\xFF"},
        {"markers only", "\xFF\xFE\xFF\xFE"},
        {"payload not whole blocks", "\xFF\xFE" + std::string(15, 'x') + "\xFF\xFE"},
        {"random block", "\xFF\xFE" + std::string(16, '\x5A') + "\xFF\xFE"},
        {"other brand's key", Frame("GETP;-123456789;1;1;0;1;0;1;A;;20240307", mps)},
        {"not GETP", Frame("SETP;-123456789;1", kps)},
        {"lower-case getp", Frame("getp;-123456789;1", kps)},
        {"empty text", Frame("", kps)},
        {"start marker only", "\xFF\xFE" + std::string(40, 'q')},
        {"oversized", "\xFF\xFE" + std::string(70000, 'z')},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(r.what);
        // The half-close gives the station an end of input even for frames that never end, such as
        // the start marker only.
        const auto result = TcpExchange(station.TcpPort(), r.bytes, true);
        EXPECT_TRUE(result.connected);
        EXPECT_TRUE(result.closedByStation);
        // A closed connection with nothing received: the station drops the client without sending
        // a byte.
        EXPECT_EQ(result.received, "");
    }
    const auto good = TcpExchange(station.TcpPort(), Frame("GETP;-123456789;9;1;0;1;0;1;A;;20240307", kps), false);
    EXPECT_EQ(Unframe(good.received, kps), std::optional<std::string>("INFO;9;TOUGH;KORVAN;" + Today() + ";A|1|0"));
    EXPECT_EQ(station.Stop(), 0);
    // Only the final good query counts as served.
    EXPECT_NE(station.Err().find("served 1 queries"), std::string::npos) << station.Err();
}

// A client that connects and says nothing, or stops half way, does not hold up the next one; the
// station drops it on its own after a while.
TEST(StationQuery, SilentClientsDoNotBlockOthers) {
    StationProcess station(Loopback({"--name", "BUSY"}));
    ASSERT_TRUE(station.Ready()) << station.Err();
    const BrandKeys keys = KeysOf("KPS");
    const SOCKET silent = socket(WS_AF_INET, WS_SOCK_STREAM, WS_IPPROTO_TCP);
    ASSERT_NE(connect(silent, SockAddrIn{LOOPBACK, static_cast<std::uint16_t>(station.TcpPort())}), SOCKET_ERROR);
    const SOCKET half = socket(WS_AF_INET, WS_SOCK_STREAM, WS_IPPROTO_TCP);
    ASSERT_NE(connect(half, SockAddrIn{LOOPBACK, static_cast<std::uint16_t>(station.TcpPort())}), SOCKET_ERROR);
    const std::string frame = Frame("GETP;-123456789;3;1;0;1;0;1;A;;20240307", keys);
    // `half` sends the first 10 bytes of a valid frame and never the rest; `silent` sends nothing
    // at all.
    send(half, Bytes(frame.substr(0, 10)), 0);

    // Three later clients must each be answered within 2 s while both stalled connections stay
    // open.
    for (int n = 0; n < 3; ++n) {
        const auto result = TcpExchange(station.TcpPort(), frame, false, 2000);
        EXPECT_EQ(Unframe(result.received, keys), std::optional<std::string>("INFO;3;BUSY;KORVAN;" + Today() + ";"));
    }
    // Both stalled clients are closed by the station in the end.
    for (SOCKET s : {silent, half}) {
        std::uint8_t byte = 0;
        PollItem item{s, true, false};
        // Allows up to 10 s for the stalled socket to become readable. recv returning 0 then shows
        // the station closed it rather than sending anything.
        EXPECT_GT(PollSockets(std::span<PollItem>(&item, 1), 10000), 0);
        EXPECT_EQ(recv(s, std::span<std::uint8_t>(&byte, 1), 0), 0);
        closesocket(s);
    }
}

// One run of the station to its end: the arguments, the expected exit status, and text that must
// appear on stdout or stderr.
struct CommandLineCase {
    std::vector<std::string> args;
    int exitCode;
    const char* says;  // on stderr (or stdout for --help)
};

class StationCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(StationCommandLine, RefusesWhatItCannotServe) {
    const auto& c = GetParam();
    const auto run = StationProcess::Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE((run.out + run.err).find(c.says), std::string::npos) << run.out << run.err;
    // A refused run must not have printed "ready" first.
    EXPECT_FALSE(run.out.starts_with("ready"));
}

INSTANTIATE_TEST_SUITE_P(Options, StationCommandLine, ::testing::Values(
    CommandLineCase{{"--help"}, 0, "Usage: lumora-station"},
    CommandLineCase{{"--help"}, 0, "--max-pending N    answers waiting to go at most (10000)"},
    CommandLineCase{{"--help"}, 0, "remembered for 4096 senders at most"},
    CommandLineCase{{"--max-pending", "0"}, 2, "--max-pending takes a whole number from 1"},
    CommandLineCase{{"--udp-port", "70000"}, 2, "--udp-port takes a whole number"},
    CommandLineCase{{"--tcp-port", "12ab"}, 2, "--tcp-port takes a whole number"},
    CommandLineCase{{"--answers", "0"}, 2, "--answers takes a whole number"},
    CommandLineCase{{"--delay-ms"}, 2, "--delay-ms needs a value"},
    CommandLineCase{{"--bogus"}, 2, "unknown option"},
    CommandLineCase{{"--answer", "abc\\"}, 2, "lone backslash"},
    CommandLineCase{{"--answer", "\\q"}, 2, "unknown escape"},
    CommandLineCase{{"--answer", "\\x4"}, 2, "unknown escape"},
    CommandLineCase{{"--brand", "K|PS"}, 2, "--brand needs"},
    CommandLineCase{{"--no-udp", "--no-tcp"}, 2, "nothing to serve"},
    CommandLineCase{{"--bind", "nowhere", "--udp-port", "0", "--tcp-port", "0"}, 2, "--bind needs"},
    CommandLineCase{{"--brand", "XYZ"}, 2, "no default ports"}));

// Two stations cannot share one port: the second says why and ends.
TEST(StationCommandLineBusy, PortInUseIsAnError) {
    // With --no-udp the first station holds only a TCP port, the one the second run then asks for.
    StationProcess first(Loopback({"--no-udp"}));
    ASSERT_TRUE(first.Ready()) << first.Err();
    // The second run gives only a TCP port, so the error can come only from binding TCP.
    const auto run = StationProcess::Run({"--bind", "127.0.0.1", "--no-udp", "--tcp-port", std::to_string(first.TcpPort())});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("binding TCP"), std::string::npos) << run.err;
}

// A backlog of millions of datagrams (--answers at its most, all due at once) does not hold a
// signal back: the station ends at once and says what it left unsent.
TEST(StationUnderAttack, SignalEndsItWhateverItsBacklog) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        // 100000 answers for each of 100 requests, each held 300 ms: a backlog of up to ten
        // million datagrams.
        StationProcess station(Loopback({"--answers", "100000", "--delay-ms", "300", "--no-tcp"}));
        ASSERT_TRUE(station.Ready()) << station.Err();
        UdpClient client;
        for (int n = 0; n < 100; ++n) client.Send("KPS|CLIENT|FIND", station.UdpPort());
        // Waits for the first datagram, so the signal lands while sending is under way.
        ASSERT_TRUE(client.Receive(10000).has_value()) << "the backlog is being sent";
        // Stop returns -1 when the station is still running 5 s after the signal; exit status 0 is
        // required.
        EXPECT_EQ(station.Stop(signal, 5000), 0) << "still sending 5 s after the signal";
        EXPECT_NE(station.Err().find("answers were still pending at the end"), std::string::npos) << station.Err();
    }
}

// A request flood while answers are held back: past the limit requests are dropped, said once
// when it is reached and counted at exit; the answers held go out, and service then goes on.
TEST(StationUnderAttack, PendingAnswersStopAtTheirLimit) {
    // At most five answers may wait. The 2 s delay keeps all of them waiting while the twenty
    // requests arrive.
    StationProcess station(Loopback({"--max-pending", "5", "--delay-ms", "2000", "--no-tcp", "--name", "HELD"}));
    ASSERT_TRUE(station.Ready()) << station.Err();
    UdpClient client;
    for (int n = 0; n < 20; ++n) client.Send("KPS|CLIENT|FIND", station.UdpPort());
    // Of the 20 requests, 5 are held, which leaves 15 dropped at the limit.
    EXPECT_TRUE(station.WaitForErr("5 answers pending, the most it holds: requests are dropped", 10000))
        << station.Err();
    int answers = 0;
    while (client.Receive(answers < 5 ? 10000 : 500)) ++answers;
    EXPECT_EQ(answers, 5);

    // Once the five have gone out there is room again, so this request is answered too: 6 in all.
    client.Send("KPS|CLIENT|FIND", station.UdpPort());
    EXPECT_TRUE(client.Receive(10000).has_value()) << "room again once the held answers went";
    EXPECT_EQ(station.Stop(), 0);
    EXPECT_NE(station.Err().find("answered 6 requests"), std::string::npos) << station.Err();
    EXPECT_NE(station.Err().find("limits dropped 15 requests (more than 5 answers pending)"), std::string::npos)
        << station.Err();
}

// Forged senders, each new: the station remembers a bounded number of them, forgetting the
// oldest, and still answers each one, a forgotten sender that asks again too.
TEST(StationUnderAttack, RemembersABoundedNumberOfSenders) {
    StationProcess station({"--bind", "0.0.0.0", "--udp-port", "0", "--tcp-port", "0", "--no-tcp", "--name", "MANY"});
    ASSERT_TRUE(station.Ready()) << station.Err();
    // 100 more distinct senders than the station keeps, and the loop runs once more: at n ==
    // senders, n % senders is 0, so the first sender asks again.
    const int senders = static_cast<int>(MAX_REMEMBERED_SENDERS) + 100;
    // Sender n becomes 127.1.(n/200).(n%200+1); n = 450 gives 127.1.2.51. The addresses stay
    // distinct while n/200 is below 256.
    auto address = [](int n) {  // 127.1.x.y, y from 1 to 200
        return inet_addr("127.1." + std::to_string(n / 200) + "." + std::to_string(n % 200 + 1));
    };
    int unanswered = 0;
    for (int n = 0; n <= senders; ++n) {
        // Each client lives for one round, so every request comes from a new socket as well as a
        // new address.
        UdpClient client(address(n % senders));  // the last one is the first again
        client.Send("KPS|CLIENT|FIND", station.UdpPort());
        if (client.Receive(5000) != std::optional<std::string>("KPS|SERVER|127.0.0.1:0|KORVAN|MANY||")) ++unanswered;
    }
    EXPECT_EQ(unanswered, 0);
    EXPECT_EQ(station.Stop(), 0);
    EXPECT_NE(station.Err().find("senders remembered, the most it keeps"), std::string::npos) << station.Err();
    // The first 100 new senders each push one out, then the returning first sender, already
    // forgotten, pushes out one more: 101 forgotten.
    EXPECT_NE(station.Err().find("forgot 101 senders (more than " + std::to_string(MAX_REMEMBERED_SENDERS) +
                                 " remembered)"),
              std::string::npos)
        << station.Err();
}

}  // namespace
