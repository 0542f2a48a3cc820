// lumora-scan run in-process: its options, its output to a file or a terminal, its exit status.
// Only the direct and the loopback-adapter forms are run; nothing is broadcast for real.
#include "DiscoveryFixture.h"

#include <chrono>
#include <sstream>

#include "tools/scan/modScan.h"
#include "platform/CodePage.h"
#include "platform/Winsock.h"

using namespace discoverytest;
using namespace std::chrono_literals;

// Exercises lumora-scan's option parsing and its whole run inside the test process, with string
// streams standing in for standard output and error. ParseScanOptions fills a ScanOptions from the
// argument list. RunScan parses the arguments, searches, writes entries to out and messages to
// err, and returns EXIT_FOUND, EXIT_NOTHING or EXIT_ERROR. In the ScanRunTest cases, each
// LoopbackUdpPeer plays a station: it answers with scripted replies on a loopback port and records
// the requests it receives. Adapters, settings files and the clock come from the fixture.
// EntryJson and WaitWarning are checked as plain functions; a terminal flag and a ProgressStyle
// decide what RunScan draws on err.
TEST(ScanOptionsTest, DefaultsAreThoseOfTheProgramsStartup) {
    modScan::ScanOptions o;
    std::string error;
    ASSERT_TRUE(modScan::ParseScanOptions({}, o, error)) << error;
    EXPECT_EQ(o.brand, "");
    // A port of -1 means none was given; with --host, RunScan then asks the brand's own port.
    EXPECT_EQ(o.port, -1);
    EXPECT_EQ(o.wait, 2);
    EXPECT_EQ(o.product, "QUINTA");
    EXPECT_TRUE(o.extended);
    EXPECT_EQ(o.mode, modScan::ScanMode::Multicast);
}

// The same o is parsed into four times, so the later checks also show that nothing carries over
// from an earlier parse.
TEST(ScanOptionsTest, EveryOptionInBothSpellings) {
    modScan::ScanOptions o;
    std::string error;
    // Each option appears once as "--name value" and once as "--name=value", and the two forms
    // must give the same field.
    ASSERT_TRUE(modScan::ParseScanOptions(
        {"--brand", "mps", "--port=4000", "--wait", "0", "--product=uno", "--no-ext", "--host", "127.0.0.1"}, o, error))
        << error;
    EXPECT_EQ(o.brand, "mps");
    EXPECT_EQ(o.port, 4000);
    EXPECT_EQ(o.wait, 0);
    EXPECT_EQ(o.product, "uno");
    EXPECT_FALSE(o.extended);
    // Giving --host is enough to switch the mode to Direct; there is no separate direct flag.
    EXPECT_EQ(o.mode, modScan::ScanMode::Direct);
    EXPECT_EQ(o.host, "127.0.0.1");
    ASSERT_TRUE(modScan::ParseScanOptions({"--limited", "--port", "65535"}, o, error));
    EXPECT_EQ(o.mode, modScan::ScanMode::Limited);
    EXPECT_EQ(o.port, 65535);
    // A value for --interface is split at commas with blanks trimmed, and repeated options append,
    // so three entries come out of two options.
    ASSERT_TRUE(modScan::ParseScanOptions({"--interface", "eth0", "--interface=10.78.0.0/16, tun1", "--skip-interface",
                                           "Connessione 2", "--json", "--list-interfaces", "--port", "1", "--wait", "0"},
                                          o, error))
        << error;
    EXPECT_EQ(o.interfaces, (std::vector<std::string>{"eth0", "10.78.0.0/16", "tun1"}));
    // A name holding a space but no comma stays one entry.
    EXPECT_EQ(o.skipInterfaces, std::vector<std::string>{"Connessione 2"});
    EXPECT_TRUE(o.json);
    EXPECT_TRUE(o.listInterfaces);
    EXPECT_EQ(o.port, 1);
    EXPECT_FALSE(o.oneWait);
    // After the earlier parse, oneWait is false and alsoHosts is empty, because this parse starts
    // from fresh fields.
    EXPECT_TRUE(o.alsoHosts.empty());
    ASSERT_TRUE(modScan::ParseScanOptions(
        {"--one-wait", "--also-host", "srv-a", "--also-host=10.30.0.5:3601, srv-b.example:1"}, o, error))
        << error;
    EXPECT_TRUE(o.oneWait);
    // Each entry is kept as written: a bare name, an address with a port, or a name with a port.
    // The port is not split off here.
    EXPECT_EQ(o.alsoHosts, (std::vector<std::string>{"srv-a", "10.30.0.5:3601", "srv-b.example:1"}));
    // The --limited from the second parse is gone; with no --host or --limited, the mode is back
    // to Multicast.
    EXPECT_EQ(o.mode, modScan::ScanMode::Multicast);
}

