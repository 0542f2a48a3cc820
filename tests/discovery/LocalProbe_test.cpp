// The probe of the local station: when nobody answered the discovery, a protection service on
// this machine is asked for its product list and made into one entry.
#include "DiscoveryFixture.h"
#include "platform/Conversions.h"

#include <chrono>

using namespace discoverytest;
using namespace std::chrono_literals;

class LocalProbeTest : public DiscoveryTest {
protected:
    // A KPS station that checks the request it gets and answers with `info`.
    LoopbackTcpPeer::Script Station(const std::string& info) {
        const std::string iv = IvOf("KPS"), key = KeyOf("KPS");
        return {LoopbackTcpPeer::Mode::Answer, [info, iv, key](const std::string& request) {
                    std::string payload, plain;
                    if (!testsupport::Unframe(request, payload) || !Decrypt(payload, iv, key, plain)) return std::string("NO");
                    return testsupport::Frame(Encrypt(info, iv, key));
                }};
    }
};

TEST_F(LocalProbeTest, EntryOfTheLocalStationInBothModes) {
    struct Case {
        bool extended;
        std::string brand;
        std::string info;
        std::string expected;  // with P for the port
    } cases[] = {
        {true, "KPS", "INFO;1;2;3;4;ALFA|x|y|BETA|x|y",
         "KPS|EXTSERVER|STATION-7:P;127.0.0.1:P|KORVAN|STATION-7|QUINTA|ALFA;BETA"},
        {false, "KPS", "INFO;1;2;3;4;ALFA|x|y", "KPS|SERVER|127.0.0.1:P|KORVAN|STATION-7|QUINTA|ALFA"},
        // An empty product list leaves the product code out: the entry ends in "||".
        {true, "KPS", "INFO;1;2", "KPS|EXTSERVER|STATION-7:P;127.0.0.1:P|KORVAN|STATION-7||"},
        {false, "KPS", "NOPE", "KPS|SERVER|127.0.0.1:P|KORVAN|STATION-7||"},
        // The brand as given stays in field 0; the look-ups ignore its case.
        {true, "kps", "INFO;1;2;3;4;ALFA|x|y", "kps|EXTSERVER|STATION-7:P;127.0.0.1:P|KORVAN|STATION-7|QUINTA|ALFA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        app.clock = platform::DateTime{2024, 3, 7, 10, 0, 0, 0};
        LoopbackTcpPeer station(Station(c.info));
        ProtectionManager pm;
        pm.ProductCode("QUINTA");
        pm.BroadcastEx(c.extended);
        const std::string port = std::to_string(station.Port());
        ProtectionManagerAccess::ProbeLocalServer(pm, c.brand, "127.0.0.1:" + port);
        std::string expected = c.expected;
        for (auto at = expected.find(":P"); at != std::string::npos; at = expected.find(":P"))
            expected.replace(at + 1, 1, port);
        EXPECT_EQ(pm.Replies(), std::vector<std::string>{expected});
        EXPECT_EQ(pm.ShortBrandCode(), "KPS");
        EXPECT_FALSE(pm.IsConnectedTCP()) << "the probe disconnects";

        // The station got one GETP request of eleven fields ending in today's date.
        ASSERT_EQ(station.Requests().size(), 1u);
        std::string payload, plain;
        ASSERT_TRUE(testsupport::Unframe(station.Requests()[0], payload));
        ASSERT_TRUE(Decrypt(payload, IvOf("KPS"), KeyOf("KPS"), plain));
        const auto fields = platform::Split(plain, ';');
        ASSERT_EQ(fields.size(), 11u) << plain;
        EXPECT_EQ(fields[0], "GETP");
        EXPECT_EQ(fields[8], "QUINTA");
        EXPECT_EQ(fields[10], "20240307");
    }
}

TEST_F(LocalProbeTest, NoProbeWhenSomeoneAnswered) {
    LoopbackTcpPeer station(Station("INFO;1;2;3;4;A|b|c"));
    ProtectionManager pm;
    LoopbackUdpPeer answering({{"KPS|SERVER|x|KORVAN|remote||", 0ms, 1}});
    pm.DirectBroadcast("", "127.0.0.1", answering.Port(), 1);
    ProtectionManagerAccess::ProbeLocalServer(pm, "KPS", "127.0.0.1:" + std::to_string(station.Port()));
    EXPECT_EQ(pm.Replies(), std::vector<std::string>{"KPS|SERVER|x|KORVAN|remote||"});
    EXPECT_EQ(station.Connections(), 0);
}

TEST_F(LocalProbeTest, NothingListeningLeavesNoEntryAndRaisesTheTimeLimit) {
    testsupport::ClosedTcpPort closed;
    ProtectionManager pm;
    pm.TimeOut(150);
    ProtectionManagerAccess::ProbeLocalServer(pm, "MPS", "127.0.0.1:" + std::to_string(closed.Port()));
    EXPECT_TRUE(pm.Replies().empty());
    EXPECT_EQ(pm.TimeOut(), 2000);
    EXPECT_EQ(pm.ShortBrandCode(), "MPS");
    const auto connect = ItemsOf("ProtectionManager.Connect()");
    ASSERT_FALSE(connect.empty());
    EXPECT_EQ(connect.back().text, "ReturnCode=-201 after 3 retry");
}

TEST_F(LocalProbeTest, AStationThatAcceptsAndNeverAnswersIsLeftAtTheTimeLimitByTheClock) {
    // The answer wait is TimeOut / 10 + 1 slices of 10 ms. Counted in slices it would last a timer
    // tick per slice where each timed wait does (Windows' rule, modelled by the stand-in's Windows
    // profile): 4.8 s for these 3 s. By the clock it ends within the limit and one tick; the margin
    // is for a loaded machine only.
    LoopbackTcpPeer station({LoopbackTcpPeer::Mode::Silent, {}});
    ProtectionManager pm;
    pm.TimeOut(3000);
    const auto limit = std::chrono::milliseconds((3000 / 10 + 1) * 10);
    const auto start = std::chrono::steady_clock::now();
    ProtectionManagerAccess::ProbeLocalServer(pm, "KPS", "127.0.0.1:" + std::to_string(station.Port()));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, limit);
    EXPECT_LT(took, limit + 15625us + 1000ms) << std::chrono::duration<double>(took).count() << " s";
    EXPECT_TRUE(HasItem(2, "ProtectionManager.SendRequest()", "RetCode = -397 CryptCode=0"));
    EXPECT_EQ(station.Connections(), 1);
}

