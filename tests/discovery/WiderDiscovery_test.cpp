// The discovery's two extensions, chosen in the settings file: one wait shared by every request,
// and stations asked by name after the broadcasts. On loopback only: two injected adapters whose
// broadcast addresses stay on lo, named stations on 127.0.0.1, and a fixed table of host names so
// that no lookup leaves the machine.
#include "DiscoveryFixture.h"
#include "discovery/NameLookups.h"

#include <atomic>
#include <chrono>

#include "platform/Winsock.h"

#if defined(__linux__)
#include <sys/resource.h>
#endif

using namespace discoverytest;
using namespace std::chrono_literals;

namespace {

// Tests the discovery's named stations and one-wait mode against ProtectionManager. The mode and
// the named stations come either from the DISCOVERY section of lumora.inix or from
// DiscoverySettings. The fixture installs a table of host names in its constructor and puts the
// previous lookup back in its destructor; tests that install a lookup of their own restore the
// fixture's the same way. LoopbackUdpPeer objects answer requests with the texts and delays they
// are built with. The assertions read back the requests each peer got, the steps passed to
// OnProgress, and the trace items written under each method's name. Removing run.logx between runs
// keeps one run's trace items out of the next.
const platform::AdapterConfiguration NARROW{"127.0.0.1", "255.255.255.255", "lo-narrow"};  // 127.0.0.255
const platform::AdapterConfiguration WIDE{"127.0.0.1", "255.255.0.0", "lo-wide"};          // 127.0.255.255

std::string Describe(const DiscoveryProgress& p) {
    return std::string(p.Stage == DiscoveryProgress::Step::Exchange ? "exchange " : "probe ") +
           std::to_string(p.Index) + "/" + std::to_string(p.Count) + " " + p.Address;
}

// Keeps only each trace item's text, in order, so that whole trace sequences can be compared with
// one EXPECT_EQ.
std::vector<std::string> TextsOf(const std::vector<TraceItem>& items) {
    std::vector<std::string> texts;
    for (const auto& item : items) texts.push_back(item.text);
    return texts;
}

// Port 0 stands for an entry without ":port", which is what ParseNamedHost yields for "srv-a".
modDiscoverySettings::NamedHost Named(const std::string& host, int port = 0) {
    return modDiscoverySettings::NamedHost{host, port};
}

}  // namespace

class WiderDiscoveryTest : public DiscoveryTest {
protected:
    WiderDiscoveryTest() : DiscoveryTest(6) {
        adapterList.adapters = {NARROW, WIDE};
        // "station.test" is 127.0.0.1; every other name is unknown, and no name server is asked.
        previousLookup = platform::SetHostLookup([](std::string_view name, std::vector<std::uint32_t>& addresses) {
            // Unknown names fail with WSAHOST_NOT_FOUND, which the later notes are expected to
            // report as 11001.
            if (name != "station.test") return static_cast<int>(platform::WSAHOST_NOT_FOUND);
            addresses.push_back(platform::inet_addr("127.0.0.1"));
            return 0;
        });
    }
    // Restores the lookup that was in place before, so the table does not outlive the test.
    ~WiderDiscoveryTest() override { platform::SetHostLookup(previousLookup); }

    // Writes a TRACE section that sends level 6 to logs/run, then the given lines as the DISCOVERY
    // section; each given line must end in \r\n itself.
    void WriteDiscoverySection(const std::string& lines) {
        app.WriteFile("lumora.inix", "[TRACE]\r\nLEVEL=6\r\nCOPIES=0\r\nFOLDER=" + (app.Path() / "logs").string() +
                                         "\r\nFILE=run\r\n[DISCOVERY]\r\n" + lines);
    }

    // Lookup that was in place before the constructor installed the table.
    platform::HostLookup previousLookup;
};