TEST(ScanOptionsTest, BadOptionsAreRefusedWithAMessageNamingTheValue) {
    struct Case {
        std::vector<std::string> args;
        // Text that must appear somewhere in err, such as the quoted bad value or the pair of
        // options in conflict.
        std::string named;  // what the message must name
    };
    // The cases cover a missing value, a non-number, a trailing letter, overflow, and ports of 0
    // or 65536. They also cover a fractional or negative wait, an empty host or brand, and a /33
    // prefix. Further cases give a slash in a skip name, a list that is empty after trimming, an
    // unknown option and a stray word. Others give a value to a plain flag, malformed also-host
    // ports, and the pairs of options that cannot go together.
    const std::vector<Case> bad = {
        {{"--port"}, "--port"},
        {{"--port", "abc"}, "\"abc\""},
        {{"--port", "12x"}, "\"12x\""},
        {{"--port", "99999999999"}, "\"99999999999\""},
        {{"--port", "0"}, "\"0\""},
        {{"--port", "-1"}, "\"-1\""},
        {{"--port=65536"}, "\"65536\""},
        {{"--port", "70000"}, "1 to 65535"},
        {{"--wait", ""}, "--wait"},
        {{"--wait=1.5"}, "\"1.5\""},
        {{"--wait", "-1"}, "\"-1\""},
        {{"--wait", "two"}, "\"two\""},
        {{"--host", ""}, "--host"},
        {{"--brand", ""}, "--brand"},
        {{"--limited", "--host", "127.0.0.1"}, "--limited and --host"},
        {{"--interface", "10.0.0.0/33"}, "\"10.0.0.0/33\""},
        {{"--skip-interface", "eth0/1"}, "\"eth0/1\""},
        {{"--interface", " , "}, "--interface"},
        {{"--host", "127.0.0.1", "--interface", "eth0"}, "--host"},
        {{"--limited", "--skip-interface", "eth0"}, "--limited"},
        {{"--limited", "--list-interfaces"}, "--list-interfaces"},
        {{"--frobnicate"}, "\"--frobnicate\""},
        {{"extra"}, "\"extra\""},
        {{"--no-ext=yes"}, "--no-ext"},
        {{"--json=1"}, "--json"},
        {{"--brand"}, "--brand"},
        {{"--one-wait=yes"}, "\"yes\""},
        {{"--also-host"}, "--also-host"},
        {{"--also-host", " , "}, "--also-host"},
        {{"--also-host", "srv:0"}, "\"srv:0\""},
        {{"--also-host=srv:65536"}, "\"srv:65536\""},
        {{"--also-host", "srv:"}, "\"srv:\""},
        {{"--also-host", ":3600"}, "\":3600\""},
        {{"--also-host", "a:b:3600"}, "\"a:b:3600\""},
        {{"--also-host", "srv:36x"}, "\"srv:36x\""},
        {{"--host", "127.0.0.1", "--one-wait"}, "--one-wait"},
        {{"--limited", "--also-host", "srv"}, "--also-host"},
    };
    for (const auto& c : bad) {
        std::ostringstream out, err;
        // A refused option ends the run before any search: EXIT_ERROR, nothing on out, and err
        // must hold the usage line.
        EXPECT_EQ(modScan::RunScan(c.args, out, err, false), modScan::EXIT_ERROR) << c.args[0];
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(err.str().find(modScan::UsageLine()), std::string::npos) << err.str();
        EXPECT_NE(err.str().find(c.named), std::string::npos) << c.named << " not named in: " << err.str();
    }
}

// ParseScanOptions accepts the code and RunScan refuses it. The message must name the rejected
// value in quotes and each known code listed here.
TEST(ScanOptionsTest, AnUnknownBrandIsAnErrorThatListsTheKnownOnes) {
    std::ostringstream out, err;
    EXPECT_EQ(modScan::RunScan({"--brand", "XYZ", "--host", "127.0.0.1", "--wait", "0"}, out, err, false),
              modScan::EXIT_ERROR);
    EXPECT_EQ(out.str(), "");
    for (const char* named : {"\"XYZ\"", "KPS", "MPS", "TPS", "KFPS", "OPS", "NPS"})
        EXPECT_NE(err.str().find(named), std::string::npos) << named << " not in: " << err.str();
    // Known codes in any letter case are taken.
    modScan::ScanOptions o;
    std::string error;
    // The lowercase "kfps" is accepted, so brand codes are compared without regard to letter case.
    EXPECT_TRUE(modScan::ParseScanOptions({"--brand", "kfps"}, o, error)) << error;
}

