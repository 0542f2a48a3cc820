// Adapter choice: which entries name which adapters, how the two lists combine, what the settings
// file holds, and that the broadcast address list and the trace follow it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "adapters/modAdapterChoice.h"
#include "adapters/modNetworkAdapter.h"
#include "platform/NetworkAdapters.h"
#include "support/FixedAdapters.h"
#include "support/TempAppFolder.h"
#include "support/TraceReader.h"
#include "trace/Trace.h"

namespace {

using modAdapterChoice::AdapterChoice;
using modAdapterChoice::LeftOutBy;
using platform::AdapterConfiguration;

const AdapterConfiguration LAN{"10.78.4.20", "255.255.255.0", "eth0"};
const AdapterConfiguration VPN{"172.30.9.1", "255.255.0.0", "tun0"};
const AdapterConfiguration LAB{"192.168.56.1", "255.255.255.0", "Connessione alla rete locale (LAN) 2"};

// One row: the entry text, the adapter it is tried against, and whether EntryMatches must say the
// entry names that adapter.
struct MatchCase {
    const char* entry;
    AdapterConfiguration adapter;
    bool matches;
};

class EntryMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(EntryMatching, NamesOrNetworksSelectTheirAdapters) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(modAdapterChoice::EntryMatches(c.entry, c.adapter), c.matches) << c.entry << " vs " << c.adapter.Name;
}

INSTANTIATE_TEST_SUITE_P(Entries, EntryMatching, ::testing::Values(
    MatchCase{"eth0", LAN, true},
    MatchCase{"ETH0", LAN, true},                       // letter case ignored, as Windows names are
    MatchCase{"eth", LAN, false},                        // a name is matched whole, not as a prefix
    MatchCase{"eth0", VPN, false},
    MatchCase{"Connessione alla rete locale (LAN) 2", LAB, true},
    MatchCase{"10.78.0.0/16", LAN, true},
    MatchCase{"10.78.4.20/32", LAN, true},
    MatchCase{"10.78.4.21/32", LAN, false},
    MatchCase{"10.79.0.0/16", LAN, false},
    MatchCase{"10.78.9.9/16", LAN, true},                // host bits of the network are ignored
    MatchCase{"0.0.0.0/0", VPN, true},
    MatchCase{"172.16.0.0/12", VPN, true},
    MatchCase{"172.32.0.0/12", VPN, false},
    MatchCase{"10.78.0.0/33", LAN, false},               // malformed networks name nothing
    MatchCase{"10.78.0/16", LAN, false},
    MatchCase{"10.78.0.0/", LAN, false},
    MatchCase{"10.78.0.0/1x", LAN, false},
    MatchCase{"10.78.0.256/16", LAN, false},
    MatchCase{"", AdapterConfiguration{"10.0.0.1", "255.0.0.0", ""}, false}));

// A false result must fill problem with a message containing the entry. Names with blanks pass,
// but a slash makes the entry a network ("eth0/1"), and a comma would split it in the list.
TEST(AdapterChoiceRules, CheckEntryRefusesOnlyWhatCanNameNothing) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"eth0", true}, {"Connessione alla rete locale", true}, {"10.78.0.0/16", true}, {"0.0.0.0/0", true},
        {"1.2.3.4/32", true}, {"10.78.0.0/33", false}, {"10.78/16", false}, {"/16", false}, {"eth0/1", false},
        {"10.78.0.0/-1", false}, {"1.2.3.4.5/8", false}, {"", false}, {"a,b", false},
    };
    for (const auto& [entry, good] : cases) {
        std::string problem;
        EXPECT_EQ(modAdapterChoice::CheckEntry(entry, problem), good) << entry;
        if (!good) {
            EXPECT_NE(problem.find(entry), std::string::npos) << "the message names the entry: " << problem;
        }
    }
}

// Blanks and tabs are trimmed at the ends of each item only, so "Connessione 2" keeps its inner
// space.
TEST(AdapterChoiceRules, ListsAreSplitAtCommasWithBlanksAndEmptyItemsDropped) {
    EXPECT_EQ(modAdapterChoice::SplitList(""), std::vector<std::string>{});
    EXPECT_EQ(modAdapterChoice::SplitList(" , ,"), std::vector<std::string>{});
    EXPECT_EQ(modAdapterChoice::SplitList(" eth0 ,10.78.0.0/16,,\tConnessione 2 "),
              (std::vector<std::string>{"eth0", "10.78.0.0/16", "Connessione 2"}));
}

TEST(AdapterChoiceRules, AdaptersKeepsOnlyItsOwnAndSkipThenRemoves) {
    struct Case {
        AdapterChoice choice;
        LeftOutBy lan, vpn, lab;
    };
    const std::vector<Case> cases = {
        {{}, LeftOutBy::None, LeftOutBy::None, LeftOutBy::None},
        {{{"eth0"}, {}}, LeftOutBy::None, LeftOutBy::Adapters, LeftOutBy::Adapters},
        {{{}, {"tun0"}}, LeftOutBy::None, LeftOutBy::Skip, LeftOutBy::None},
        {{{"10.0.0.0/8", "192.168.0.0/16"}, {"192.168.56.0/24"}}, LeftOutBy::None, LeftOutBy::Adapters, LeftOutBy::Skip},
        // Nothing named exists: no adapter is asked, rather than every one.
        {{{"eth9"}, {}}, LeftOutBy::Adapters, LeftOutBy::Adapters, LeftOutBy::Adapters},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(modAdapterChoice::LeftOut(c.choice, LAN), c.lan);
        EXPECT_EQ(modAdapterChoice::LeftOut(c.choice, VPN), c.vpn);
        EXPECT_EQ(modAdapterChoice::LeftOut(c.choice, LAB), c.lab);
    }
}

