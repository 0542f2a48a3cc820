// The broadcast operations on loopback: the request on the wire, the wait, the answers gathered as
// entries, the traces, and the errors that reach the caller. Nothing here leaves 127.0.0.0/8:
// directed broadcasts go to 127.0.0.255 through an injected loopback adapter, and the limited
// broadcast is only driven into its refusal of a bad port, before anything is sent.
#include "DiscoveryFixture.h"

#include <atomic>
#include <chrono>
#include <span>
#include <thread>

#include "platform/Winsock.h"

using namespace discoverytest;
using namespace std::chrono_literals;

namespace {

// A brand no row holds: its TCP port is 0, so the local probe refuses at once and touches no
// real port on this machine.
const std::string NO_BRAND = "ZZZ";

}  // namespace

class BroadcastTest : public DiscoveryTest {};

TEST_F(BroadcastTest, RequestIsBrandClientAndKeywordWithNothingElse) {
    struct Case {
        std::string brandArgument;
        std::string ownBrand;
        bool extended;
        std::string request;
    } cases[] = {
        {"", "KPS", false, "KPS|CLIENT|FIND"},
        {"", "KPS", true, "KPS|CLIENT|EXTFIND"},
        {"", "mps", false, "MPS|CLIENT|FIND"},  // the property stores upper case
        {"kps", "KPS", true, "kps|CLIENT|EXTFIND"},  // an argument is used as written
        {"TpS", "KPS", false, "TpS|CLIENT|FIND"},
    };
    for (const auto& c : cases) {
        LoopbackUdpPeer station({{"KPS|EXTSERVER|S1:3500;10.0.0.1:3500|KORVAN|S1||", 0ms, 1}});
        ProtectionManager pm;
        pm.ShortBrandCode(c.ownBrand);
        pm.BroadcastEx(c.extended);
        auto entries = pm.DirectBroadcast(c.brandArgument, "127.0.0.1", station.Port(), 1);
        ASSERT_TRUE(station.WaitForRequests(1, 1s));
        const auto requests = station.Requests();
        ASSERT_EQ(requests.size(), 1u) << "one datagram per exchange";
        EXPECT_EQ(requests[0], c.request);
        EXPECT_EQ(requests[0].size(), c.request.size());
        EXPECT_EQ(entries, std::vector<std::string>{"KPS|EXTSERVER|S1:3500;10.0.0.1:3500|KORVAN|S1||"});
    }
}

TEST_F(BroadcastTest, AnswersBecomeSortedEntriesAndTheTracesSayWhatHappened) {
    LoopbackUdpPeer station({{"KPS|SERVER|10.0.0.3:3500|KORVAN|charlie||", 0ms, 1},
                             {"KPS|SERVER|10.0.0.1:3500|KORVAN|Alpha||", 20ms, 1},
                             {"kps|server|10.0.0.2:3500|korvan|bravo||", 40ms, 1}});
    ProtectionManager pm;
    const auto entries = pm.DirectBroadcast("", "127.0.0.1", station.Port(), 1);

    const std::vector<std::string> arrival = {"KPS|SERVER|10.0.0.3:3500|KORVAN|charlie||",
                                              "KPS|SERVER|10.0.0.1:3500|KORVAN|Alpha||",
                                              "kps|server|10.0.0.2:3500|korvan|bravo||"};
    EXPECT_EQ(pm.Replies(), arrival);
    EXPECT_EQ(entries, (std::vector<std::string>{arrival[1], arrival[2], arrival[0]}));

    EXPECT_TRUE(HasItem(3, "ProtectionManager.DirectBroadcast()", "ShortBrandCode=KPS"));
    const auto exchange = ItemsOf("ProtectionManager.Broadcast()");
    ASSERT_EQ(exchange.size(), 2u);
    EXPECT_EQ(exchange[0].level, 3);
    EXPECT_EQ(exchange[0].text, "RemoteHost = [127.0.0.1], RemotePort = [" + std::to_string(station.Port()) + "]");
    EXPECT_EQ(exchange[1].level, 3);
    EXPECT_EQ(exchange[1].text, "Address Count=3");
    // Someone answered: no local probe.
    EXPECT_TRUE(ItemsOf("ProtectionManager.Connect()").empty());
}