TEST(ScanOptionsTest, HelpGivesEveryOptionItsOwnLineAndTheExitStatuses) {
    std::ostringstream out, err;
    EXPECT_EQ(modScan::RunScan({"--help"}, out, err, false), 0);
    const std::string help = out.str();
    for (const char* option : {"--brand", "--port", "--wait", "--product", "--no-ext", "--limited", "--host",
                               "--interface", "--skip-interface", "--one-wait", "--also-host",
                               "--list-interfaces", "--check-settings", "--json", "--help", "--version"}) {
        // An option has its own line only where it comes right after a newline and two spaces and
        // is followed by a space, as in "\n  --port ".
        EXPECT_NE(help.find(std::string("\n  ") + option + " "), std::string::npos) << option << " has no line";
        EXPECT_NE(modScan::UsageLine().find(option), std::string::npos) << option;
    }
    // The defaults shown in parentheses and the three exit statuses with their meanings must all
    // appear in the help.
    for (const char* text : {"(KPS)", "(2)", "(QUINTA)", "0 something found", "1 nothing found", "2 error"})
        EXPECT_NE(help.find(text), std::string::npos) << text;
}

TEST(ScanOptionsTest, HelpAndVersionTouchNoNetwork) {
    std::ostringstream out, err;
    EXPECT_EQ(modScan::RunScan({"--help"}, out, err, false), 0);
    // rfind(text, 0) == 0 tests for a prefix, so the help must begin with the usage line.
    EXPECT_EQ(out.str().rfind(modScan::UsageLine(), 0), 0u);
    std::ostringstream vout, verr;
    EXPECT_EQ(modScan::RunScan({"--version"}, vout, verr, false), 0);
    EXPECT_EQ(vout.str().rfind("lumora-scan ", 0), 0u);
    // Neither run may write anything to err.
    EXPECT_EQ(err.str() + verr.str(), "");
}

// A wait the firewall cuts short is said, on one line, only where a firewall limits the answers
// to a broadcast and only for the searches that broadcast.
TEST(ScanOptionsTest, AWaitLongerThanTheFirewallLetsBroadcastAnswersInIsWarnedOf) {
    struct Case {
        std::vector<std::string> args;
        // How many seconds the firewall lets answers to a broadcast in; 0 stands for no such
        // firewall.
        int answerSeconds;
        bool warned;
    } cases[] = {
        {{"--wait", "4"}, 3, true},
        {{"--wait", "4", "--limited"}, 3, true},
        {{"--wait", "4", "--one-wait", "--also-host", "srv"}, 3, true},
        {{"--wait", "3"}, 3, false},
        {{}, 3, false},
        {{"--wait", "4", "--host", "10.0.0.1"}, 3, false},  // a request of its own, answered directly
        {{"--wait", "4", "--list-interfaces"}, 3, false},   // sends nothing
        {{"--wait", "60"}, 0, false},                       // no such firewall
    };
    for (const auto& c : cases) {
        modScan::ScanOptions options;
        std::string error;
        ASSERT_TRUE(modScan::ParseScanOptions(c.args, options, error)) << error;
        const std::string warning = modScan::WaitWarning(options, c.answerSeconds);
        EXPECT_EQ(!warning.empty(), c.warned) << ::testing::PrintToString(c.args);
        // Even when empty, the warning must hold no newline, so it always fits on one line of err.
        EXPECT_EQ(warning.find('\n'), std::string::npos);
        if (c.warned) {
            // The warning names the firewall's limit, not the requested wait.
            EXPECT_NE(warning.find("3 seconds"), std::string::npos) << warning;
        }
    }
}

// Fixture for the runs below. They set adapterList and app, and what those hold changes what the
// scan asks and reads.
class ScanRunTest : public DiscoveryTest {
protected:
    ScanRunTest() : DiscoveryTest(3) {}
};

// A script reads one line per entry, whatever bytes a station sent: control bytes are escaped as
// \xNN and a backslash doubled; the code page's other bytes go out as they came.
TEST_F(ScanRunTest, PrintsSortedEntriesOnePerLineToAFileWithControlBytesEscaped) {
    // zulu's entry is scripted first, so the sorted output must put alpha's line before it.
    LoopbackUdpPeer station({{"KPS|SERVER|b|KORVAN|zulu\r||", 0ms, 1}, {"KPS|SERVER|a|KORVAN|alpha||", 10ms, 1}});
    const std::vector<std::string> args = {"--host", "127.0.0.1", "--port", std::to_string(station.Port()), "--wait", "1"};
    std::ostringstream out, err;
    EXPECT_EQ(modScan::RunScan(args, out, err, false), modScan::EXIT_FOUND);
    // The carriage return comes out as the four characters \x0D, so each entry stays on exactly
    // one line.
    EXPECT_EQ(out.str(), "KPS|SERVER|a|KORVAN|alpha||\nKPS|SERVER|b|KORVAN|zulu\\x0D||\n");
    EXPECT_EQ(err.str(), "");
    ASSERT_TRUE(station.WaitForRequests(1, 1s));
    // With no --brand and extended searches on by default, the request is KPS|CLIENT|EXTFIND.
    EXPECT_EQ(station.Requests()[0], "KPS|CLIENT|EXTFIND");

    std::ostringstream tout, terr;
    // With the terminal flag set, the bytes on out are exactly the same as when writing to a file.
    EXPECT_EQ(modScan::RunScan(args, tout, terr, true), modScan::EXIT_FOUND);
    EXPECT_EQ(tout.str(), "KPS|SERVER|a|KORVAN|alpha||\nKPS|SERVER|b|KORVAN|zulu\\x0D||\n");
}

