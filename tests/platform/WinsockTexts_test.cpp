// The address texts and host look-ups, one table for both backends (the stand-in on Linux, the
// system under Wine): texts read as the classic calls read them, a text that is no address is
// refused before anything is sent, and look-ups answer from the tests' own table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Winsock.h"

namespace {

using namespace platform;

class WinsockTexts : public ::testing::Test {
protected:
    WinsockTexts() { EXPECT_EQ(WSAStartup(0x0202), 0); }
    ~WinsockTexts() override { WSACleanup(); }
};

TEST_F(WinsockTexts, AddressTextsReadAsTheClassicCallsReadThem) {
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {
        {"127.0.0.1", 0x0100007Fu}, {"1.0.0.0", 1u}, {"10.0.0.5", 0x0500000Au},
        {"255.255.255.254", 0xFEFFFFFFu}, {"", INADDR_NONE_VALUE}, {"abc", INADDR_NONE_VALUE},
        {"256.1.1.1", INADDR_NONE_VALUE}, {"1.2.3.4.5", INADDR_NONE_VALUE},
        {std::string("1.2.3.4\0junk", 12), 0x04030201u},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(inet_addr(text), value) << text;
    EXPECT_EQ(inet_ntoa(0x0100007Fu), "127.0.0.1");
    EXPECT_EQ(inet_ntoa(0xFFFFFFFFu), "255.255.255.255");
    EXPECT_EQ(HostToNetworkShort(0x1234), 0x3412);
    EXPECT_EQ(NetworkToHostShort(0x3412), 0x1234);
}

// The text form of sendto: a text that is no address, whose inet_addr value is that of the limited
// broadcast, is refused with 10022 and nothing is sent; the limited broadcast written out is an
// address, which the system refuses on a socket not allowed to broadcast (10013), so that no case
// sends beyond this machine. The receiver gets exactly the datagrams of the cases that were sent.
TEST_F(WinsockTexts, TheTextFormOfSendToRefusesATextThatIsNoAddress) {
    const SOCKET receiver = socket(WS_AF_INET, WS_SOCK_DGRAM, 0);
    const SOCKET sender = socket(WS_AF_INET, WS_SOCK_DGRAM, 0);
    ASSERT_EQ(bind(receiver, {inet_addr("127.0.0.1"), 0}), 0);
    ASSERT_EQ(bind(sender, {inet_addr("127.0.0.1"), 0}), 0);
    SockAddrIn to;
    ASSERT_EQ(getsockname(receiver, &to), 0);
    SockAddrIn from;
    ASSERT_EQ(getsockname(sender, &from), 0);
    struct Case {
        std::string ip;
        int port;
        int result;  // bytes sent, or minus the error number
    };
    const int port = to.port;
    const Case cases[] = {
        {"127.0.0.1", port, 1},
        {std::string("127.0.0.1\0junk", 14), port, 1},
        {"", port, -WSAEINVAL},
        {"abc", port, -WSAEINVAL},
        {"127.0.0.1x", port, -WSAEINVAL},
        {"256.1.1.1", port, -WSAEINVAL},
        {"1.2.3.4.5", port, -WSAEINVAL},
        {std::string("\0" "127.0.0.1", 10), port, -WSAEINVAL},
        {"255.255.255.255", port, -WSAEACCES},
        {"127.0.0.1", -1, -WSAEINVAL},
        {"127.0.0.1", 65536, -WSAEINVAL},
    };
    int sent = 0;
    for (const Case& c : cases) {
        const std::uint8_t byte = static_cast<std::uint8_t>('a' + (&c - cases));
        const int r = sendto(sender, {&byte, 1}, 0, c.ip, c.port);
        EXPECT_EQ(r == SOCKET_ERROR ? -WSAGetLastError() : r, c.result) << c.ip.c_str() << ":" << c.port;
        if (r == 1) ++sent;
    }
    ASSERT_EQ(sent, 2);
    std::vector<std::string> got;
    for (;;) {
        PollItem item{receiver, true};
        if (PollSockets({&item, 1}, got.size() < 2 ? 10000 : 200) != 1) break;
        std::uint8_t buffer[8];
        std::string ip;
        int fromPort = 0;
        const int n = recvfrom(receiver, buffer, 0, ip, fromPort);
        ASSERT_EQ(n, 1);
        EXPECT_EQ(ip, "127.0.0.1");
        EXPECT_EQ(fromPort, from.port);
        got.push_back(std::string(1, static_cast<char>(buffer[0])));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b"}));
    closesocket(sender);
    closesocket(receiver);
}

TEST_F(WinsockTexts, NameLookupsGoThroughTheInstalledTable) {
    const HostLookup previous = SetHostLookup([](std::string_view name, std::vector<std::uint32_t>& out) {
        if (name == "station.test") {
            out = {inet_addr("127.0.0.7"), inet_addr("127.0.0.8")};
            return 0;
        }
        return static_cast<int>(WSAHOST_NOT_FOUND);
    });
    std::vector<std::uint32_t> addresses;
    ASSERT_EQ(gethostbyname("station.test", addresses), 0);
    EXPECT_EQ(addresses, (std::vector<std::uint32_t>{inet_addr("127.0.0.7"), inet_addr("127.0.0.8")}));
    EXPECT_EQ(gethostbyname("other.test", addresses), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
    EXPECT_TRUE(addresses.empty());
    ASSERT_EQ(gethostbyname("127.0.0.9", addresses), 0) << "a dotted address needs no look-up";
    EXPECT_EQ(addresses, std::vector<std::uint32_t>{inet_addr("127.0.0.9")});
    std::vector<std::string> texts;
    ASSERT_EQ(GetAddressTexts("station.test", "", WS_AF_INET, 0, texts), 0);
    EXPECT_EQ(texts, (std::vector<std::string>{"127.0.0.7", "127.0.0.8"}));
    SetHostLookup(previous);
}

TEST_F(WinsockTexts, LookupsAnswerEachAddressOnceAndTheEmptyNameIsTheLocalHost) {
    // Answered from the table below or without a look-up at all: nothing leaves the machine.
    const std::string self = GetHostNameText();
    ASSERT_FALSE(self.empty());
    const HostLookup previous = SetHostLookup([self](std::string_view name, std::vector<std::uint32_t>& out) {
        if (name != self) return static_cast<int>(WSAHOST_NOT_FOUND);
        out = {inet_addr("127.0.0.5")};
        return 0;
    });
    struct Case {
        std::string host, port;
        int flags;
        std::vector<std::string> texts;
    } cases[] = {
        {"127.0.0.1", "80", 0, {"127.0.0.1"}},
        {"127.0.0.1", "", 0, {"127.0.0.1"}},
        {"", "3600", WS_AI_PASSIVE, {"0.0.0.0"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> texts;
        ASSERT_EQ(GetAddressTexts(c.host, c.port, WS_AF_INET, c.flags, texts), 0) << c.host << ":" << c.port;
        EXPECT_EQ(texts, c.texts) << c.host << ":" << c.port;
    }
    std::vector<std::uint32_t> addresses;
    ASSERT_EQ(gethostbyname("", addresses), 0);
    EXPECT_EQ(addresses, std::vector<std::uint32_t>{inet_addr("127.0.0.5")});
    SetHostLookup(previous);
}

}  // namespace
