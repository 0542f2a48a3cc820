// Discovery on the brand's own fixed ports (3600/udp, 3500/tcp on loopback), which every test here
// takes for its length: ctest runs these one at a time (resource lock), and a test skips with a
// message where something else on the machine holds them.
#include "DiscoveryFixture.h"

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace discoverytest;
using namespace std::chrono_literals;

class BrandPortTest : public DiscoveryTest {};

TEST_F(BrandPortTest, DefaultPortComesFromTheBrandRowWhateverTheCase) {
    // The brand's own ports are taken by the test for its length: the datagram reaches a silent
    // peer of ours on 3600, and the probe that follows is refused at 3500, whatever else runs here.
    std::unique_ptr<LoopbackUdpPeer> udpPort;
    std::unique_ptr<testsupport::ClosedTcpPort> tcpPort;
    try {
        udpPort = std::make_unique<LoopbackUdpPeer>(std::vector<LoopbackUdpPeer::Answer>{}, 3600);
        tcpPort = std::make_unique<testsupport::ClosedTcpPort>(3500);
    } catch (const std::runtime_error& e) {
        GTEST_SKIP() << "the brand's ports 3600/udp and 3500/tcp on loopback are in use here: " << e.what();
    }
    adapterList.adapters = {LoopbackAdapter()};
    ProtectionManager pm;
    pm.TimeOut(100);
    EXPECT_NO_THROW(pm.MulticastBroadcast("kps", -1, 0));
    ASSERT_TRUE(udpPort->WaitForRequests(1, 10s));
    EXPECT_EQ(udpPort->Requests(), std::vector<std::string>{"kps|CLIENT|FIND"});
    const auto exchange = ItemsOf("ProtectionManager.Broadcast()");
    ASSERT_EQ(exchange.size(), 2u);
    EXPECT_EQ(exchange[0].text, "RemoteHost = [127.0.0.255], RemotePort = [3600]");
    const auto probe = ItemsOf("ProtectionManager.Connect()");
    ASSERT_FALSE(probe.empty());
    EXPECT_EQ(probe[0].text, "Host_Port = [127.0.0.1:3500]");
    EXPECT_EQ(probe.back().text, "ReturnCode=-201 after 3 retry");
    EXPECT_EQ(pm.TimeOut(), 2000) << "the probe raises a lower time limit";
}

TEST_F(BrandPortTest, WholeDiscoveryFallsBackToTheStationOnTheBrandPort) {
    // The probe always knocks at the brand's own port: this case needs 127.0.0.1:3500 free.
    adapterList.failWith = platform::ADAPTER_ENUM_FAILED;  // no datagram at all: nobody answers
    const std::string iv = IvOf("KPS"), key = KeyOf("KPS");
    std::unique_ptr<LoopbackTcpPeer> station;
    try {
        station = std::make_unique<LoopbackTcpPeer>(
            LoopbackTcpPeer::Script{LoopbackTcpPeer::Mode::Answer,
                                    [iv, key](const std::string&) {
                                        return testsupport::Frame(Encrypt("INFO;1;2;3;4;QUINTA|1|1", iv, key));
                                    }},
            3500);
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "127.0.0.1:3500 is in use on this machine";
    }
    ProtectionManager pm;
    pm.ProductCode("QUINTA");
    pm.BroadcastEx(true);
    const auto entries = pm.MulticastBroadcast("");
    EXPECT_EQ(entries, std::vector<std::string>{
                           "KPS|EXTSERVER|STATION-7:3500;127.0.0.1:3500|KORVAN|STATION-7|QUINTA|QUINTA"});
    EXPECT_EQ(station->Connections(), 1);
}