TEST_F(ScanRunTest, AnAnswerHoldingALineFeedOrOtherControlsStaysOnItsOneLine) {
    const std::vector<std::pair<std::string, std::string>> answers = {
        {"KPS|SERVER|a|KORVAN|one\nKPS|SERVER|fake|KORVAN|made up||", "KPS|SERVER|a|KORVAN|one\\x0AKPS|SERVER|fake|KORVAN|made up||"},
        {"KPS|SERVER|b|KORVAN|\x1B[2Jesc\x7F\r\x01||", "KPS|SERVER|b|KORVAN|\\x1B[2Jesc\\x7F\\x0D\\x01||"},
        {"KPS|SERVER|c|KORVAN|back\\x0Aslash\tand tab||", "KPS|SERVER|c|KORVAN|back\\\\x0Aslash\\x09and tab||"},
        {"KPS|SERVER|d|KORVAN|citt\xE0 \x81\x9D||", "KPS|SERVER|d|KORVAN|citt\xE0 \x81\x9D||"},
    };
    std::vector<LoopbackUdpPeer::Answer> script;
    std::string expected;
    // The answers are named a to d, which is already the sorted order, so the expected text can
    // follow the script order.
    for (const auto& [sent, line] : answers) {
        script.push_back({sent, 0ms, 1});
        expected += line + "\n";
    }
    LoopbackUdpPeer station(script);
    std::ostringstream out, err;
    EXPECT_EQ(modScan::RunScan({"--host", "127.0.0.1", "--port", std::to_string(station.Port()), "--wait", "1"}, out,
                               err, false),
              modScan::EXIT_FOUND);
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(err.str(), "");
}

TEST_F(ScanRunTest, OptionsReachTheRequestAndTheLoopbackAdapter) {
    // With no --host, the default Multicast search asks the single loopback adapter.
    adapterList.adapters = {LoopbackAdapter()};
    LoopbackUdpPeer station({{"MPS|SERVER|x|MARLOW|m||", 0ms, 1}});
    std::ostringstream out, err;
    EXPECT_EQ(modScan::RunScan({"--brand", "mps", "--no-ext", "--port", std::to_string(station.Port()), "--wait", "1"},
                               out, err, false),
              modScan::EXIT_FOUND);
    EXPECT_EQ(out.str(), "MPS|SERVER|x|MARLOW|m||\n");
    ASSERT_TRUE(station.WaitForRequests(1, 1s));
    // The brand reaches the request in the letter case given, and --no-ext turns EXTFIND into
    // FIND.
    EXPECT_EQ(station.Requests()[0], "mps|CLIENT|FIND");
}

TEST_F(ScanRunTest, NothingFoundIsExitStatusOneWithNothingPrinted) {
    // A peer with an empty script never answers, so a wait of 0 finds nothing.
    LoopbackUdpPeer silent({});
    std::ostringstream out, err;
    EXPECT_EQ(modScan::RunScan({"--brand", "TPS", "--host", "127.0.0.1", "--port", std::to_string(silent.Port()), "--wait",
                                "0"},
                               out, err, false),
              modScan::EXIT_NOTHING);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "");

    // --host without --port asks the brand's own port instead of failing on -1.
    std::ostringstream dout, derr;
    // The NPS run must also end with EXIT_NOTHING and nothing on err.
    EXPECT_EQ(modScan::RunScan({"--brand", "NPS", "--host", "127.0.0.1", "--wait", "0"}, dout, derr, false),
              modScan::EXIT_NOTHING);
    EXPECT_EQ(derr.str(), "");

}

