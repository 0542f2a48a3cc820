// Stations that misbehave on loopback: over TCP one that accepts and never answers, one that
// answers with garbage, one that resets the connection; over UDP one whose discovery answers are
// garbage. The user still gets the list the program can make, the trace names what went wrong,
// and the name written to the selection file is always a whole entry's own name.
#include "FaultFixture.h"

#include <chrono>
#include <sstream>

#include "app/modServerList.h"
#include "app/modTerminalForm.h"
#include "cipher/modCrypter.h"
#include "support/LoopbackPeer.h"
#include "tools/scan/modScan.h"

using namespace faulttest;
using namespace std::chrono_literals;
using testsupport::LoopbackTcpPeer;
using testsupport::LoopbackUdpPeer;

namespace {

const std::string SEND = "ProtectionManager.SendRequest()";
const std::string HANDLE = "ProtectionManager.TrattaRispostaTCP()";

std::string Encrypt(const std::string& plain, const std::string& iv, const std::string& key) {
    modCrypter::ByteArray out;
    EXPECT_EQ(modCrypter::EncryptPayload(modCrypter::TextToBytes(plain), out, iv, key, false), 0);
    return modCrypter::BytesToText(out);
}

LoopbackTcpPeer::Script Answering(const std::string& bytes) {
    return {LoopbackTcpPeer::Mode::Answer, [bytes](const std::string&) { return bytes; }};
}

// The entry the probe makes for the local station on port P, with its product list.
std::string LocalEntry(int port, const std::string& products) {
    const std::string p = std::to_string(port);
    return "KPS|EXTSERVER|" + std::string(COMPUTER) + ":" + p + ";127.0.0.1:" + p + "|KORVAN|" + COMPUTER + "|" +
           (products.empty() ? "" : "QUINTA") + "|" + products;
}

}  // namespace

class StationFaultTest : public FaultTest {
protected:
    // One probe of the local station on the peer's port, as the program makes it when nobody
    // answered the discovery; then the user confirms the first line of the terminal dialog.
    struct Seen {
        std::vector<std::string> entries;
        std::string chosen;
        std::string selectionFile;
    };
    Seen ProbeAndConfirm(ProtectionManager& pm, int port) {
        ProtectionManagerAccess::ProbeLocalServer(pm, "KPS", "127.0.0.1:" + std::to_string(port));
        Seen seen;
        seen.entries = pm.Replies();
        std::istringstream keys("1\n");
        std::ostringstream screen;
        seen.chosen = modTerminalForm::RunServerList(seen.entries, keys, screen);
        seen.selectionFile = app.ReadFile("Lumora.sel");
        return seen;
    }
};

