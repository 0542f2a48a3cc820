// What the client keeps beside each entry (the sender and the address asked), the adapter choice
// it applies, and the progress it reports. All on loopback: two injected adapters whose broadcast
// addresses, 127.0.0.255 and 127.0.255.255, both stay on lo.
#include "DiscoveryFixture.h"

#include <chrono>

using namespace discoverytest;
using namespace std::chrono_literals;

namespace {

const platform::AdapterConfiguration NARROW{"127.0.0.1", "255.255.255.255", "lo-narrow"};  // 127.0.0.255
const platform::AdapterConfiguration WIDE{"127.0.0.1", "255.255.0.0", "lo-wide"};          // 127.0.255.255

// Renders one progress step as stage, index/count, address and wait, so a run's steps compare as
// plain strings.
std::string Describe(const DiscoveryProgress& p) {
    return std::string(p.Stage == DiscoveryProgress::Step::Exchange ? "exchange " : "probe ") +
           std::to_string(p.Index) + "/" + std::to_string(p.Count) + " " + p.Address + " " + std::to_string(p.Wait);
}

}  // namespace

class ReplyOriginTest : public DiscoveryTest {
protected:
    // Both injected adapters are asked, in this order, unless an adapter choice leaves one out.
    ReplyOriginTest() : DiscoveryTest(3) { adapterList.adapters = {NARROW, WIDE}; }
};

TEST_F(ReplyOriginTest, EachEntryKeepsItsSenderAndTheAddressAskedInTheReturnedOrder) {
    LoopbackUdpPeer station({{"KPS|SERVER|b|KORVAN|zulu||", 0ms, 1}, {"KPS|SERVER|a|KORVAN|alpha||", 10ms, 1}});
    ProtectionManager pm;
    // zulu arrives first, yet alpha is listed first: the entries come back sorted, and each was
    // asked of both adapters.
    const auto entries = pm.MulticastBroadcast("ZZZ", station.Port(), 1);
    ASSERT_EQ(entries, (std::vector<std::string>{"KPS|SERVER|a|KORVAN|alpha||", "KPS|SERVER|b|KORVAN|zulu||"}));
    // SortedReplies pairs each entry with its origin, in the order of the returned list.
    const auto sorted = pm.SortedReplies();
    ASSERT_EQ(sorted.size(), entries.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_EQ(sorted[i].Text, entries[i]);
        EXPECT_EQ(sorted[i].Origin.From, "127.0.0.1");
        // Both exchanges were answered alike; the entry is the first exchange's, the second's copy dropped.
        EXPECT_EQ(sorted[i].Origin.Broadcast, "127.0.0.255");
    }
    // One request per adapter address reached the peer.
    EXPECT_TRUE(station.WaitForRequests(2, 1s));
}

TEST_F(ReplyOriginTest, TheLocalEntryHasNoSender) {
    // An unframed answer ends the query at once, with no product list.
    LoopbackTcpPeer local({LoopbackTcpPeer::Mode::Answer, [](const std::string&) { return std::string("NOPE"); }});
    ProtectionManager pm;
    ProtectionManagerAccess::ProbeLocalServer(pm, "KPS", "127.0.0.1:" + std::to_string(local.Port()));
    const auto sorted = pm.SortedReplies();
    ASSERT_EQ(sorted.size(), 1u);
    // The made-up local entry names the server's address and port, and carries neither a sender
    // nor an address asked.
    EXPECT_EQ(sorted[0].Text.rfind("KPS|SERVER|127.0.0.1:", 0), 0u) << sorted[0].Text;
    EXPECT_EQ(sorted[0].Origin.From, "");
    EXPECT_EQ(sorted[0].Origin.Broadcast, "");
}

TEST_F(ReplyOriginTest, TheAdapterChoiceDecidesWhichAddressesAreAsked) {
    struct Case {
        // The first list keeps only the adapters it names by name or address range. The second
        // skips the ones it names, without regard to case, so LO-WIDE skips lo-wide. A range that
        // matches no adapter leaves nothing to ask.
        modAdapterChoice::AdapterChoice choice;
        std::vector<std::string> asked;
    } cases[] = {
        {{}, {"127.0.0.255", "127.0.255.255"}},
        {{{"lo-wide"}, {}}, {"127.0.255.255"}},
        {{{}, {"LO-WIDE"}}, {"127.0.0.255"}},
        {{{"127.0.0.0/8"}, {"lo-narrow"}}, {"127.0.255.255"}},
        {{{"10.0.0.0/8"}, {}}, {}},
    };
    for (const auto& c : cases) {
        LoopbackUdpPeer station({{"KPS|SERVER|x|KORVAN|x||", 0ms, 1}});
        ProtectionManager pm;
        pm.AdapterChoice(c.choice);
        std::vector<std::string> steps;
        pm.OnProgress = [&steps](const DiscoveryProgress& p) { steps.push_back(Describe(p)); };
        const auto entries = pm.MulticastBroadcast("ZZZ", station.Port(), 0);
        // One exchange per asked address, indexed from 0 of their count, then the local probe at
        // index count, all with wait 0.
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < c.asked.size(); ++i)
            expected.push_back("exchange " + std::to_string(i) + "/" + std::to_string(c.asked.size()) + " " +
                               c.asked[i] + " 0");
        expected.push_back("probe " + std::to_string(c.asked.size()) + "/" + std::to_string(c.asked.size()) +
                           " 127.0.0.1 0");
        EXPECT_EQ(steps, expected);
        if (!c.asked.empty()) {
            EXPECT_TRUE(station.WaitForRequests(c.asked.size(), 1s));
        }
    }
}

TEST_F(ReplyOriginTest, TheSettingsFileChoiceIsReadWhenTheClientIsCreated) {
    // The file's SKIP list names lo-narrow and eth7, and it is written before the client is made.
    app.WriteFile("lumora.inix", "[TRACE]\r\nLEVEL=3\r\nCOPIES=0\r\nFOLDER=" + (app.Path() / "logs").string() +
                                     "\r\nFILE=run\r\n[DISCOVERY]\r\nSKIP=lo-narrow, eth7\r\n");
    ProtectionManager pm;
    EXPECT_EQ(pm.AdapterChoice().Skip, (std::vector<std::string>{"lo-narrow", "eth7"}));
    EXPECT_TRUE(pm.MulticastBroadcast("ZZZ", 9, 0).empty());
    const auto asked = ItemsOf("ProtectionManager.Broadcast()");
    ASSERT_EQ(asked.size(), 2u);
    // The first Broadcast trace item is the request to the wide address, since lo-narrow is
    // skipped.
    EXPECT_EQ(asked[0].text, "RemoteHost = [127.0.255.255], RemotePort = [9]");
    // Tracing at level 3 keeps the level-2 note about the entry that named nothing.
    EXPECT_TRUE(HasItem(2, "modNetworkAdapter.GetBroadcastAddresses", "SKIP: [eth7] matches no adapter"));
}
