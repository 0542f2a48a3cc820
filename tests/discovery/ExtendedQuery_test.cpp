// The extended query over TCP on loopback: Connect and its return codes, SendRequest with its
// frame and time limit, the handling of answer chunks, and the product list of QueryServerInfo.
#include "DiscoveryFixture.h"
#include "platform/MessageLoop.h"

#include <chrono>

using namespace discoverytest;
using namespace std::chrono_literals;

namespace {

const std::string CONNECT = "ProtectionManager.Connect()";
const std::string SEND = "ProtectionManager.SendRequest()";
const std::string HANDLE = "ProtectionManager.TrattaRispostaTCP()";

std::string HostPort(int port) { return "127.0.0.1:" + std::to_string(port); }

}  // namespace

class ExtendedQueryTest : public DiscoveryTest {
protected:
    // A station of brand KPS that decrypts the request and answers with `plain`, encrypted.
    LoopbackTcpPeer::Script Station(const std::string& plain) {
        const std::string iv = IvOf("KPS"), key = KeyOf("KPS");
        return {LoopbackTcpPeer::Mode::Answer,
                [plain, iv, key](const std::string&) { return testsupport::Frame(Encrypt(plain, iv, key)); }};
    }
    static LoopbackTcpPeer::Script Raw(const std::string& bytes) {
        return {LoopbackTcpPeer::Mode::Answer, [bytes](const std::string&) { return bytes; }};
    }
    TraceItem Last(const std::string& source) const {
        auto items = ItemsOf(source);
        return items.empty() ? TraceItem{} : items.back();
    }
};

TEST_F(ExtendedQueryTest, ConnectRefusesBadHostPortTextsWithoutTrying) {
    struct Case {
        std::string hostPort;
        std::int16_t code;
    } cases[] = {
        {"", -210},
        {"127.0.0.1", -211},           // no ":"
        {"127.0.0.1:0", -211},
        {"127.0.0.1:65535", -211},     // the limit is 65534
        {"127.0.0.1:70000", -211},
        {":3500", -211},               // empty host
        {"127.0.0.1:", -211},
        {"127.0.0.1:abc", -211},       // reads as 0
    };
    // Each case gets a fresh ProtectionManager. The trace file keeps growing across cases, so only
    // the last two Connect items are compared.
    for (const auto& c : cases) {
        ProtectionManager pm;
        EXPECT_EQ(pm.Connect(c.hostPort), c.code) << c.hostPort;
        EXPECT_FALSE(pm.IsConnectedTCP());
        const auto items = ItemsOf(CONNECT);
        ASSERT_GE(items.size(), 2u);
        // Connect first traces the text it received. Its last item is the return code, at level 2
        // on failure.
        EXPECT_EQ(items[items.size() - 2].text, "Host_Port = [" + c.hostPort + "]");
        EXPECT_EQ(items.back().level, 2);
        EXPECT_EQ(items.back().text, "ReturnCode=" + std::to_string(c.code)) << c.hostPort;
    }
    // None of them reached the socket.
    EXPECT_TRUE(ItemsOf("CEventSocket.Connect()").empty());
}

// Both the literal address and the local name resolve to the loopback peer. Each of the two rounds
// opens one connection and closes it again.
TEST_F(ExtendedQueryTest, ConnectByAddressOrByLocalNameThenDisconnect) {
    LoopbackTcpPeer station(Station("INFO"));
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        ProtectionManager pm;
        ASSERT_EQ(pm.Connect(host + ":" + std::to_string(station.Port())), 0) << host;
        EXPECT_TRUE(pm.IsConnectedTCP());
        EXPECT_EQ(Last(CONNECT).level, 3);
        EXPECT_EQ(Last(CONNECT).text, "ReturnCode=0");
        EXPECT_EQ(pm.Disconnect(), 0);
        EXPECT_FALSE(pm.IsConnectedTCP());
        // A successful Disconnect leaves a level 3 item with empty text under its own source.
        EXPECT_EQ(Last("ProtectionManager.Disconnect()").level, 3);
        EXPECT_EQ(Last("ProtectionManager.Disconnect()").text, "");
        // A second Disconnect has nothing to close and still succeeds.
        EXPECT_EQ(pm.Disconnect(), 0);
    }
    // The station's thread counts each connection once it has taken it.
    EXPECT_TRUE(station.WaitForConnections(2, 5s));
    // One connection per host, so exactly two once the peer's thread has taken both.
    EXPECT_EQ(station.Connections(), 2);
}