TEST_F(ScanRunTest, AHostOrNamedStationThatCannotBeAskedAsWrittenIsSaidInPlainWords) {
    // Every name is unknown, and no name server is asked.
    const platform::HostLookup previous = platform::SetHostLookup(
        [](std::string_view, std::vector<std::uint32_t>&) { return static_cast<int>(platform::WSAHOST_NOT_FOUND); });
    // With no adapters, the also-host cases go on to ask only the named stations.
    adapterList.adapters = {};
    LoopbackUdpPeer silent({});
    const std::string port = std::to_string(silent.Port());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;
    } cases[] = {
        {{"--host", "nowhere.test"}, modScan::EXIT_ERROR,
         "lumora-scan: --host nowhere.test: no such host: the name does not resolve to an IPv4 address (11001 - Host "
         "not found.)\n"},
        {{"--host", "127.0.0.010", "--port", port}, modScan::EXIT_NOTHING,
         "lumora-scan: --host 127.0.0.010 is read as 127.0.0.8 (a part that starts with 0 is octal) and asked there\n"},
        {{"--also-host", "nowhere.test"}, modScan::EXIT_NOTHING,
         "lumora-scan: no network adapter with an IPv4 address: only the named stations are asked\n"
         "lumora-scan: station \"nowhere.test\" was not asked: the name does not resolve (11001 - Host not found.)\n"},
        {{"--also-host", "127.0.0.010:" + port, "--one-wait"}, modScan::EXIT_NOTHING,
         "lumora-scan: no network adapter with an IPv4 address: only the named stations are asked\n"
         "lumora-scan: station \"127.0.0.010\" is read as 127.0.0.8 (a part that starts with 0 is octal) and asked "
         "there\n"},
    };
    for (const auto& c : cases) {
        // Each case gets a brand and a zero wait put in front, and c.args[1] identifies the case
        // in a failure message.
        std::vector<std::string> args = {"--brand", "TPS", "--wait", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::ostringstream out, err;
        EXPECT_EQ(modScan::RunScan(args, out, err, false), c.status) << c.args[1];
        EXPECT_EQ(out.str(), "");
        // err must hold exactly the expected lines, in that order and nothing more.
        EXPECT_EQ(err.str(), c.said);
    }
    // Puts the earlier lookup back for later tests. The loop uses only EXPECT, so this line is
    // always reached.
    platform::SetHostLookup(previous);
}

// Tracing asked for with time-stamped names, when the name of this second and its "-0" are both
// taken and the clock does not move on: the search gives up, and the scan says why there is no
// trace; the search for stations goes on as usual.
TEST_F(ScanRunTest, ATraceThatFindsNoFreeNameIsSaidOnStandardError) {
    // Freezing the clock fixes the time-stamped trace name, so the two files written below are
    // exactly the names the trace would try.
    app.clock = platform::DateTime{2024, 3, 7, 9, 5, 3, 0};
    // The settings turn tracing on and point its folder inside the app folder with the base name
    // "run".
    app.WriteFile("lumora.inix", "[TRACE]\r\nLEVEL=3\r\nCOPIES=-1\r\nFOLDER=" + (app.Path() / "logs").string() +
                                     "\r\nFILE=run\r\n");
    app.WriteFile("logs/run-20240307T090503.logx", "taken");
    // The plain stamp and its "-0" form are both taken, so the search for a free name gives up.
    app.WriteFile("logs/run-20240307T090503-0.logx", "taken");
    LoopbackUdpPeer silent({});
    std::ostringstream out, err;
    EXPECT_EQ(modScan::RunScan({"--host", "127.0.0.1", "--port", std::to_string(silent.Port()), "--wait", "0"}, out,
                               err, false),
              modScan::EXIT_NOTHING);
    // The run still ends as nothing found; only the trace is dropped, and err begins with the
    // reason.
    EXPECT_EQ(err.str().rfind("lumora-scan: tracing is off: every time-stamped trace file name up to ", 0), 0u)
        << err.str();
    EXPECT_NE(err.str().find("run-20240307T090503-0.logx was taken"), std::string::npos) << err.str();
}

TEST(ScanJsonTest, EntriesBecomeOneLineObjectsOfUnicodeTextWithTheExactBytesInHex) {
    struct Case {
        // entry is the raw bytes; from and broadcast are the sender and the address asked, and an
        // empty string turns into a JSON null.
        std::string entry, from, broadcast, json;
    } cases[] = {
        {"KPS|SERVER|a:3500|KORVAN|ALFA||", "10.0.0.5", "10.0.0.255",
         R"({"entry":"KPS|SERVER|a:3500|KORVAN|ALFA||","fields":["KPS","SERVER","a:3500","KORVAN","ALFA","",""],)"
         R"("hex":"4b50537c5345525645527c613a333530307c4b4f5256414e7c414c46417c7c","from":"10.0.0.5","broadcast":"10.0.0.255"})"},
        // The local station's entry: no sender, no address asked.
        {"KPS|SERVER|127.0.0.1:3500|KORVAN|HOST||", "", "",
         R"({"entry":"KPS|SERVER|127.0.0.1:3500|KORVAN|HOST||","fields":["KPS","SERVER","127.0.0.1:3500","KORVAN",)"
         R"("HOST","",""],"hex":"4b50537c5345525645527c3132372e302e302e313a333530307c4b4f5256414e7c484f53547c7c","from":null,"broadcast":null})"},
        // Names are windows-1252 text: decoded letter by letter, never passed on as bytes. Quotes,
        // backslashes and controls are escaped, the C1 controls of the undefined bytes too.
        {"a\"b\\c\r\n\x01\x7F|Citt\xE0|\x80\x8A\x9C|\x81\xFF", "1.2.3.4", "255.255.255.255",
         R"({"entry":"a\"b\\c\u000d\u000a\u0001\u007f|Città|€Šœ|\u0081ÿ",)"
         R"("fields":["a\"b\\c\u000d\u000a\u0001\u007f","Città","€Šœ","\u0081ÿ"],)"
         R"("hex":"6122625c630d0a017f7c43697474e07c808a9c7c81ff","from":"1.2.3.4","broadcast":"255.255.255.255"})"},
        // Bytes that happen to form UTF-8 are still code-page text; the hex keeps what was sent.
        {"Citt\xC3\xA0", "", "", "{\"entry\":\"Citt\xC3\x83\xC2\xA0\",\"fields\":[\"Citt\xC3\x83\xC2\xA0\"],"
                                 "\"hex\":\"43697474c3a0\",\"from\":null,\"broadcast\":null}"},
        {"", "", "", R"({"entry":"","fields":[""],"hex":"","from":null,"broadcast":null})"},
    };
    for (const auto& c : cases) EXPECT_EQ(modScan::EntryJson(c.entry, c.from, c.broadcast), c.json);
}