// A valid entry parses into Host and Port and prints back as exactly the same text; an invalid one
// fails and its problem quotes the entry. Refused entries include: ports outside 1 to 65535,
// signs, trailing blanks, overflowing digits, a second colon, blanks or commas, and an empty host
// or port.
TEST(NamedHostTest, AnEntryIsAHostWithAnOptionalPort) {
    struct Case {
        std::string entry;
        bool ok;
        std::string host;
        int port;
    } cases[] = {
        {"srv-a", true, "srv-a", 0},
        {"10.203.0.10", true, "10.203.0.10", 0},
        {"srv-a.example:3601", true, "srv-a.example", 3601},
        {"10.203.0.10:1", true, "10.203.0.10", 1},
        {"srv:65535", true, "srv", 65535},
        {"", false, "", 0},
        {":3600", false, "", 0},
        {"srv:", false, "", 0},
        {"srv:0", false, "", 0},
        {"srv:65536", false, "", 0},
        {"srv:+36", false, "", 0},
        {"srv:36 ", false, "", 0},
        {"srv:4294967297", false, "", 0},
        {"a:b:3600", false, "", 0},
        {"two words", false, "", 0},
        {"a,b", false, "", 0},
    };
    for (const auto& c : cases) {
        modDiscoverySettings::NamedHost host;
        std::string problem;
        EXPECT_EQ(modDiscoverySettings::ParseNamedHost(c.entry, host, problem), c.ok) << c.entry;
        if (c.ok) {
            EXPECT_EQ(host.Host, c.host) << c.entry;
            EXPECT_EQ(host.Port, c.port) << c.entry;
            // The round trip requires that an entry without a port, Port 0, prints back without
            // ":0".
            EXPECT_EQ(modDiscoverySettings::NamedHostText(host), c.entry);
        } else {
            // The problem must contain the entry in double quotes, e.g. \"srv:0\" for srv:0.
            EXPECT_NE(problem.find("\"" + c.entry + "\""), std::string::npos) << problem;
        }
    }
}

// Each case writes the DISCOVERY lines and builds a ProtectionManager, which reads the file. It
// then compares OneWait, the hosts printed back, and the level-2 notes ReadDiscoverySettings
// traced.
TEST_F(WiderDiscoveryTest, TheSettingsFileChoosesOneWaitAndNamedStations) {
    // A line of 5,000 characters and more: every station on it, the last one's port whole.
    std::vector<std::string> many;
    std::string manyLine;
    for (int i = 0; manyLine.size() < 5000; ++i) {
        many.push_back("10.203." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) + ":3600");
        manyLine += (manyLine.empty() ? "" : ", ") + many.back();
    }
    // The cases show four rules. Key names match in any case, and blanks around the value are
    // dropped. An empty HOSTS gives no hosts, and a ONE_WAIT other than 0 or 1 falls back to one
    // wait per adapter. A bad HOSTS entry is left out alone with a note, while an empty entry
    // between commas is dropped silently.
    struct Case {
        std::string lines;
        bool oneWait;
        std::vector<std::string> hosts;
        std::vector<std::string> notes;  // level-2 items about values left out
    } cases[] = {
        {"HOSTS=" + manyLine + "\r\n", false, many, {}},
        {"", false, {}, {}},
        {"ONE_WAIT=1\r\n", true, {}, {}},
        {"one_wait = 1 \r\n", true, {}, {}},
        {"ONE_WAIT=0\r\nHOSTS=\r\n", false, {}, {}},
        {"ONE_WAIT=yes\r\n", false, {}, {"ONE_WAIT: [yes] is neither 0 nor 1; one wait per adapter"}},
        {"HOSTS=srv-a, 10.203.0.10:3601,,srv-b:0 , x y\r\nONE_WAIT=1\r\n",
         true,
         {"srv-a", "10.203.0.10:3601"},
         {"HOSTS: \"srv-b:0\": the port must be a whole number from 1 to 65535; left out",
          "HOSTS: \"x y\" is not a host name or address with an optional :port; left out"}},
    };
    for (const auto& c : cases) {
        // Resetting the trace and removing the file afterwards keep each case's notes to itself.
        Trace::ResetForTests();
        WriteDiscoverySection(c.lines);
        // Built after the file is written, since the settings are read when the manager is
        // constructed.
        ProtectionManager pm;
        EXPECT_EQ(pm.DiscoverySettings().OneWait, c.oneWait) << c.lines;
        std::vector<std::string> hosts;
        for (const auto& host : pm.DiscoverySettings().Hosts)
            hosts.push_back(modDiscoverySettings::NamedHostText(host));
        EXPECT_EQ(hosts, c.hosts) << c.lines;
        EXPECT_EQ(TextsOf(ItemsOf("modDiscoverySettings.ReadDiscoverySettings()")), c.notes) << c.lines;
        for (const auto& item : ItemsOf("modDiscoverySettings.ReadDiscoverySettings()")) EXPECT_EQ(item.level, 2);
        std::filesystem::remove(app.Path() / "logs" / "run.logx");
    }
}