TEST_F(ExtendedQueryTest, AStationThatStartsLateIsReachedOnTheSecondAttempt) {
    // The third script field keeps the peer from listening until Listen is called from the window
    // procedure below. The first attempt is therefore refused.
    LoopbackTcpPeer station({LoopbackTcpPeer::Mode::Answer, {}, true});
    // The station starts when the client first processes window messages: that is only inside
    // its waits, after the first attempt was refused and before the second one.
    const platform::HWND starter = platform::CreateWindowEx("STATIC", "STARTER");
    platform::SetWindowProc(starter, [&station](platform::HWND, std::uint32_t, platform::WPARAM, platform::LPARAM) {
        station.Listen();
        return 0;
    });
    // The message is only queued here. It is handled, and the peer starts listening, only when
    // Connect pumps messages during its wait between attempts.
    platform::PostMessage(starter, 0x400, 0, 0);
    ProtectionManager pm;
    pm.TimeOut(300);
    EXPECT_EQ(pm.Connect(HostPort(station.Port())), 0);
    platform::DestroyWindow(starter);
    EXPECT_TRUE(pm.IsConnectedTCP());
    EXPECT_EQ(Last(CONNECT).level, 3);
    // "after 1 retry" means the first attempt failed and the second one connected.
    EXPECT_EQ(Last(CONNECT).text, "ReturnCode=0 after 1 retry");
}

// With a port that nobody listens on, Connect makes three attempts. It then gives -201, traced at
// level 2 with the retry count.
TEST_F(ExtendedQueryTest, NobodyListeningGivesUpAfterThreeAttempts) {
    testsupport::ClosedTcpPort closed;
    ProtectionManager pm;
    pm.TimeOut(200);
    EXPECT_EQ(pm.Connect(HostPort(closed.Port())), -201);
    EXPECT_FALSE(pm.IsConnectedTCP());
    EXPECT_EQ(Last(CONNECT).level, 2);
    EXPECT_EQ(Last(CONNECT).text, "ReturnCode=-201 after 3 retry");
    // Each attempt starts with a close of the socket.
    EXPECT_GE(ItemsOf("CEventSocket.CloseSck()").size(), 3u);
}

// 65534 passes the range check. Whether anything listens there is outside the test's control, so
// both 0 and -201 are accepted. The check is only that a socket connect was traced.
TEST_F(ExtendedQueryTest, PortJustBelowTheLimitIsTried) {
    ProtectionManager pm;
    pm.TimeOut(100);
    const std::int16_t code = pm.Connect("127.0.0.1:65534");
    EXPECT_NE(code, -211);
    EXPECT_TRUE(code == 0 || code == -201) << code;
    EXPECT_FALSE(ItemsOf("CEventSocket.Connect()").empty());
}

// Run-time errors inside Connect are caught and give -298. The error number and text are traced at
// level 1. In the first case the ":" sits at character 301 of the text.
TEST_F(ExtendedQueryTest, ConnectWithAnOverlongHostOrBadPortIsARunTimeFailure) {
    struct Case {
        std::string hostPort;
        std::string error;
    } cases[] = {
        {std::string(300, 'h') + ":3500", "Errore = 6 - Overflow"},  // ":" beyond character 255
        {"127.0.0.1:80x", "Errore = 13 - Type mismatch"},               // reads as 80, but is no number
    };
    for (const auto& c : cases) {
        ProtectionManager pm;
        EXPECT_EQ(pm.Connect(c.hostPort), -298);
        EXPECT_EQ(Last(CONNECT).level, 1);
        EXPECT_EQ(Last(CONNECT).text, c.error);
    }
}