// Whatever a station sends, a line is well-formed UTF-8 without a raw control or a surrogate, which
// is what strict readers refuse.
TEST(ScanJsonTest, EveryByteValueGivesTextAStrictReaderTakes) {
    std::string entry;
    // The entry holds every byte value from 0 to 255 once, so every code-page character and
    // control is covered.
    for (int b = 0; b < 256; ++b) entry += static_cast<char>(b);
    const std::string json = modScan::EntryJson(entry, "", "");
    for (std::size_t i = 0; i < json.size();) {
        // A decoded length of 0 marks malformed UTF-8; the loop steps by each character's length.
        const platform::Utf8Char ch = platform::DecodeUtf8(std::string_view(json).substr(i));
        ASSERT_NE(ch.length, 0u) << "malformed UTF-8 at byte " << i;
        EXPECT_FALSE(ch.codePoint < 0x20 || (ch.codePoint >= 0x7F && ch.codePoint <= 0x9F)) << "raw control at " << i;
        i += ch.length;
    }
    EXPECT_EQ(json.find("\\ud"), std::string::npos) << "no surrogate escapes";
}

TEST_F(ScanRunTest, JsonLinesFollowThePlainOutputAndNameTheSender) {
    adapterList.adapters = {LoopbackAdapter()};
    LoopbackUdpPeer station({{"KPS|SERVER|b|KORVAN|zulu||", 0ms, 1}, {"KPS|SERVER|a|KORVAN|alpha||", 10ms, 1}});
    // There is no --host, so the loopback adapter's broadcast is asked, and the sender is recorded
    // as 127.0.0.1.
    const std::vector<std::string> args = {"--port", std::to_string(station.Port()), "--wait", "1"};
    std::ostringstream plain, perr;
    ASSERT_EQ(modScan::RunScan(args, plain, perr, false), modScan::EXIT_FOUND);
    std::vector<std::string> withJson = args;
    withJson.push_back("--json");
    std::ostringstream json, jerr;
    ASSERT_EQ(modScan::RunScan(withJson, json, jerr, false), modScan::EXIT_FOUND);
    EXPECT_EQ(plain.str(), "KPS|SERVER|a|KORVAN|alpha||\nKPS|SERVER|b|KORVAN|zulu||\n");
    // The JSON lines follow the same sorted order as the plain lines, each carrying the sender and
    // the broadcast address it answered.
    EXPECT_EQ(json.str(), modScan::EntryJson("KPS|SERVER|a|KORVAN|alpha||", "127.0.0.1", "127.0.0.255") + "\n" +
                              modScan::EntryJson("KPS|SERVER|b|KORVAN|zulu||", "127.0.0.1", "127.0.0.255") + "\n");
}