// A station that took the connection is listed, without a product list, whatever it then did;
// the trace says why the list is empty.
TEST_F(StationFaultTest, TcpStationThatMisbehavesAfterConnectingIsListedWithoutProducts) {
    struct Case {
        const char* name;
        LoopbackTcpPeer::Script script;
        int level;          // the trace item that tells the user why: level, source, text
        std::string source;
        std::string text;
    } cases[] = {
        {"accepts and never answers", {LoopbackTcpPeer::Mode::Silent, {}}, 2, SEND, "RetCode = -397 CryptCode=0"},
        {"resets the connection after the request", {LoopbackTcpPeer::Mode::ResetAfterRequest, {}}, 2, SEND,
         "RetCode = -397 CryptCode=0"},
        {"answers with unframed garbage", Answering(std::string("\x01\x02garbage\x00\xFF|;;", 14)), 3, SEND,
         "RetCode = 0 CryptCode=0"},
        {"answers with framed garbage", Answering(testsupport::Frame(std::string(19, '\x7F'))), 2, HANDLE,
         "UnCrypt Error " + std::to_string(modCrypter::CRYPT_ERR_DECRYPT)},
        {"answers a framed chunk too short to hold anything", Answering("\xFF\xFE\xFF\xFE"), 1, HANDLE,
         "Errore = 9 - Subscript out of range"},
        {"answers a flood of garbage", Answering(std::string(256 * 1024, '\x80')), 3, SEND, "RetCode = 0 CryptCode=0"},
        {"answers INFO whose product list is broken", Answering("INFO;1;2;3;4;A|x|y|B"), 3, SEND,
         "RetCode = 0 CryptCode=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackTcpPeer station(c.script);
        ProtectionManager pm;
        pm.ProductCode("QUINTA");
        pm.BroadcastEx(true);
        const Seen seen = ProbeAndConfirm(pm, station.Port());

        EXPECT_EQ(seen.entries, std::vector<std::string>{LocalEntry(station.Port(), "")});
        EXPECT_EQ(seen.chosen, COMPUTER);
        EXPECT_EQ(seen.selectionFile, COMPUTER) << "exactly the name, nothing of the station's bytes";
        EXPECT_TRUE(HasItem(c.level, c.source, c.text));
        EXPECT_FALSE(pm.IsConnectedTCP()) << "the probe leaves no connection behind";
        EXPECT_EQ(station.Requests().size(), 1u);
    }
}

// A reset right after the accept races with the client's own view of the connection: the station
// is listed without products or not at all, never with made-up data, and the client still works.
TEST_F(StationFaultTest, TcpStationThatResetsAtOnceGivesNoProductsAndLeavesTheClientUsable) {
    const std::string iv = testsupport::TEST_KPS_KEYS.IvHex(), key = testsupport::TEST_KPS_KEYS.KeyHex();
    LoopbackTcpPeer resetting({LoopbackTcpPeer::Mode::ResetAtOnce, {}});
    ProtectionManager pm;
    pm.ProductCode("QUINTA");
    pm.BroadcastEx(true);
    pm.TimeOut(2000);
    ProtectionManagerAccess::ProbeLocalServer(pm, "KPS", "127.0.0.1:" + std::to_string(resetting.Port()));
    const auto entries = pm.Replies();
    EXPECT_TRUE(entries.empty() || entries == std::vector<std::string>{LocalEntry(resetting.Port(), "")})
        << (entries.empty() ? "" : entries[0]);
    EXPECT_FALSE(pm.IsConnectedTCP());
    EXPECT_GE(resetting.Connections(), 1);

    // The same client then asks a healthy station and gets its products.
    LoopbackTcpPeer healthy(Answering(testsupport::Frame(Encrypt("INFO;1;2;3;4;ALFA|x|y|BETA|x|y", iv, key))));
    std::string answer;
    ASSERT_EQ(pm.Connect("127.0.0.1:" + std::to_string(healthy.Port())), 0);
    EXPECT_EQ(pm.SendRequest("GETP;x", answer), 0);
    EXPECT_EQ(answer, "INFO;1;2;3;4;ALFA|x|y|BETA|x|y");
    pm.Disconnect();
}

// The reset reaches the client while it waits for the answer: the wait ends at its limit with the
// answer left as it was, and the next request on a fresh connection is answered normally.
TEST_F(StationFaultTest, ResetDuringTheAnswerWaitLeavesTheCallersAnswerUntouched) {
    LoopbackTcpPeer station({LoopbackTcpPeer::Mode::ResetAfterRequest, {}});
    ProtectionManager pm;
    pm.TimeOut(300);
    ASSERT_EQ(pm.Connect("127.0.0.1:" + std::to_string(station.Port())), 0);
    std::string answer = "untouched";
    EXPECT_EQ(pm.SendRequest("GETP;x", answer), -397);
    EXPECT_EQ(answer, "untouched");
    EXPECT_EQ(pm.GetAnswer(), std::string(1, '\0'));
    EXPECT_EQ(pm.Disconnect(), 0);

    LoopbackTcpPeer healthy(Answering("INFO;plain"));
    ASSERT_EQ(pm.Connect("127.0.0.1:" + std::to_string(healthy.Port())), 0);
    EXPECT_EQ(pm.SendRequest("GETP;y", answer), 0);
    EXPECT_EQ(answer, "INFO;plain");
}

// Garbage answers to the discovery datagram: lumora-scan lists every answer as it came (made safe
// for a terminal) and ends with status 0; the dialog lists only answers that carry a name, and
// the selection file gets that name's own bytes.
TEST_F(StationFaultTest, UdpStationThatAnswersWithGarbageShowsOnlyWhatCarriesAName) {
    const std::string named = "KPS|SERVER|127.0.0.1:3500|KORVAN|NA\x1B[2JME\xE8||";
    LoopbackUdpPeer station({{std::string("\x00\x01\x02\x03", 4), 0ms, 1},
                             {"no fields at all", 10ms, 1},
                             {std::string(1400, '\xFF'), 20ms, 1},
                             {named, 30ms, 1},
                             {"a|b|c|d", 40ms, 1}});
    std::ostringstream out, err;
    const int status = modScan::RunScan(
        {"--host", "127.0.0.1", "--port", std::to_string(station.Port()), "--wait", "1"}, out, err, true);
    EXPECT_EQ(status, modScan::EXIT_FOUND);
    EXPECT_EQ(err.str(), "");
    const std::string shown = out.str();
    EXPECT_NE(shown.find("KPS|SERVER|127.0.0.1:3500|KORVAN|NA\\x1B[2JME\xC3\xA8||\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x1B'), std::string::npos) << "no escape byte reaches the terminal";
    EXPECT_NE(shown.find("no fields at all\n"), std::string::npos);

    // The same answers through the client and the dialog.
    ProtectionManager pm;
    const auto entries = pm.DirectBroadcast("KPS", "127.0.0.1", station.Port(), 1);
    EXPECT_EQ(modServerList::ListLines(entries), std::vector<std::string>{"NA\x1B[2JME\xE8"});
    std::istringstream keys("1\n");
    std::ostringstream screen;
    EXPECT_EQ(modTerminalForm::RunServerList(entries, keys, screen), "NA\x1B[2JME\xE8");
    EXPECT_EQ(screen.str().find('\x1B'), std::string::npos);
    EXPECT_EQ(app.ReadFile("Lumora.sel"), "NA\x1B[2JME\xE8");
}