// No Connect happens here. The empty message is refused with -310 before the connection is looked
// at, and a closed connection gives -396. Neither call touches the answer.
TEST_F(ExtendedQueryTest, SendRequestRefusesEmptyMessagesAndClosedConnections) {
    ProtectionManager pm;
    std::string answer = "untouched";
    EXPECT_EQ(pm.SendRequest("", answer), -310);
    EXPECT_EQ(Last(SEND).level, 2);
    EXPECT_EQ(Last(SEND).text, "RetCode = -310 CryptCode=0");
    EXPECT_EQ(pm.SendRequest("GETP", answer), -396);
    EXPECT_EQ(Last(SEND).text, "RetCode = -396 CryptCode=0");
    EXPECT_EQ(answer, "untouched");
}

// The silent peer accepts and reads but never replies. SendRequest waits out its 2000 ms limit and
// returns -397, leaving the socket open.
TEST_F(ExtendedQueryTest, SilentStationRunsIntoTheTimeLimit) {
    LoopbackTcpPeer station({LoopbackTcpPeer::Mode::Silent, {}});
    ProtectionManager pm;
    pm.TimeOut(2000);
    ASSERT_EQ(pm.Connect(HostPort(station.Port())), 0);
    std::string answer = "untouched";
    EXPECT_EQ(pm.SendRequest("GETP;x", answer), -397);
    EXPECT_EQ(answer, "untouched");
    EXPECT_EQ(Last(SEND).level, 2);
    EXPECT_EQ(Last(SEND).text, "RetCode = -397 CryptCode=0");
    EXPECT_TRUE(pm.IsConnectedTCP()) << "the connection stays until Disconnect";

    // The request went out framed and encrypted with the brand's key.
    ASSERT_EQ(station.Requests().size(), 1u);
    std::string payload, plain;
    // Unframing and then decrypting with the KPS key texts shows the request went out framed and
    // that KPS is the brand used when none is set.
    ASSERT_TRUE(testsupport::Unframe(station.Requests()[0], payload));
    ASSERT_TRUE(Decrypt(payload, IvOf("KPS"), KeyOf("KPS"), plain));
    EXPECT_EQ(plain, "GETP;x");
}

TEST_F(ExtendedQueryTest, RequestIsEncryptedWithTheCurrentBrandKey) {
    LoopbackTcpPeer station({LoopbackTcpPeer::Mode::Silent, {}});
    ProtectionManager pm;
    // The brand is given in lower case, yet the request decrypts with the MPS key texts. So the
    // key look-up ignores case.
    pm.ShortBrandCode("mps");
    pm.TimeOut(100);
    ASSERT_EQ(pm.Connect(HostPort(station.Port())), 0);
    std::string answer;
    EXPECT_EQ(pm.SendRequest("hello", answer), -397);
    ASSERT_EQ(station.Requests().size(), 1u);
    std::string payload, plain;
    ASSERT_TRUE(testsupport::Unframe(station.Requests()[0], payload));
    // The five bytes of "hello" come out as 16 bytes of cipher, one whole block.
    EXPECT_EQ(payload.size(), 16u);
    ASSERT_TRUE(Decrypt(payload, IvOf("MPS"), KeyOf("MPS"), plain));
    EXPECT_EQ(plain, "hello");
}

