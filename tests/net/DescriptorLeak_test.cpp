// Opening and closing sockets many times leaves no descriptor behind.
#include "SocketFixture.h"
#include "platform/TestHooks.h"

namespace nettest {
namespace {

class DescriptorLeak : public SocketTest {
public:
    DescriptorLeak() : SocketTest(1) {}  // the cycles need no trace items
};

TEST_F(DescriptorLeak, AThousandOpenAndCloseCyclesLeaveTheDescriptorCountUnchanged) {
    RawUdp peer;
    RawTcpPeer listener;
    const int before = platform::OpenDescriptorCount();
    if (platform::RunningUnderWine())
        GTEST_SKIP() << "Wine counts no handles of a process (its count is 0), so there is nothing to compare";
    ASSERT_GT(before, 0);
    for (int i = 0; i < 1000; ++i) {
        CEventSocket sock;
        if (i % 4 == 3) {
            // A TCP connect that completes, then closes.
            bool connected = false;
            sock.OnConnect = [&] { connected = true; };
            sock.Connect(std::string("127.0.0.1"), listener.Port());
            ASSERT_TRUE(PumpUntil([&] { return connected; }));
            ASSERT_TRUE(listener.Accept());
            listener.CloseConnection();
        } else if (i % 4 == 2) {
            ASSERT_NE(Caught([&] { sock.Connect(std::string("by.name"), 7); }).Number, 0);
        } else {
            sock.Protocol(sckUDPProtocol);
            sock.RemoteHost("127.0.0.1");
            sock.RemotePort(peer.Port());
            sock.SendData(std::string("cycle"));
        }
        if (i % 2 == 0) sock.CloseSck();  // the others are closed by their release
        platform::DoEvents();
    }
    EXPECT_EQ(platform::OpenDescriptorCount(), before);
    EXPECT_EQ(modEventSocket::MessageWindow(), nullptr);
    EXPECT_EQ(platform::WindowCount(), 0u);
}

}  // namespace
}  // namespace nettest