TEST_F(ScanRunTest, AProgressLineOnlyWhenStandardErrorIsATerminal) {
    adapterList.adapters = {LoopbackAdapter()};
    LoopbackUdpPeer station({{"KPS|SERVER|a|KORVAN|alpha||", 0ms, 1}});
    const std::vector<std::string> args = {"--port", std::to_string(station.Port()), "--wait", "1"};
    std::ostringstream out, err;
    ASSERT_EQ(modScan::RunScan(args, out, err, false, modScan::ProgressStyle::Escapes), modScan::EXIT_FOUND);
    // The progress text names the addresses, the step out of the total, and the wait.
    EXPECT_NE(err.str().find("asking 127.0.0.255 (1 of 1, 1 s)"), std::string::npos) << err.str();
    // Wiped before the entries are printed, so that a terminal shows only them.
    const std::string wipe = "\r\x1b[K";
    ASSERT_GE(err.str().size(), wipe.size());
    // The wipe must be the last thing on err, so that nothing is left over the entries.
    EXPECT_EQ(err.str().substr(err.str().size() - wipe.size()), wipe);
    EXPECT_EQ(out.str(), "KPS|SERVER|a|KORVAN|alpha||\n");

    // A console that shows escape sequences as text gets none: each line is written over, the
    // longest one blanked out at the end.
    std::ostringstream pout, perr;
    ASSERT_EQ(modScan::RunScan(args, pout, perr, false, modScan::ProgressStyle::Plain), modScan::EXIT_FOUND);
    EXPECT_EQ(perr.str().find('\x1b'), std::string::npos) << perr.str();
    const std::string asking = "\rlumora-scan: asking 127.0.0.255 (1 of 1, 1 s)...";
    EXPECT_NE(perr.str().find(asking), std::string::npos) << perr.str();
    // For example, if asking is N characters including its leading \r, the blank is \r, then N-1
    // spaces, then \r, which overwrites the whole line.
    const std::string blank = "\r" + std::string(asking.size() - 1, ' ') + "\r";
    ASSERT_GE(perr.str().size(), blank.size());
    EXPECT_EQ(perr.str().substr(perr.str().size() - blank.size()), blank);
    // The style changes only err; the entries on out are the same.
    EXPECT_EQ(pout.str(), out.str());

    std::ostringstream qout, qerr;
    ASSERT_EQ(modScan::RunScan(args, qout, qerr, false, modScan::ProgressStyle::None), modScan::EXIT_FOUND);
    // ProgressStyle::None writes no progress at all, and in this run err stays empty.
    EXPECT_EQ(qerr.str(), "");
}

TEST_F(ScanRunTest, OneWaitAndAlsoHostReachTheClientAndTheProgressLineShowsOneWait) {
    adapterList.adapters = {{"127.0.0.1", "255.255.255.255", "lo-narrow"}, {"127.0.0.1", "255.255.0.0", "lo-wide"}};
    LoopbackUdpPeer segment({{"KPS|SERVER|a|KORVAN|alpha||", 0ms, 1}});
    LoopbackUdpPeer named({{"KPS|SERVER|n|KORVAN|named||", 0ms, 1}});
    const std::string also = "127.0.0.1:" + std::to_string(named.Port());
    std::ostringstream out, err;
    ASSERT_EQ(modScan::RunScan({"--port", std::to_string(segment.Port()), "--wait", "1", "--one-wait", "--also-host", also,
                                "--json"},
                               out, err, false, modScan::ProgressStyle::Escapes),
              modScan::EXIT_FOUND);
    // With --one-wait, both broadcasts and the named station share one step, "1 of 1", instead of
    // one step each.
    EXPECT_NE(err.str().find("asking 127.0.0.255, 127.0.255.255, 127.0.0.1 (1 of 1, 1 s)"), std::string::npos)
        << err.str();
    // For the named station, the broadcast field holds the address it was asked at, not a
    // broadcast address.
    EXPECT_EQ(out.str(), modScan::EntryJson("KPS|SERVER|a|KORVAN|alpha||", "127.0.0.1", "127.0.0.255") + "\n" +
                             modScan::EntryJson("KPS|SERVER|n|KORVAN|named||", "127.0.0.1", "127.0.0.1") + "\n");
    // Both broadcasts reach the same loopback port, so the segment peer receives two requests.
    EXPECT_TRUE(segment.WaitForRequests(2, 1s));
    EXPECT_TRUE(named.WaitForRequests(1, 1s));
    EXPECT_EQ(named.Requests(), std::vector<std::string>{"KPS|CLIENT|EXTFIND"});
}