// QueryServerInfo reads the sixth ";" field of an answer starting with upper-case INFO and splits
// it on "|". Only when the parts come in whole groups of three does it list the first part of each
// group, joined by ";". For example "A|x|y|B|x|y" gives "A;B", while the five parts "A|x|y|B|x"
// give "".
TEST_F(ExtendedQueryTest, AnswersAndTheProductListsTheyGive) {
    const std::string iv = IvOf("KPS"), key = KeyOf("KPS");
    struct Case {
        std::string name;
        std::string wire;          // what the station sends back
        std::int16_t code;         // of SendRequest
        std::string answer;        // SendRequest's answer text
        std::string products;      // QueryServerInfo on a second connection
    } cases[] = {
        {"groups of three", testsupport::Frame(Encrypt("INFO;1;2;3;4;A|x|y|B|x|y", iv, key)), 0,
         "INFO;1;2;3;4;A|x|y|B|x|y", "A;B"},
        {"one group and more fields", testsupport::Frame(Encrypt("INFO;a;b;c;d;QUINTA|1|2;tail", iv, key)), 0,
         "INFO;a;b;c;d;QUINTA|1|2;tail", "QUINTA"},
        {"five parts", testsupport::Frame(Encrypt("INFO;1;2;3;4;A|x|y|B|x", iv, key)), 0, "INFO;1;2;3;4;A|x|y|B|x",
         ""},
        {"lower-case keyword", testsupport::Frame(Encrypt("info;1;2;3;4;A|x|y", iv, key)), 0, "info;1;2;3;4;A|x|y",
         ""},
        {"fewer than six fields", testsupport::Frame(Encrypt("INFO;1;2", iv, key)), 0, "INFO;1;2", ""},
        {"empty product field", testsupport::Frame(Encrypt("INFO;1;2;3;4;;6", iv, key)), 0, "INFO;1;2;3;4;;6", ""},
        {"unframed answer is plain text", "INFO;1;2;3;4;P|q|r", 0, "INFO;1;2;3;4;P|q|r", "P"},
        {"framed but not whole blocks", testsupport::Frame(std::string(17, 'x')), 0, std::string(1, '\0'), ""},
        {"framed with another brand's key", testsupport::Frame(Encrypt("INFO;1;2;3;4;A|x|y", IvOf("MPS"), KeyOf("MPS"))),
         0, std::string(1, '\0'), ""},
    };
    // SendRequest returns 0 whenever a chunk arrived, even one that failed to decrypt. In that
    // case both the answer and GetAnswer hold a single NUL.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackTcpPeer station(Raw(c.wire));
        ProtectionManager pm;
        pm.ProductCode("quinta");
        ASSERT_EQ(pm.Connect(HostPort(station.Port())), 0);
        std::string answer;
        EXPECT_EQ(pm.SendRequest("GETP", answer), c.code);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(pm.GetAnswer(), c.answer);
        EXPECT_EQ(Last(SEND).text, "RetCode = 0 CryptCode=0");
        EXPECT_EQ(Last(SEND).level, 3);
        pm.Disconnect();

        // Query() makes a new ExtendedQuery each round, kept alive in the fixture's list. The raw
        // peer sends the same wire bytes to this second connection.
        ExtendedQuery& query = Query();
        query.ProductCode("quinta");
        ASSERT_EQ(query.Connect(HostPort(station.Port())), 0);
        EXPECT_EQ(query.QueryServerInfo(), c.products);
        query.Disconnect();
    }
}

// Seventeen bytes framed make 21 on the wire, and 17 is not a whole number of cipher blocks.
// Decryption fails with the crypter's error code at level 2, but SendRequest still returns 0.
TEST_F(ExtendedQueryTest, AnAnswerThatDoesNotDecryptIsTraced) {
    LoopbackTcpPeer station(Raw(testsupport::Frame(std::string(17, 'x'))));
    ProtectionManager pm;
    ASSERT_EQ(pm.Connect(HostPort(station.Port())), 0);
    std::string answer;
    EXPECT_EQ(pm.SendRequest("GETP", answer), 0);
    EXPECT_EQ(answer, std::string(1, '\0'));
    bool traced = false;
    for (auto& item : ItemsOf(HANDLE))
        if (item.level == 2 && item.text == "UnCrypt Error " + std::to_string(modCrypter::CRYPT_ERR_DECRYPT)) traced = true;
    EXPECT_TRUE(traced);
    EXPECT_TRUE(HasItem(3, HANDLE, "21 bytes"));
    EXPECT_TRUE(HasItem(3, "ProtectionManager.SocketTCP_DataArrival()", "bytesTotal = [21]"));
}

