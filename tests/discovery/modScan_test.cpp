// lumora-scan run in-process: its options, its output to a file or a terminal, its exit status.
// Only the direct and the loopback-adapter forms are run; nothing is broadcast for real.
#include "DiscoveryFixture.h"

#include <chrono>
#include <sstream>

#include "tools/scan/modScan.h"

using namespace discoverytest;
using namespace std::chrono_literals;

TEST(ScanOptionsTest, DefaultsAreThoseOfTheProgramsStartup) {
    modScan::ScanOptions o;
    std::string error;
    ASSERT_TRUE(modScan::ParseScanOptions({}, o, error)) << error;
    EXPECT_EQ(o.brand, "");
    EXPECT_EQ(o.port, -1);
    EXPECT_EQ(o.wait, 2);
    EXPECT_EQ(o.product, "QUINTA");
    EXPECT_TRUE(o.extended);
    EXPECT_EQ(o.mode, modScan::ScanMode::Multicast);
}

TEST(ScanOptionsTest, EveryOptionInBothSpellings) {
    modScan::ScanOptions o;
    std::string error;
    ASSERT_TRUE(modScan::ParseScanOptions(
        {"--brand", "mps", "--port=4000", "--wait", "0", "--product=uno", "--no-ext", "--host", "127.0.0.1"}, o, error))
        << error;
    EXPECT_EQ(o.brand, "mps");
    EXPECT_EQ(o.port, 4000);
    EXPECT_EQ(o.wait, 0);
    EXPECT_EQ(o.product, "uno");
    EXPECT_FALSE(o.extended);
    EXPECT_EQ(o.mode, modScan::ScanMode::Direct);
    EXPECT_EQ(o.host, "127.0.0.1");
    ASSERT_TRUE(modScan::ParseScanOptions({"--limited", "--port", "-1"}, o, error));
    EXPECT_EQ(o.mode, modScan::ScanMode::Limited);
    EXPECT_EQ(o.port, -1);
}

TEST(ScanOptionsTest, BadOptionsAreRefusedWithAUsageLine) {
    const std::vector<std::vector<std::string>> bad = {
        {"--port"},
        {"--port", "abc"},
        {"--port", "12x"},
        {"--port", "99999999999"},
        {"--wait", ""},
        {"--wait=1.5"},
        {"--host", ""},
        {"--limited", "--host", "127.0.0.1"},
        {"--frobnicate"},
        {"extra"},
        {"--no-ext=yes"},
        {"--brand"},
    };
    for (const auto& args : bad) {
        std::ostringstream out, err;
        EXPECT_EQ(modScan::RunScan(args, out, err, false), modScan::EXIT_ERROR) << args[0];
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(err.str().find(modScan::UsageLine()), std::string::npos) << err.str();
    }
}

TEST(ScanOptionsTest, HelpAndVersionTouchNoNetwork) {
    std::ostringstream out, err;
    EXPECT_EQ(modScan::RunScan({"--help"}, out, err, false), 0);
    EXPECT_EQ(out.str().rfind(modScan::UsageLine(), 0), 0u);
    std::ostringstream vout, verr;
    EXPECT_EQ(modScan::RunScan({"--version"}, vout, verr, false), 0);
    EXPECT_EQ(vout.str().rfind("lumora-scan ", 0), 0u);
    EXPECT_EQ(err.str() + verr.str(), "");
}

class ScanRunTest : public DiscoveryTest {
protected:
    ScanRunTest() : DiscoveryTest(3) {}
};

TEST_F(ScanRunTest, PrintsSortedEntriesOnePerLineUnchangedToAFile) {
    LoopbackUdpPeer station({{"KPS|SERVER|b|KORVAN|zulu\r||", 0ms, 1}, {"KPS|SERVER|a|KORVAN|alpha||", 10ms, 1}});
    const std::vector<std::string> args = {"--host", "127.0.0.1", "--port", std::to_string(station.Port()), "--wait", "1"};
    std::ostringstream out, err;
    EXPECT_EQ(modScan::RunScan(args, out, err, false), modScan::EXIT_FOUND);
    EXPECT_EQ(out.str(), "KPS|SERVER|a|KORVAN|alpha||\nKPS|SERVER|b|KORVAN|zulu\r||\n");
    EXPECT_EQ(err.str(), "");
    ASSERT_TRUE(station.WaitForRequests(1, 1s));
    EXPECT_EQ(station.Requests()[0], "KPS|CLIENT|EXTFIND");

    std::ostringstream tout, terr;
    EXPECT_EQ(modScan::RunScan(args, tout, terr, true), modScan::EXIT_FOUND);
    EXPECT_EQ(tout.str(), "KPS|SERVER|a|KORVAN|alpha||\nKPS|SERVER|b|KORVAN|zulu\\x0D||\n");
}

TEST_F(ScanRunTest, OptionsReachTheRequestAndTheLoopbackAdapter) {
    adapterList.adapters = {LoopbackAdapter()};
    LoopbackUdpPeer station({{"MPS|SERVER|x|MARLOW|m||", 0ms, 1}});
    std::ostringstream out, err;
    EXPECT_EQ(modScan::RunScan({"--brand", "mps", "--no-ext", "--port", std::to_string(station.Port()), "--wait", "1"},
                               out, err, false),
              modScan::EXIT_FOUND);
    EXPECT_EQ(out.str(), "MPS|SERVER|x|MARLOW|m||\n");
    ASSERT_TRUE(station.WaitForRequests(1, 1s));
    EXPECT_EQ(station.Requests()[0], "mps|CLIENT|FIND");
}

TEST_F(ScanRunTest, NothingFoundAndRaisedErrors) {
    LoopbackUdpPeer silent({});
    std::ostringstream out, err;
    EXPECT_EQ(modScan::RunScan({"--brand", "ZZZ", "--host", "127.0.0.1", "--port", std::to_string(silent.Port()), "--wait",
                                "0"},
                               out, err, false),
              modScan::EXIT_NOTHING);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "");

    // --host without --port asks the brand's own port instead of failing on -1.
    std::ostringstream dout, derr;
    EXPECT_EQ(modScan::RunScan({"--brand", "NPS", "--host", "127.0.0.1", "--wait", "0"}, dout, derr, false),
              modScan::EXIT_NOTHING);
    EXPECT_EQ(derr.str(), "");

    std::ostringstream eout, eerr;
    EXPECT_EQ(modScan::RunScan({"--host", "127.0.0.1", "--port", "70000", "--wait", "0"}, eout, eerr, false),
              modScan::EXIT_ERROR);
    EXPECT_EQ(eout.str(), "");
    EXPECT_NE(eerr.str().find("40014"), std::string::npos) << eerr.str();
    EXPECT_NE(eerr.str().find("CEventSocket.RemotePort"), std::string::npos) << eerr.str();
    EXPECT_NE(eerr.str().find("(70000)"), std::string::npos) << eerr.str();
}