// The same discovery runs once per mode. Both modes must list the same replies and send the same
// requests; only the order of trace items and the progress steps differ.
TEST_F(WiderDiscoveryTest, OneWaitSendsEveryRequestFirstThenWaitsOnceAndListsWhatTheDefaultLists) {
    // Both adapters reach the same station; its second answer comes late in the wait. A second
    // station is asked by name on a port of its own.
    struct Run {
        std::vector<std::string> listed, steps, requests, trace, expectedTrace;
    };
    auto run = [&](bool oneWait) {
        Run r;
        // The segment peer answers twice, the second time 300 ms late; the named peer answers once
        // after 200 ms.
        LoopbackUdpPeer segment({{"ZZZ|SERVER|a|KORVAN|zulu||", 0ms, 1}, {"ZZZ|SERVER|b|KORVAN|Alpha||", 300ms, 1}});
        LoopbackUdpPeer named({{"ZZZ|SERVER|c|KORVAN|mike||", 200ms, 1}});
        ProtectionManager pm;
        pm.BroadcastEx(true);
        pm.DiscoverySettings({oneWait, {Named("station.test", named.Port())}});
        pm.OnProgress = [&r](const DiscoveryProgress& p) { r.steps.push_back(Describe(p)); };
        const auto entries = pm.MulticastBroadcast("ZZZ", segment.Port(), 1);
        // Both broadcasts reach the segment peer on loopback, so it must see two requests and the
        // named peer one.
        EXPECT_TRUE(segment.WaitForRequests(2, 1s));
        EXPECT_TRUE(named.WaitForRequests(1, 1s));
        r.requests = segment.Requests();
        for (const auto& request : named.Requests()) r.requests.push_back(request);
        r.trace = TextsOf(ItemsOf("ProtectionManager.Broadcast()"));
        // Each reply is listed with the address it came from and the address that was asked.
        for (const auto& reply : pm.SortedReplies())
            r.listed.push_back(reply.Text + " from " + reply.Origin.From + " asking " + reply.Origin.Broadcast);
        EXPECT_EQ(entries.size(), r.listed.size());
        // One item per request sent; a count after each wait: three waits, or one after all.
        const std::string port = std::to_string(segment.Port());
        const std::string namedPort = std::to_string(named.Port());
        const std::vector<std::string> sent = {"RemoteHost = [127.0.0.255], RemotePort = [" + port + "]",
                                               "RemoteHost = [127.0.255.255], RemotePort = [" + port + "]",
                                               "RemoteHost = [127.0.0.1], RemotePort = [" + namedPort + "]"};
        // With one wait, every request is traced before the single count. Otherwise a count
        // follows each request's wait. Both end at Address Count=3.
        if (oneWait) r.expectedTrace = {sent[0], sent[1], sent[2], "Address Count=3"};
        else r.expectedTrace = {sent[0], "Address Count=2", sent[1], "Address Count=2", sent[2], "Address Count=3"};
        std::filesystem::remove(app.Path() / "logs" / "run.logx");
        return r;
    };
    const Run byDefault = run(false);
    const Run oneWait = run(true);

    const std::vector<std::string> expected = {
        "ZZZ|SERVER|a|KORVAN|zulu|| from 127.0.0.1 asking 127.0.0.255",
        "ZZZ|SERVER|b|KORVAN|Alpha|| from 127.0.0.1 asking 127.0.0.255",
        "ZZZ|SERVER|c|KORVAN|mike|| from 127.0.0.1 asking 127.0.0.1",
    };
    EXPECT_EQ(byDefault.listed, expected);
    EXPECT_EQ(oneWait.listed, expected);
    const std::vector<std::string> request(3, "ZZZ|CLIENT|EXTFIND");
    EXPECT_EQ(byDefault.requests, request);
    EXPECT_EQ(oneWait.requests, request);
    // By default there is one exchange step per address, indexed 0 to 2 of 3, with the named
    // station given by name, then the probe at 3/3. One wait reports a single exchange naming
    // every address, then the probe at 1/1.
    EXPECT_EQ(byDefault.steps, (std::vector<std::string>{"exchange 0/3 127.0.0.255", "exchange 1/3 127.0.255.255",
                                                         "exchange 2/3 station.test", "probe 3/3 127.0.0.1"}));
    EXPECT_EQ(oneWait.steps, (std::vector<std::string>{"exchange 0/1 127.0.0.255, 127.0.255.255, station.test",
                                                       "probe 1/1 127.0.0.1"}));
    EXPECT_EQ(byDefault.trace, byDefault.expectedTrace);
    EXPECT_EQ(oneWait.trace, oneWait.expectedTrace);
}