TEST_F(LocalProbeTest, ALongerTimeLimitIsKeptAndAHostWithoutPortTakesTheBrandPort) {
    ProtectionManager pm;
    pm.TimeOut(5000);
    // Brand without a row: its TCP port is 0, so the connection is refused before any attempt
    // and the probe ends without an entry.
    ProtectionManagerAccess::ProbeLocalServer(pm, "zzz", "127.0.0.1");
    EXPECT_EQ(pm.TimeOut(), 5000);
    EXPECT_TRUE(pm.Replies().empty());
    EXPECT_TRUE(HasItem(3, "ProtectionManager.Connect()", "Host_Port = [127.0.0.1:0]"));
}

TEST_F(LocalProbeTest, AStationOfAnUnknownBrandGivesNoEntry) {
    LoopbackTcpPeer station({LoopbackTcpPeer::Mode::Answer, [](const std::string&) { return std::string("INFO;1;2;3;4;A|b|c"); }});
    ProtectionManager pm;
    pm.TimeOut(300);
    ProtectionManagerAccess::ProbeLocalServer(pm, "ZZZ", "127.0.0.1:" + std::to_string(station.Port()));
    EXPECT_EQ(station.Connections(), 1);
    EXPECT_TRUE(pm.Replies().empty()) << "no brand row: the probe ends silently";
}

TEST_F(LocalProbeTest, ComputerNameIsTrimmedAndCutToTheBuffer) {
    struct Case {
        std::string name, expected;
    } cases[] = {
        {"STATION-7", "STATION-7"},
        {"  padded  ", "padded"},
        {"", ""},
        {std::string(40, 'n'), std::string(31, 'n')},
    };
    for (const auto& c : cases) {
        app.computerName = c.name;
        EXPECT_EQ(ProtectionManagerAccess::GetLocalComputerName(), c.expected);
    }
}