TEST_F(BroadcastTest, TextVariantsJoinWithCarriageReturnLineFeed) {
    struct Case {
        std::vector<std::string> answers;
        std::string joined;
    } cases[] = {
        {{"b", "a"}, "a\r\nb"},
        {{"only"}, "only"},
        {{"B", "c", "a"}, "a\r\nB\r\nc"},
    };
    for (const auto& c : cases) {
        std::vector<LoopbackUdpPeer::Answer> script;
        for (const auto& a : c.answers) script.push_back({a, 0ms, 1});
        LoopbackUdpPeer station(script);
        ProtectionManager pm;
        EXPECT_EQ(pm.DirectBroadcastToString(NO_BRAND, "127.0.0.1", station.Port(), 1), c.joined);
    }
    adapterList.adapters = {LoopbackAdapter()};
    LoopbackUdpPeer two({{"b", 0ms, 1}, {"A", 0ms, 1}});
    ProtectionManager multicast;
    EXPECT_EQ(multicast.MulticastBroadcastToString("", two.Port(), 1), "A\r\nb");
    EXPECT_TRUE(HasItem(3, "ProtectionManager.MulticastBroadcastToString()", "ShortBrandCode=KPS"));

    // Nothing answers: the empty text, and the text variant's own entry trace before the collection's.
    LoopbackUdpPeer silent({});
    ProtectionManager pm;
    EXPECT_EQ(pm.DirectBroadcastToString("zzz", "127.0.0.1", silent.Port(), 0), "");
    std::vector<std::string> entryTraces;
    for (auto& item : Items())
        if (item.text == "ShortBrandCode=zzz") entryTraces.push_back(item.source);
    EXPECT_EQ(entryTraces, (std::vector<std::string>{"ProtectionManager.DirectBroadcastToString()",
                                                      "ProtectionManager.DirectBroadcast()"}));
}

TEST_F(BroadcastTest, MulticastSendsToEveryAdapterAndCountsEqualAnswersOnce) {
    // Two adapters on the same network: the same address twice, a fresh socket each time.
    adapterList.adapters = {LoopbackAdapter(), LoopbackAdapter()};
    LoopbackUdpPeer station({{"KPS|SERVER|127.0.0.1:3500|KORVAN|here||", 0ms, 1}});
    ProtectionManager pm;
    const auto entries = pm.MulticastBroadcast("kps", station.Port(), 1);
    EXPECT_EQ(entries, std::vector<std::string>{"KPS|SERVER|127.0.0.1:3500|KORVAN|here||"});
    ASSERT_TRUE(station.WaitForRequests(2, 1s));
    EXPECT_EQ(station.Requests(), (std::vector<std::string>{"kps|CLIENT|FIND", "kps|CLIENT|FIND"}));

    EXPECT_TRUE(HasItem(3, "ProtectionManager.MulticastBroadcast()", "ShortBrandCode=kps"));
    std::vector<std::string> texts;
    for (auto& item : ItemsOf("ProtectionManager.Broadcast()")) texts.push_back(item.text);
    const std::string target = "RemoteHost = [127.0.0.255], RemotePort = [" + std::to_string(station.Port()) + "]";
    // The second count is the total of the operation, not of its own exchange.
    EXPECT_EQ(texts, (std::vector<std::string>{target, "Address Count=1", target, "Address Count=1"}));
}

TEST_F(BroadcastTest, EachOperationStartsAFreshReplyCollection) {
    adapterList.adapters = {LoopbackAdapter()};
    LoopbackUdpPeer first({{"KPS|SERVER|a|KORVAN|first||", 0ms, 1}});
    LoopbackUdpPeer second({{"KPS|SERVER|b|KORVAN|second||", 0ms, 1}});
    ProtectionManager pm;
    const auto one = pm.MulticastBroadcast("", first.Port(), 1);
    const auto two = pm.DirectBroadcast("", "127.0.0.1", second.Port(), 1);
    EXPECT_EQ(one, std::vector<std::string>{"KPS|SERVER|a|KORVAN|first||"});
    EXPECT_EQ(two, std::vector<std::string>{"KPS|SERVER|b|KORVAN|second||"});
    EXPECT_EQ(pm.Replies(), two);
}

TEST_F(BroadcastTest, TheWaitDecidesWhichAnswersAreCollected) {
    struct Case {
        std::int32_t wait;
        std::chrono::milliseconds delay;
        bool collected;
    } cases[] = {
        {1, 300ms, true},
        {1, 1600ms, false},  // arrives after the socket closed: lost
        {0, 0ms, false},     // no wait at all
        {-3, 0ms, false},
    };
    for (const auto& c : cases) {
        LoopbackUdpPeer station({{"KPS|SERVER|x|KORVAN|late||", c.delay, 1}});
        ProtectionManager pm;
        const auto entries = pm.DirectBroadcast(NO_BRAND, "127.0.0.1", station.Port(), c.wait);
        ASSERT_TRUE(station.WaitForRequests(1, 1s));
        EXPECT_EQ(entries.size(), c.collected ? 1u : 0u) << "wait " << c.wait << " delay " << c.delay.count();
    }
}