// An adapter choice that matches neither fixture adapter sends no broadcast. Only the named
// stations are asked, in both modes.
TEST_F(WiderDiscoveryTest, OnlyNamedStationsAreAskedWhenNoAdapterIsChosenAndAnUnknownNameIsSkipped) {
    for (const bool oneWait : {false, true}) {
        LoopbackUdpPeer segment({{"ZZZ|SERVER|s|KORVAN|segment||", 0ms, 1}});
        LoopbackUdpPeer named({{"ZZZ|SERVER|n|KORVAN|named||", 0ms, 1}});
        ProtectionManager pm;
        // eth-nowhere names no adapter of the fixture.
        pm.AdapterChoice({{"eth-nowhere"}, {}});
        // The unknown name first: skipping it must not keep the next one from being asked.
        pm.DiscoverySettings(
            {oneWait, {Named("nowhere.test"), Named("station.test", named.Port()), Named("127.0.0.1", named.Port())}});
        const auto entries = pm.MulticastBroadcast("ZZZ", segment.Port(), 1);
        EXPECT_EQ(entries, std::vector<std::string>{"ZZZ|SERVER|n|KORVAN|named||"}) << oneWait;
        EXPECT_TRUE(named.WaitForRequests(2, 1s));
        EXPECT_EQ(named.Requests().size(), 2u) << "by name and by address";
        EXPECT_TRUE(segment.Requests().empty()) << "no broadcast without a chosen adapter";
        const auto notes = ItemsOf("ProtectionManager.NamedHostAddress()");
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].level, 2);
        // The note must begin with the name and the lookup's error number; the text after the dash
        // is not fixed here.
        EXPECT_EQ(notes[0].text.rfind("HOSTS: [nowhere.test] does not resolve (11001 - ", 0), 0u) << notes[0].text;
        EXPECT_TRUE(ItemsOf("ProtectionManager.Connect()").empty()) << "someone answered: no local probe";
        std::filesystem::remove(app.Path() / "logs" / "run.logx");
    }
}

// With no named hosts and a peer that never answers, the single wait ends with nothing. The local
// station is then probed after it.
TEST_F(WiderDiscoveryTest, OneWaitWithNothingAnsweringProbesTheLocalStationAfterTheWait) {
    LoopbackUdpPeer silent({});
    ProtectionManager pm;
    pm.DiscoverySettings({true, {}});
    std::vector<std::string> steps;
    pm.OnProgress = [&steps](const DiscoveryProgress& p) { steps.push_back(Describe(p)); };
    EXPECT_TRUE(pm.MulticastBroadcast("ZZZ", silent.Port(), 0).empty());
    EXPECT_EQ(steps, (std::vector<std::string>{"exchange 0/1 127.0.0.255, 127.0.255.255", "probe 1/1 127.0.0.1"}));
    // The count traced after the one wait is the last Broadcast item.
    EXPECT_EQ(TextsOf(ItemsOf("ProtectionManager.Broadcast()")).back(), "Address Count=0");
    // The brand has no TCP port, so the probe is refused at once, but it was made.
    EXPECT_FALSE(ItemsOf("ProtectionManager.Connect()").empty());
}

