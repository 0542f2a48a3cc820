// Whatever arrives from the network is stored as described or dropped, and the client goes on:
// empty, huge and binary datagrams, and floods of duplicates.
#include "DiscoveryFixture.h"

#include <chrono>

using namespace discoverytest;
using namespace std::chrono_literals;

namespace {

const std::string NO_BRAND = "ZZZ";  // keeps the local probe off every real port

std::string AllBytes() {
    std::string s;
    for (int i = 1; i < 256; ++i) s += static_cast<char>(i);
    return s;
}

}  // namespace

class NetworkInputTest : public DiscoveryTest {
protected:
    NetworkInputTest() : DiscoveryTest(3) {}
};

TEST_F(NetworkInputTest, DatagramsAreStoredUpToTheirFirstNul) {
    const std::string big(65507, 'B');
    struct Case {
        std::string name;
        std::vector<std::string> answers;
        std::vector<std::string> replies;
    } cases[] = {
        {"empty datagram", {""}, {}},  // the socket raises no arrival for it
        {"largest datagram", {big}, {big}},
        {"every non-NUL byte", {AllBytes()}, {AllBytes()}},
        {"NUL inside", {std::string("KPS|SERVER|h|KORVAN|n\0\xFF\xFE junk", 27)}, {"KPS|SERVER|h|KORVAN|n"}},
        // Nothing before the first NUL is no station: not listed as a blank line, traced.
        {"NUL first", {std::string("\0KPS|SERVER", 11)}, {}},
        {"NULs only", {std::string(4, '\0')}, {}},
        {"cut copies collapse", {std::string("same\0one", 8), std::string("SAME\0two", 8)}, {"same"}},
        {"control characters kept", {"a\r\nb\tc\x1b[2J"}, {"a\r\nb\tc\x1b[2J"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LoopbackUdpPeer::Answer> script;
        for (std::size_t i = 0; i < c.answers.size(); ++i)
            script.push_back({c.answers[i], std::chrono::milliseconds(30 * i), 1});
        LoopbackUdpPeer station(script);
        ProtectionManager pm;
        const auto entries = pm.DirectBroadcast(NO_BRAND, "127.0.0.1", station.Port(), 1);
        EXPECT_EQ(pm.Replies(), c.replies);
        EXPECT_EQ(entries, c.replies);
        const bool emptyBeforeNul = !c.answers[0].empty() && c.answers[0][0] == '\0';
        EXPECT_EQ(HasItem(2, "ProtectionManager.SocketUDP_DataArrival()",
                          "An answer from 127.0.0.1 is empty up to its first NUL byte: not a station"),
                  emptyBeforeNul);
        std::filesystem::remove(app.Path() / "logs" / "run.logx");
    }
}

TEST_F(NetworkInputTest, AFloodOfDuplicatesKeepsOneEntryEach) {
    // Two distinct answers first, then thousands of copies in mixed case.
    LoopbackUdpPeer station({{"KPS|SERVER|10.0.0.2|KORVAN|two||", 0ms, 1},
                             {"KPS|SERVER|10.0.0.1|KORVAN|one||", 5ms, 1},
                             {"kps|server|10.0.0.1|korvan|ONE||", 10ms, 3000},
                             {"KPS|SERVER|10.0.0.2|KORVAN|TWO||", 10ms, 3000}});
    ProtectionManager pm;
    const auto entries = pm.DirectBroadcast(NO_BRAND, "127.0.0.1", station.Port(), 1);
    EXPECT_EQ(entries, (std::vector<std::string>{"KPS|SERVER|10.0.0.1|KORVAN|one||", "KPS|SERVER|10.0.0.2|KORVAN|two||"}));
    EXPECT_TRUE(HasItem(3, "ProtectionManager.Broadcast()", "Address Count=2"));
}

TEST_F(NetworkInputTest, TheClientKeepsWorkingAfterBadInput) {
    LoopbackUdpPeer noisy({{"", 0ms, 5}, {std::string(65507, '\xFF'), 0ms, 3}, {AllBytes(), 0ms, 200}});
    ProtectionManager pm;
    pm.DirectBroadcast(NO_BRAND, "127.0.0.1", noisy.Port(), 1);
    EXPECT_LE(pm.Replies().size(), 3u);

    LoopbackUdpPeer good({{"KPS|SERVER|ok|KORVAN|fine||", 0ms, 1}});
    EXPECT_EQ(pm.DirectBroadcast(NO_BRAND, "127.0.0.1", good.Port(), 1),
              std::vector<std::string>{"KPS|SERVER|ok|KORVAN|fine||"});
}