using testsupport::FixedAdapters;

// The trace state is reset on both sides, so each test starts with tracing off and leaves no open
// trace file for the next.
class AdapterChoiceSettings : public ::testing::Test {
protected:
    AdapterChoiceSettings() { Trace::ResetForTests(); }
    ~AdapterChoiceSettings() override { Trace::ResetForTests(); }

    // The settings trace at level 2 into logs/run.logx with no copies kept; the caller's discovery
    // section follows, with CRLF line endings.
    void WriteSettings(const std::string& discovery) {
        std::filesystem::create_directories(app.Path() / "logs");
        app.WriteFile("lumora.inix", "[TRACE]\r\nLEVEL=2\r\nCOPIES=0\r\nFOLDER=" + (app.Path() / "logs").string() +
                                         "\r\nFILE=run\r\n" + discovery);
    }
    // An absent trace file gives no items rather than a failure in the reader.
    std::vector<testsupport::TraceItem> Items() const {
        const auto file = app.Path() / "logs" / "run.logx";
        return std::filesystem::exists(file) ? testsupport::ReadTraceItems(file) : std::vector<testsupport::TraceItem>{};
    }

    testsupport::TempAppFolder app{"lumora"};
    FixedAdapters adapters{{LAN, VPN, LAB}};
};

TEST_F(AdapterChoiceSettings, TheSettingsFileChoosesTheBroadcastAddresses) {
    WriteSettings("[Discovery]\r\nadapters = eth0, 192.168.0.0/16 \r\nSKIP=192.168.56.0/24\r\n");
    const AdapterChoice choice = modAdapterChoice::ReadAdapterChoice();
    EXPECT_EQ(choice.Adapters, (std::vector<std::string>{"eth0", "192.168.0.0/16"}));
    EXPECT_EQ(choice.Skip, std::vector<std::string>{"192.168.56.0/24"});
    std::vector<std::string> list;
    ASSERT_EQ(modNetworkAdapter::GetBroadcastAddresses(list, choice), 0);
    EXPECT_EQ(list, std::vector<std::string>{"10.78.4.255"});
}

// A missing section and lists holding only blanks and commas both mean no choice: every adapter,
// in enumeration order.
TEST_F(AdapterChoiceSettings, NoSettingsOrEmptyListsAskEveryAdapter) {
    for (const std::string& discovery : {std::string(), std::string("[DISCOVERY]\r\nADAPTERS=\r\nSKIP= , \r\n")}) {
        WriteSettings(discovery);
        const AdapterChoice choice = modAdapterChoice::ReadAdapterChoice();
        EXPECT_TRUE(choice.Empty());
        std::vector<std::string> list;
        ASSERT_EQ(modNetworkAdapter::GetBroadcastAddresses(list, choice), 0);
        EXPECT_EQ(list, (std::vector<std::string>{"10.78.4.255", "172.30.255.255", "192.168.56.255"}));
    }
}

// The items checked below are read from logs/run.logx, the file these settings name.
TEST_F(AdapterChoiceSettings, EntriesThatNameNothingAreTracedNotFatal) {
    WriteSettings("");
    Trace::InitTrace(0, "", "", -1);
    const AdapterChoice choice{{"eth0", "eth9", "10.0.0.0/33"}, {"tun0", "wlan0"}};
    std::vector<std::string> list;
    // Only eth0 selects anything. Each entry that names nothing is traced once at level 2,
    // ADAPTERS before SKIP, in list order. tun0 is not traced, because it matches VPN even though
    // ADAPTERS already left VPN out.
    ASSERT_EQ(modNetworkAdapter::GetBroadcastAddresses(list, choice), 0);
    EXPECT_EQ(list, std::vector<std::string>{"10.78.4.255"});
    const auto items = testsupport::ItemsOf(Items(), "modNetworkAdapter.GetBroadcastAddresses");
    std::vector<std::string> texts;
    for (const auto& item : items) {
        EXPECT_EQ(item.level, 2) << item.text;
        texts.push_back(item.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "ADAPTERS: [eth9] matches no adapter",
                         "ADAPTERS: \"10.0.0.0/33\" is not an IPv4 network such as 10.78.0.0/16",
                         "SKIP: [wlan0] matches no adapter",
                     }));

    // Every adapter left out: no address, the status of an empty list.
    std::vector<std::string> none;
    // When a non-empty ADAPTERS list matches nothing, no adapter is asked, giving the same -1 as
    // an empty adapter list, and the list stays untouched.
    EXPECT_EQ(modNetworkAdapter::GetBroadcastAddresses(none, AdapterChoice{{"eth9"}, {}}), -1);
    EXPECT_TRUE(none.empty());
}

TEST_F(AdapterChoiceSettings, TheListingShowsEveryAdapterAndWhyOneIsLeftOut) {
    std::vector<modNetworkAdapter::AdapterListing> listing;
    // The listing keeps every adapter in enumeration order, even a skipped one, and records why
    // each is left out.
    ASSERT_EQ(modNetworkAdapter::ListAdapters(AdapterChoice{{}, {"tun0"}}, listing), 0);
    ASSERT_EQ(listing.size(), 3u);
    EXPECT_EQ(listing[0].Adapter.Name, "eth0");
    EXPECT_EQ(listing[0].BroadcastAddress, "10.78.4.255");
    EXPECT_EQ(listing[0].LeftOut, LeftOutBy::None);
    // The skipped VPN adapter still gets its broadcast address computed.
    EXPECT_EQ(listing[1].BroadcastAddress, "172.30.255.255");
    EXPECT_EQ(listing[1].LeftOut, LeftOutBy::Skip);
    EXPECT_EQ(listing[2].LeftOut, LeftOutBy::None);
}

}  // namespace