// A port of 70000 makes the first request fail. The trace then holds only that request and one
// level-1 item built from the thrown ErrorValue, so the second adapter's request is never traced.
TEST_F(WiderDiscoveryTest, AFailedRequestEndsTheOneWaitAndReachesTheCallerUnchanged) {
    ProtectionManager pm;
    pm.DiscoverySettings({true, {}});
    try {
        pm.MulticastBroadcast("ZZZ", 70000, 1);
        FAIL() << "a port above 65535 must fail";
    } catch (const ErrorValue& e) {
        const auto items = ItemsOf("ProtectionManager.Broadcast()");
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].text, "RemoteHost = [127.0.0.255], RemotePort = [70000]");
        EXPECT_EQ(items[1].level, 1);
        EXPECT_EQ(items[1].text, "Errore = " + std::to_string(e.Number) + " - " + e.Description);
    }
    EXPECT_TRUE(ItemsOf("ProtectionManager.Connect()").empty()) << "the error ends the operation before the probe";
}

// The slow lookup blocks until the segment peer has heard both broadcasts. So the test passes in
// time only if names are looked up after the broadcasts have gone out, in both modes.
TEST_F(WiderDiscoveryTest, ASlowNameLookUpHoldsBackNoBroadcast) {
    for (const bool oneWait : {false, true}) {
        SCOPED_TRACE(oneWait ? "one wait" : "one wait per request");
        LoopbackUdpPeer segment({{"ZZZ|SERVER|s|KORVAN|segment||", 0ms, 1}});
        LoopbackUdpPeer named({{"ZZZ|SERVER|n|KORVAN|named||", 0ms, 1}});
        // The look-up of "slow.test" ends when both broadcasts have been heard, or after 5 s: made
        // before them, it would hold them back that long and answer too late.
        std::atomic<bool> broadcastsFirst{false};
        // Replaces the fixture's table for this run only; the returned table is put back right
        // after the discovery.
        const platform::HostLookup fixtures = platform::SetHostLookup(
            [&segment, &broadcastsFirst](std::string_view name, std::vector<std::uint32_t>& addresses) {
                if (name != "slow.test") return static_cast<int>(platform::WSAHOST_NOT_FOUND);
                // Blocks up to 5 s; the flag records whether both broadcasts arrived first.
                broadcastsFirst = segment.WaitForRequests(2, 5s);
                addresses.push_back(platform::inet_addr("127.0.0.1"));
                return 0;
            });
        ProtectionManager pm;
        pm.DiscoverySettings({oneWait, {Named("slow.test", named.Port())}});
        const auto entries = pm.MulticastBroadcast("ZZZ", segment.Port(), 1);
        platform::SetHostLookup(fixtures);
        EXPECT_TRUE(broadcastsFirst);
        // Expected in text order, named before segment, although the segment answered first.
        EXPECT_EQ(entries, (std::vector<std::string>{"ZZZ|SERVER|n|KORVAN|named||", "ZZZ|SERVER|s|KORVAN|segment||"}));
        // A slow lookup that succeeds leaves no station note.
        EXPECT_TRUE(pm.StationNotes().empty());
    }
}

TEST_F(WiderDiscoveryTest, AStationThatCannotBeAskedIsNamedInANote) {
    // A name nobody knows, and an address the system reads otherwise than written (a part with a
    // leading 0 is octal, as Windows' own parser has it): both said, the others asked all the same.
    for (const bool oneWait : {false, true}) {
        SCOPED_TRACE(oneWait ? "one wait" : "one wait per request");
        LoopbackUdpPeer named({{"ZZZ|SERVER|n|KORVAN|named||", 0ms, 1}});
        ProtectionManager pm;
        pm.AdapterChoice({{"eth-nowhere"}, {}});
        pm.DiscoverySettings({oneWait, {Named("nowhere.test"), Named("127.0.0.010", named.Port()),
                                        Named("127.0.0.1", named.Port())}});
        EXPECT_EQ(pm.MulticastBroadcast("ZZZ", 9, 1), std::vector<std::string>{"ZZZ|SERVER|n|KORVAN|named||"});
        EXPECT_EQ(pm.StationNotes(),
                  (std::vector<std::string>{
                      "station \"nowhere.test\" was not asked: the name does not resolve (11001 - Host not found.)",
                      "station \"127.0.0.010\" is read as 127.0.0.8 (a part that starts with 0 is octal) and asked there"}));
        // The octal note is also traced at level 2 under NamedHostAddress.
        EXPECT_TRUE(HasItem(2, "ProtectionManager.NamedHostAddress()", pm.StationNotes()[1]));
        std::filesystem::remove(app.Path() / "logs" / "run.logx");
    }
}