TEST_F(ScanRunTest, ListingTheInterfacesShowsTheChoiceAndSendsNothing) {
    adapterList.adapters = {{"127.0.0.1", "255.255.255.255", "lo-narrow"}, {"127.0.0.1", "255.255.0.0", "lo-wide"}};
    LoopbackUdpPeer station({{"KPS|SERVER|a|KORVAN|alpha||", 0ms, 1}});
    // The settings file adds SKIP=lo-wide, which the first case shows as "left out by SKIP".
    app.WriteFile("lumora.inix", "[TRACE]\r\nLEVEL=3\r\nCOPIES=0\r\nFOLDER=" + (app.Path() / "logs").string() +
                                     "\r\nFILE=run\r\n[DISCOVERY]\r\nSKIP=lo-wide\r\n");

    struct Case {
        std::vector<std::string> args;
        std::string listing;
        int status;
        std::string warning;
    } cases[] = {
        {{}, "lo-narrow\t127.0.0.1\t255.255.255.255\t127.0.0.255\tasked\n"
             "lo-wide\t127.0.0.1\t255.255.0.0\t127.0.255.255\tleft out by SKIP\n", 0, ""},
        {{"--skip-interface", "lo-narrow"}, "lo-narrow\t127.0.0.1\t255.255.255.255\t127.0.0.255\tleft out by --skip-interface\n"
                                            "lo-wide\t127.0.0.1\t255.255.0.0\t127.0.255.255\tasked\n", 0, ""},
        {{"--interface", "eth9"}, "lo-narrow\t127.0.0.1\t255.255.255.255\t127.0.0.255\tleft out by --interface\n"
                                  "lo-wide\t127.0.0.1\t255.255.0.0\t127.0.255.255\tleft out by --interface\n", 1,
         "--interface entry \"eth9\" matches no adapter"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // --list-interfaces is added to every case, so none of them sends anything to the station.
        args.push_back("--list-interfaces");
        std::ostringstream out, err;
        EXPECT_EQ(modScan::RunScan(args, out, err, false), c.status);
        EXPECT_EQ(out.str(), c.listing);
        if (c.warning.empty()) {
            EXPECT_EQ(err.str(), "");
        } else {
            EXPECT_NE(err.str().find(c.warning), std::string::npos) << err.str();
        }
    }

    // A search afterwards is the first thing the station hears, and the settings' SKIP holds for it.
    std::ostringstream out, err;
    EXPECT_EQ(modScan::RunScan({"--port", std::to_string(station.Port()), "--wait", "1"}, out, err, false),
              modScan::EXIT_FOUND);
    ASSERT_TRUE(station.WaitForRequests(1, 1s));
    // The listings sent nothing, so the only request the station has is this search's.
    EXPECT_EQ(station.Requests().size(), 1u);
    // Only lo-narrow's broadcast is traced, because SKIP in the settings leaves lo-wide out of the
    // search too.
    EXPECT_TRUE(HasItem(3, "ProtectionManager.Broadcast()",
                        "RemoteHost = [127.0.0.255], RemotePort = [" + std::to_string(station.Port()) + "]"));
    EXPECT_EQ(ItemsOf("ProtectionManager.Broadcast()").size(), 2u) << "one exchange only";
}

// A search that can ask no adapter says so on its error output, and names each entry of the choice
// that names no adapter; whatever it then finds (the local station) decides the exit status alone.
TEST_F(ScanRunTest, ASearchSaysWhenTheChoiceNamesNoAdapterOrLeavesNoneToAsk) {
    struct Case {
        const char* name;
        std::vector<platform::AdapterConfiguration> adapters;
        std::vector<std::string> args;
        std::vector<std::string> said, notSaid;
    } cases[] = {
        {"an entry naming nothing",
         {{"127.0.0.1", "255.255.255.255", "lo-narrow"}, {"127.0.0.1", "255.255.0.0", "lo-wide"}},
         {"--interface", "eth9"},
         {"lumora-scan: --interface entry \"eth9\" matches no adapter\n",
          "lumora-scan: no adapter left to ask (2 adapters, all left out by the adapter choice): no request is sent\n"},
         {}},
        {"every adapter skipped",
         {{"127.0.0.1", "255.255.255.255", "lo-narrow"}},
         {"--skip-interface", "lo-narrow", "--skip-interface", "10.9.0.0/16"},
         {"lumora-scan: --skip-interface entry \"10.9.0.0/16\" matches no adapter\n",
          "lumora-scan: no adapter left to ask (1 adapter, left out by the adapter choice): no request is sent\n"},
         {"\"lo-narrow\""}},
        {"no adapter at all", {}, {}, {"lumora-scan: no network adapter with an IPv4 address: no request is sent\n"}, {}},
        {"every adapter left out, a station named",
         {{"127.0.0.1", "255.255.255.255", "lo-narrow"}},
         {"--skip-interface", "lo-narrow", "--also-host", "127.0.0.1"},
         {"lumora-scan: no adapter left to ask (1 adapter, left out by the adapter choice): only the named "
          "stations are asked\n"},
         {"no request is sent"}},
        {"one adapter asked",
         {{"127.0.0.1", "255.255.255.255", "lo-narrow"}, {"127.0.0.1", "255.255.0.0", "lo-wide"}},
         {"--interface", "lo-wide"},
         {},
         {"matches no adapter", "no adapter left", "no network adapter"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        adapterList.adapters = c.adapters;
        LoopbackUdpPeer silent({});
        std::vector<std::string> args = c.args;
        // --port 1 is added as a placeholder, and the "1", third from the end, is then replaced
        // with the silent peer's port.
        for (const char* a : {"--port", "1", "--wait", "0"}) args.push_back(a);
        args[args.size() - 3] = std::to_string(silent.Port());
        std::ostringstream out, err;
        const int status = modScan::RunScan(args, out, err, false);
        // No case is an error; the exit status depends only on what the search finds.
        EXPECT_NE(status, modScan::EXIT_ERROR);
        for (const auto& text : c.said) EXPECT_NE(err.str().find(text), std::string::npos) << err.str();
        // Each notSaid text must be absent from err, so a message cannot appear in a case it does
        // not belong to.
        for (const auto& text : c.notSaid) EXPECT_EQ(err.str().find(text), std::string::npos) << err.str();
    }
}