// A one-byte chunk and a chunk of exactly the four marker bytes each raise "Subscript out of
// range" inside the chunk handler. No answer is flagged, so SendRequest ends at the time limit.
// The silent peer adds no such error, hence the count of 2.
TEST_F(ExtendedQueryTest, BrokenAnswersEndInTheTimeLimitAndTheClientKeepsWorking) {
    struct Case {
        std::string name;
        LoopbackTcpPeer::Script script;
        std::int16_t code;
    } cases[] = {
        {"one byte", Raw("X"), -397},
        {"only the four marker bytes", Raw("\xFF\xFE\xFF\xFE"), -397},
        {"never answers", {LoopbackTcpPeer::Mode::Silent, {}}, -397},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackTcpPeer station(c.script);
        ProtectionManager pm;
        pm.TimeOut(300);
        ASSERT_EQ(pm.Connect(HostPort(station.Port())), 0);
        std::string answer = "untouched";
        EXPECT_EQ(pm.SendRequest("GETP", answer), c.code);
        EXPECT_EQ(answer, "untouched");
        EXPECT_EQ(Last(SEND).text, "RetCode = -397 CryptCode=0");
        pm.Disconnect();
    }
    const auto handled = ItemsOf(HANDLE);
    int runtimeFailures = 0;
    for (auto& item : handled)
        if (item.level == 1 && item.text == "Errore = 9 - Subscript out of range") ++runtimeFailures;
    EXPECT_EQ(runtimeFailures, 2);
    // Still usable afterwards.
    LoopbackTcpPeer good(Raw("INFO;1;2;3;4;Z|1|2"));
    ExtendedQuery& query = Query();
    ASSERT_EQ(query.Connect(HostPort(good.Port())), 0);
    EXPECT_EQ(query.QueryServerInfo(), "Z");
}

// The peer may close before or after the connection completes, so either Connect result is
// accepted. SendRequest then finds no connection (-396) or no answer (-397), and QueryServerInfo
// gives "".
TEST_F(ExtendedQueryTest, APeerThatClosesAtOnceLeavesNoAnswer) {
    LoopbackTcpPeer station({LoopbackTcpPeer::Mode::CloseAtOnce, {}});
    ExtendedQuery& query = Query();
    query.TimeOut(300);
    const std::int16_t connected = query.Connect(HostPort(station.Port()));
    EXPECT_TRUE(connected == 0 || connected == -201) << connected;
    std::string answer = "untouched";
    const std::int16_t code = query.SendRequest("GETP", answer);
    EXPECT_TRUE(code == -396 || code == -397) << code;
    EXPECT_EQ(answer, "untouched");
    EXPECT_EQ(query.QueryServerInfo(), "");
    EXPECT_EQ(query.Disconnect(), 0);
}

// These tests feed chunks straight into TrattaRispostaTCP, with no socket involved.
class AnswerChunkTest : public DiscoveryTest {};