TEST_F(BroadcastTest, NoAddressListMeansNoDatagramButTheProbeStillRuns) {
    struct Case {
        bool fails;
        std::vector<platform::AdapterConfiguration> adapters;
    } cases[] = {
        {true, {LoopbackAdapter()}},
        {false, {}},
        {false, {{"0.0.0.0", "0.0.0.0"}}},
    };
    for (const auto& c : cases) {
        adapterList.failWith = c.fails ? std::optional<std::int32_t>(platform::ADAPTER_ENUM_FAILED) : std::nullopt;
        adapterList.adapters = c.adapters;
        const std::size_t exchangesBefore = ItemsOf("ProtectionManager.Broadcast()").size();
        const std::size_t probesBefore = ItemsOf("ProtectionManager.Connect()").size();
        ProtectionManager pm;
        EXPECT_TRUE(pm.MulticastBroadcast(NO_BRAND).empty());
        EXPECT_EQ(ItemsOf("ProtectionManager.Broadcast()").size(), exchangesBefore);
        const auto probe = ItemsOf("ProtectionManager.Connect()");
        ASSERT_EQ(probe.size(), probesBefore + 2);
        EXPECT_EQ(probe[probesBefore].text, "Host_Port = [127.0.0.1:0]");
        EXPECT_EQ(probe[probesBefore + 1].text, "ReturnCode=-211");
    }
}

TEST_F(BroadcastTest, AnExchangeErrorReachesTheCallerUnchangedAndStopsTheOperation) {
    struct Case {
        std::string host;
        std::int32_t port;
        std::int32_t number;
        std::string description;
    } cases[] = {
        {"127.0.0.1", -1, 40014, "(-1)"},
        {"127.0.0.1", 65536, 40014, "(65536)"},
        {"", 4000, 10047, "Address family not supported by protocol family."},
    };
    for (const auto& c : cases) {
        const std::size_t before = Items().size();
        ProtectionManager pm;
        ErrorValue caught;
        bool raised = false;
        try {
            pm.DirectBroadcastToString("", c.host, c.port, 1);
        } catch (const ErrorValue& e) {
            raised = true;
            caught = e;
        }
        ASSERT_TRUE(raised) << c.host << ":" << c.port;
        EXPECT_EQ(caught.Number, c.number);
        EXPECT_NE(caught.Description.find(c.description), std::string::npos) << caught.Description;
        bool traced = false, counted = false, probed = false;
        const auto items = Items();
        for (std::size_t i = before; i < items.size(); ++i) {
            const auto& item = items[i];
            if (item.source == "ProtectionManager.Broadcast()" && item.level == 1) {
                traced = true;
                EXPECT_EQ(item.text, "Errore = " + std::to_string(c.number) + " - " + caught.Description);
            }
            if (item.text.rfind("Address Count=", 0) == 0) counted = true;
            if (item.source == "ProtectionManager.Connect()") probed = true;
        }
        EXPECT_TRUE(traced);
        EXPECT_FALSE(counted);
        EXPECT_FALSE(probed) << "the probe does not run after an error";
    }
}

TEST_F(BroadcastTest, LimitedBroadcastTargetsTheWholeNetworkAddress) {
    // Only a refused port is used here, so nothing is ever sent to 255.255.255.255.
    ProtectionManager pm;
    for (auto call : {0, 1}) {
        try {
            if (call == 0) pm.LimitedBroadcast("", 70000, 1);
            else pm.LimitedBroadcastToString("mps", 65536);
            ADD_FAILURE() << "a port above 65535 must be refused";
        } catch (const ErrorValue& e) {
            EXPECT_EQ(e.Number, 40014);
        }
    }
    const auto exchange = ItemsOf("ProtectionManager.Broadcast()");
    ASSERT_EQ(exchange.size(), 4u);
    EXPECT_EQ(exchange[0].text, "RemoteHost = [255.255.255.255], RemotePort = [70000]");
    EXPECT_EQ(exchange[1].level, 1);
    EXPECT_EQ(exchange[2].text, "RemoteHost = [255.255.255.255], RemotePort = [65536]");
    EXPECT_TRUE(HasItem(3, "ProtectionManager.LimitedBroadcastToString()", "ShortBrandCode=mps"));
    EXPECT_TRUE(HasItem(3, "ProtectionManager.LimitedBroadcast()", "ShortBrandCode=mps"));
    EXPECT_TRUE(HasItem(3, "ProtectionManager.LimitedBroadcast()", "ShortBrandCode=KPS"));
}