TEST(AddressReadingTest, AnAddressWrittenOtherwiseThanItIsReadIsSaid) {
    struct Case {
        std::string text, note;
    } cases[] = {
        {"10.203.0.10", ""},
        {"10.203.0.010", "is read as 10.203.0.8 (a part that starts with 0 is octal)"},
        {"010.1.2.3", "is read as 8.1.2.3 (a part that starts with 0 is octal)"},
        {"10.0.0.0", ""},
        {"0x0a.0.0.1", "is read as 10.0.0.1 (a part that starts with 0x is hexadecimal)"},
        {"10.1", "is read as 10.0.0.1 (an address of fewer than four parts is filled in with zeros)"},
        {"255.255.255.255", ""},
        {"srv-a", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NameLookups::ReadingNote(c.text), c.note) << c.text;
}

#if defined(__linux__)
// The descriptor limit of the process lowered for a while, so that only a few more can be opened.
class DescriptorLimit {
public:
    // Saves the current RLIMIT_NOFILE and lowers only the soft limit, keeping the hard one; the
    // destructor sets the saved pair again.
    explicit DescriptorLimit(rlim_t soft) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    // Copying is refused, so the saved limit is restored by one object only.
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    rlimit saved_{};
};

// There are more named stations than free descriptors under a lowered limit. Each one left without
// a socket gives one note with error 10024, and the others are still asked and answer.
TEST_F(WiderDiscoveryTest, RequestsPastTheDescriptorLimitAreNamedAndTheOthersStillGoOut) {
    LoopbackUdpPeer named({{"ZZZ|SERVER|n|KORVAN|named||", 0ms, 1}});
    ProtectionManager pm;
    pm.AdapterChoice({{"eth-nowhere"}, {}});
    // Room for a few descriptors more than the process holds now, and more stations than that.
    // New descriptors take the lowest free numbers: the room is what lies under the limit unused.
    int highest = 0, held = 0;
    // Counts the open descriptors and the highest number among them; the directory listing holds
    // one of them while it runs.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        highest = std::max(highest, std::stoi(fd.path().filename().string()));
        ++held;
    }
    // For example, with descriptors 0 to 9 open and the listing among them, highest is 9 and held
    // is 10. That gives limit 14 and room 14 - 9 = 5.
    const int limit = highest + 1 + 4;
    const int room = limit - (held - 1);  // the listing's own descriptor is closed again
    std::vector<modDiscoverySettings::NamedHost> hosts;
    // room + 3 stations, more than the descriptors left under the limit.
    for (int i = 0; i < room + 3; ++i) hosts.push_back(Named("127.0.0.1", named.Port()));
    pm.DiscoverySettings({true, hosts});
    std::vector<std::string> entries;
    {
        // The limit is lowered only for the discovery. It is restored when lowered goes out of
        // scope, before the notes and trace are read.
        const DescriptorLimit lowered(static_cast<rlim_t>(limit));
        entries = pm.MulticastBroadcast("ZZZ", 9, 1);
    }
    const auto& notes = pm.StationNotes();
    ASSERT_FALSE(notes.empty());
    const std::string note = "station 127.0.0.1:" + std::to_string(named.Port()) +
                             " was not asked: its request could not be sent (10024 - Too many open files.)";
    for (const auto& text : notes) EXPECT_EQ(text, note);
    // At least one station must have got a socket, and every one that did must reach the peer.
    ASSERT_LT(notes.size(), hosts.size()) << "some got a socket";
    EXPECT_TRUE(named.WaitForRequests(hosts.size() - notes.size(), 1s));
    EXPECT_EQ(entries, std::vector<std::string>{"ZZZ|SERVER|n|KORVAN|named||"});
    // Traced at level 1 once the sockets were closed: the trace file needs a descriptor too.
    const auto items = ItemsOf("ProtectionManager.Broadcast()");
    // Exactly one level-1 Broadcast item per note.
    EXPECT_EQ(std::count_if(items.begin(), items.end(),
                            [&note](const TraceItem& i) { return i.level == 1 && i.text == note; }),
              static_cast<std::ptrdiff_t>(notes.size()));
}
#endif