// An empty chunk counts as received but resets the buffer to one NUL. Two or three bytes are kept
// as plain text whatever they hold. Only a chunk that starts and ends with the markers is unframed
// and decrypted, so one marker at one end leaves the chunk plain.
TEST_F(AnswerChunkTest, ChunksAreFramedCipherOrPlainText) {
    const std::string iv = IvOf("KPS"), key = KeyOf("KPS");
    struct Case {
        std::string name;
        std::string chunk;
        bool received;
        std::string buffer;
        int level;
        std::string trace;  // a trace text of the routine at that level, or ""
    } cases[] = {
        {"empty", "", true, std::string(1, '\0'), 2, "GetData is Empty"},
        {"one byte", "A", false, std::string(1, '\0'), 1, "Errore = 9 - Subscript out of range"},
        {"two bytes", "AB", true, "AB", 0, ""},
        {"markers only, two bytes", "\xFF\xFE", true, "\xFF\xFE", 0, ""},
        {"three bytes", "\xFF\xFE\xFE", true, "\xFF\xFE\xFE", 0, ""},
        {"four marker bytes", "\xFF\xFE\xFF\xFE", false, std::string(1, '\0'), 1, "Errore = 9 - Subscript out of range"},
        {"marker at one end only", "\xFF\xFEINFO", true, "\xFF\xFEINFO", 0, ""},
        {"framed cipher", testsupport::Frame(Encrypt("INFO;x", iv, key)), true, "INFO;x", 0, ""},
        {"framed garbage", testsupport::Frame("12345"), true, std::string(1, '\0'), 2,
         "UnCrypt Error " + std::to_string(modCrypter::CRYPT_ERR_DECRYPT)},
        {"binary plain", std::string("\x00\x01\xFF\x80", 4), true, std::string("\x00\x01\xFF\x80", 4), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExtendedQuery& query = Query();
        // The item count is taken first so that only the items of this call are checked. The first
        // of them is always the chunk size at level 3.
        const std::size_t before = ItemsOf(HANDLE).size();
        EXPECT_FALSE(query.AnswerReceived());
        query.TrattaRispostaTCP(c.chunk);
        EXPECT_EQ(query.AnswerReceived(), c.received);
        EXPECT_EQ(query.GetAnswer(), c.buffer);
        const auto all = ItemsOf(HANDLE);
        ASSERT_GT(all.size(), before);
        const std::vector<TraceItem> items(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        EXPECT_EQ(items[0].level, 3);
        EXPECT_EQ(items[0].text, std::to_string(c.chunk.size()) + " bytes");
        if (c.trace.empty()) {
            EXPECT_EQ(items.size(), 1u);
        } else {
            ASSERT_EQ(items.size(), 2u);
            EXPECT_EQ(items[1].level, c.level);
            EXPECT_EQ(items[1].text, c.trace);
        }
    }
}

// Plain chunks append to the buffer. An empty one resets it to one NUL, and the next chunk starts
// from that reset buffer. BeginAnswer clears both the flag and the buffer before a new request.
TEST_F(AnswerChunkTest, LaterChunksAppendAndAFailedOneResets) {
    ExtendedQuery& query = Query();
    query.TrattaRispostaTCP("INFO;");
    query.TrattaRispostaTCP("a;b");
    EXPECT_EQ(query.GetAnswer(), "INFO;a;b");
    query.TrattaRispostaTCP("");
    EXPECT_EQ(query.GetAnswer(), std::string(1, '\0'));
    query.TrattaRispostaTCP("next");
    EXPECT_EQ(query.GetAnswer(), "next");
    // A new answer starts from the reset buffer, with nothing received yet.
    EXPECT_TRUE(query.AnswerReceived());
    query.BeginAnswer();
    EXPECT_FALSE(query.AnswerReceived());
    EXPECT_EQ(query.GetAnswer(), std::string(1, '\0'));
}

// Waits are counted in 10 ms slices held in 16 bits. So 327680 ms would be 32768 slices, one more
// than fits, and WaitMs throws ErrorValue.
TEST_F(AnswerChunkTest, WaitMsHandlesNothingBelowOneSlice) {
    // Below 10 ms there is no slice at all; beyond 16-bit slices the count overflows.
    ExtendedQuery::WaitMs(0);
    ExtendedQuery::WaitMs(9);
    // A negative wait is handled like zero: no slice, no error.
    ExtendedQuery::WaitMs(-50);
    ExtendedQuery::WaitMs(20);
    EXPECT_THROW(ExtendedQuery::WaitMs(327680), ErrorValue);
}