TEST_F(BroadcastTest, ErrorKeepsTheEntriesOfFinishedExchanges) {
    LoopbackUdpPeer station({{"KPS|SERVER|kept|KORVAN|kept||", 0ms, 1}});
    ProtectionManager pm;
    EXPECT_EQ(pm.DirectBroadcast("", "127.0.0.1", station.Port(), 1).size(), 1u);
    EXPECT_THROW(pm.DirectBroadcast("", "127.0.0.1", 99999, 1), ErrorValue);
    // The failing operation replaced the collection at its start; nothing was gathered since.
    EXPECT_TRUE(pm.Replies().empty());
    // The client keeps working after the error.
    EXPECT_EQ(pm.DirectBroadcast("", "127.0.0.1", station.Port(), 1).size(), 1u);
}

TEST_F(BroadcastTest, AFailedSendLeavesTheClientReadyForTheNextBroadcast) {
    LoopbackUdpPeer station({{"KPS|SERVER|again|KORVAN|again||", 0ms, 1}});
    ProtectionManager pm;
    // Twice over: the failure stays the same, and each time the next exchange opens its socket anew.
    for (int round = 0; round < 2; ++round) {
        try {
            // No address: refused when the datagram is sent, after the socket has opened.
            pm.DirectBroadcast(NO_BRAND, "", station.Port(), 1);
            ADD_FAILURE() << "the send must fail";
        } catch (const ErrorValue& e) {
            EXPECT_EQ(e.Number, 10047);
        }
        EXPECT_EQ(pm.DirectBroadcast(NO_BRAND, "127.0.0.1", station.Port(), 1),
                  std::vector<std::string>{"KPS|SERVER|again|KORVAN|again||"});
    }
}

// A station that answers the request with the same answer over and over, as fast as it can, until
// stopped (or for half a minute): faster than any client reads. Windows posts FD_READ again after
// every receive that leaves data, so the notifications of such a flood never run out; the wait
// must end at its deadline all the same, with the flood still going on.
TEST_F(BroadcastTest, TheWaitEndsAtItsDeadlineWhileAFloodGoesOn) {
    using namespace platform;
    const testsupport::WinsockStarted winsock;  // the station's socket is made before the client
    const SOCKET flood = socket(WS_AF_INET, WS_SOCK_DGRAM, WS_IPPROTO_UDP);
    ASSERT_EQ(bind(flood, {inet_addr("127.0.0.1"), 0}), 0);
    SockAddrIn own;
    ASSERT_EQ(getsockname(flood, &own), 0);
    std::atomic<bool> stop{false};
    std::atomic<bool> flooding{false};
    std::atomic<bool> floodOver{false};
    std::thread station([&] {
        PollItem item{flood, true};
        if (PollSockets({&item, 1}, 10000) == 1) {
            std::uint8_t request[64];
            SockAddrIn client;
            if (recvfrom(flood, request, 0, &client) > 0) {
                const std::string answer = "KPS|SERVER|flood|KORVAN|flood||";
                const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(answer.data()),
                                                          answer.size());
                flooding = true;
                const auto limit = std::chrono::steady_clock::now() + 30s;
                while (!stop && std::chrono::steady_clock::now() < limit) (void)sendto(flood, bytes, 0, client);
            }
        }
        floodOver = true;
    });
    ProtectionManager pm;
    const auto entries = pm.DirectBroadcast(NO_BRAND, "127.0.0.1", own.port, 1);
    const bool endedDuringTheFlood = flooding && !floodOver;
    stop = true;
    station.join();
    closesocket(flood);
    EXPECT_TRUE(endedDuringTheFlood) << "the wait lasted as long as the flood";
    EXPECT_EQ(entries, std::vector<std::string>{"KPS|SERVER|flood|KORVAN|flood||"});
}

// Of an answer cut at a NUL, the entry keeps the text before it and owns only that: the rest of the
// datagram (and, on Windows, of the backlog the waiting count covered) is not kept with it.
TEST_F(BroadcastTest, AnEntryOwnsOnlyTheBytesOfItsText) {
    std::vector<LoopbackUdpPeer::Answer> script;
    for (const char* name : {"a", "b", "c", "d"})
        script.push_back({std::string("KPS|SERVER|") + name + "|KORVAN|" + name + "||" + std::string(1, '\0') +
                              std::string(20000, 'p'),
                          0ms, 1});
    LoopbackUdpPeer station(script);
    ProtectionManager pm;
    pm.DirectBroadcast(NO_BRAND, "127.0.0.1", station.Port(), 1);
    ASSERT_EQ(pm.Replies().size(), 4u);
    for (const std::string& entry : pm.Replies()) {
        EXPECT_EQ(entry.size(), std::string("KPS|SERVER|a|KORVAN|a||").size()) << entry;
        EXPECT_LE(entry.capacity(), std::max<std::size_t>(entry.size(), 15) + 16) << entry;
    }
}
