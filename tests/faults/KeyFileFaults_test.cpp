// The key file Lumora.keys missing, empty or malformed. Discovery over UDP needs no key and goes
// on as usual; the encrypted query to the local station cannot be made, so that station is listed
// without products, and the trace says why without showing a single key value. The key file
// itself is only ever read.
#include "FaultFixture.h"

#include <chrono>
#include <functional>
#include <sstream>

#include <sys/stat.h>

#include "cipher/modCrypter.h"
#include "platform/Profile.h"
#include "support/LoopbackPeer.h"
#include "tools/scan/modScan.h"

using namespace faulttest;
using namespace std::chrono_literals;
using testsupport::LoopbackTcpPeer;
using testsupport::LoopbackUdpPeer;

namespace {

const std::string SEND = "ProtectionManager.SendRequest()";
const std::string TABLE = "BrandTable.LoadBrandTable()";

// What a station of the brand answers, when it can read the request at all.
const std::string INFO = "INFO;1;2;3;4;ALFA|x|y";

std::string MalformedText(const char* list) {
    return std::string("Lumora.keys: ") + list + " of brand KPS is malformed (expected 32 KEY and 16 IV values "
                                                 "from 0 to 255, separated by commas); the brand has no key";
}

}  // namespace

class KeyFileFaultTest : public FaultTest {};

TEST_F(KeyFileFaultTest, BadKeyFileListsTheLocalStationWithoutProductsAndSaysWhy) {
    const std::string goodKey = testsupport::TEST_KPS_KEYS.Key(), goodIv = testsupport::TEST_KPS_KEYS.Iv();
    const std::string shortKey = testsupport::ByteValues(20, 5, 37);
    struct Case {
        const char* name;
        bool present;
        std::string content;
        std::string tableText;  // the level-1 item of the brand table, or "" for none
        std::int32_t cryptCode;
    } cases[] = {
        {"missing", false, "", "", modCrypter::CRYPT_ERR_NO_KEY_MATERIAL},
        {"empty", true, "", "", modCrypter::CRYPT_ERR_NO_KEY_MATERIAL},
        {"only blanks and line ends", true, " \r\n\r\n\t\r\n", "", modCrypter::CRYPT_ERR_NO_KEY_MATERIAL},
        {"binary garbage", true, std::string("\x00\xFF\x01[KPS\x00]\xFE=\x80\r\n", 14), "",
         modCrypter::CRYPT_ERR_NO_KEY_MATERIAL},
        {"key value out of range", true, "[KPS]\r\nKEY=" + testsupport::ByteValues(31, 5, 37) + ",256\r\nIV=" + goodIv + "\r\n",
         MalformedText("KEY"), modCrypter::CRYPT_ERR_NO_KEY_MATERIAL},
        {"key list cut short", true, "[KPS]\r\nKEY=" + shortKey + "\r\nIV=" + goodIv + "\r\n",
         MalformedText("KEY"), modCrypter::CRYPT_ERR_NO_KEY_MATERIAL},
        {"both lists with words", true, "[KPS]\r\nKEY=one,two\r\nIV=three\r\n", MalformedText("KEY and IV"),
         modCrypter::CRYPT_ERR_NO_KEY_MATERIAL},
        {"cipher defaults that are not hex and no brand", true,
         "[CIPHER]\r\nIV=not-hex-at-all-not-hex-at-all-xx\r\nKEY=" + std::string(64, 'Z') + "\r\n", "",
         modCrypter::CRYPT_ERR_BAD_IV},
        {"cipher key of the wrong length and a malformed brand", true,
         "[CIPHER]\r\nIV=00112233445566778899AABBCCDDEEFF\r\nKEY=0011\r\n[KPS]\r\nKEY=" + goodKey +
             "\r\nIV=1,2,3,-4\r\n",
         MalformedText("IV"), modCrypter::CRYPT_ERR_BAD_KEY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Trace::ResetForTests();
        fs::remove(TraceFile());
        const fs::path keys = app.Path() / "Lumora.keys";
        fs::remove(keys);
        if (c.present) app.WriteFile("Lumora.keys", c.content);

        LoopbackTcpPeer station({LoopbackTcpPeer::Mode::Answer, [](const std::string&) { return INFO; }});
        ProtectionManager pm;
        pm.ProductCode("QUINTA");
        pm.BroadcastEx(true);
        ProtectionManagerAccess::ProbeLocalServer(pm, "KPS", "127.0.0.1:" + std::to_string(station.Port()));

        // The station took the connection, so it is listed; without a key nothing was asked.
        const std::string p = std::to_string(station.Port());
        EXPECT_EQ(pm.Replies(), std::vector<std::string>{"KPS|EXTSERVER|STATION-7:" + p + ";127.0.0.1:" + p +
                                                         "|KORVAN|STATION-7||"});
        EXPECT_TRUE(station.Requests().empty()) << "no request goes out unencrypted or half encrypted";
        EXPECT_TRUE(HasItem(2, SEND, "RetCode = -395 CryptCode=" + std::to_string(c.cryptCode)));
        const auto tableItems = ItemsOf(TABLE);
        if (c.tableText.empty()) {
            EXPECT_TRUE(tableItems.empty());
        } else {
            ASSERT_EQ(tableItems.size(), 1u);
            EXPECT_EQ(tableItems[0].level, 1);
            EXPECT_EQ(tableItems[0].text, c.tableText);
        }

        // The file is read, never written, and none of its values reaches the trace.
        EXPECT_EQ(fs::exists(keys), c.present);
        if (c.present) {
            EXPECT_EQ(Bytes(keys), c.content);
        }
        const std::string trace = Bytes(TraceFile());
        for (const std::string& secret : {goodKey, goodIv, std::string(testsupport::TEST_DEFAULT_IV)})
            EXPECT_EQ(trace.find(secret), std::string::npos);
        EXPECT_EQ(trace.find(shortKey), std::string::npos);
    }
}

// With a brand key that does not load, the cipher's defaults from section CIPHER take its place:
// a station that keeps the brand's own key cannot read the request and answers garbage, so the
// product list stays empty; a station that uses the defaults too is understood.
TEST_F(KeyFileFaultTest, MalformedBrandKeyFallsBackToTheCipherDefaults) {
    const std::string defaultsIv = testsupport::TEST_DEFAULT_IV;
    const std::string defaultsKey = testsupport::TEST_DEFAULT_KEY;
    testsupport::KeyFile()
        .Cipher(defaultsIv, defaultsKey)
        .Brand("KPS", testsupport::TEST_KPS_KEYS.Key(), testsupport::TEST_KPS_KEYS.Iv() + ",7")
        .WriteTo(app);
    // A station that decrypts with the defaults and answers with them.
    LoopbackTcpPeer station({LoopbackTcpPeer::Mode::Answer, [&](const std::string& request) {
                                 std::string payload;
                                 modCrypter::ByteArray plain, cipher;
                                 if (!testsupport::Unframe(request, payload) ||
                                     modCrypter::DecryptPayload(modCrypter::TextToBytes(payload), plain, defaultsIv,
                                                                defaultsKey, false) != 0)
                                     return std::string("garbage");
                                 modCrypter::EncryptPayload(modCrypter::TextToBytes(INFO), cipher, defaultsIv,
                                                            defaultsKey, false);
                                 return testsupport::Frame(modCrypter::BytesToText(cipher));
                             }});
    ProtectionManager pm;
    pm.ProductCode("QUINTA");
    pm.BroadcastEx(false);
    ProtectionManagerAccess::ProbeLocalServer(pm, "KPS", "127.0.0.1:" + std::to_string(station.Port()));
    const std::string p = std::to_string(station.Port());
    EXPECT_EQ(pm.Replies(), std::vector<std::string>{"KPS|SERVER|127.0.0.1:" + p + "|KORVAN|STATION-7|QUINTA|ALFA"});
    ASSERT_EQ(ItemsOf(TABLE).size(), 1u);
    EXPECT_EQ(ItemsOf(TABLE)[0].text, MalformedText("IV"));
}

// UDP discovery needs no key: with the key file gone, lumora-scan still finds the station and
// ends with status 0, saying nothing on its error output.
TEST_F(KeyFileFaultTest, MissingKeyFileDoesNotStopTheDiscovery) {
    fs::remove(app.Path() / "Lumora.keys");
    LoopbackUdpPeer station({{"KPS|SERVER|127.0.0.1:3500|KORVAN|ALFA||", 0ms, 1}});
    std::ostringstream out, err;
    EXPECT_EQ(modScan::RunScan({"--host", "127.0.0.1", "--port", std::to_string(station.Port()), "--wait", "1"}, out,
                               err, false),
              modScan::EXIT_FOUND);
    EXPECT_EQ(out.str(), "KPS|SERVER|127.0.0.1:3500|KORVAN|ALFA||\n");
    EXPECT_EQ(err.str(), "");
    EXPECT_TRUE(ItemsOf(TABLE).empty()) << "a missing file is no malformed one";
}

// A key file that is there but no small regular file (a device that never ends, a FIFO nobody
// writes to, a sparse file of gigabytes, one byte over the limit) counts as missing: the probe ends
// at once, lists the station without products, traces why at level 1 and lumora-scan says it; so
// does it for a missing, empty or malformed file.
TEST_F(KeyFileFaultTest, AKeyFileThatCannotBeUsedIsTracedAndNamedWhenTheProbeNeedsIt) {
    const fs::path keys = app.Path() / "Lumora.keys";
    const std::string p = keys.string();
    const std::string unread = "modKeyMaterial.ReadKeyFile()";
    struct Case {
        const char* name;
        std::function<bool()> make;  // false: cannot be made here
        std::string traced;          // the level-1 item of the reader, or ""
        std::string said;            // what lumora-scan says
    } cases[] = {
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", keys); return true; },
         p + " is not a regular file: not read, counted as missing", "the key file " + p + " is not a regular file"},
        {"a FIFO", [&] { return ::mkfifo(p.c_str(), 0600) == 0; },
         p + " is not a regular file: not read, counted as missing", "the key file " + p + " is not a regular file"},
        {"a sparse file of 3 GiB",
         [&] {
             Overwrite(keys, testsupport::TestKeyFile().Contents());
             std::error_code ec;
             fs::resize_file(keys, 3ull << 30, ec);
             return !ec;
         },
         p + " is larger than the limit of 65536 bytes: not read, counted as missing",
         "the key file " + p + " is larger than the limit of 65536 bytes: 3221225472 bytes"},
        {"one byte over the limit",
         [&] {
             const std::string good = testsupport::TestKeyFile().Contents() + ";";
             Overwrite(keys, good + std::string(platform::PROFILE_FILE_LIMIT + 1 - good.size(), 'x'));
             return true;
         },
         p + " is larger than the limit of 65536 bytes: not read, counted as missing",
         "the key file " + p + " is larger than the limit of 65536 bytes: 65537 bytes"},
        {"missing", [] { return true; }, "", "the key file " + p + " is missing"},
        {"empty", [&] { Overwrite(keys, ""); return true; }, "",
         p + " holds no key for brand KPS and no default (section CIPHER)"},
        {"a malformed brand key", [&] { Overwrite(keys, "[KPS]\r\nKEY=1,2\r\nIV=3\r\n"); return true; }, "",
         "the key of brand KPS in " + p + " is malformed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Trace::ResetForTests();
        fs::remove(TraceFile());
        fs::remove(keys);
        if (!c.make()) {
            ADD_FAILURE() << "cannot make " << c.name;
            continue;
        }
        LoopbackTcpPeer station({LoopbackTcpPeer::Mode::Answer, [](const std::string&) { return INFO; }});
        ProtectionManager pm;
        pm.ProductCode("QUINTA");
        pm.BroadcastEx(true);
        ProtectionManagerAccess::ProbeLocalServer(pm, "KPS", "127.0.0.1:" + std::to_string(station.Port()));

        const std::string port = std::to_string(station.Port());
        EXPECT_EQ(pm.Replies(), std::vector<std::string>{"KPS|EXTSERVER|STATION-7:" + port + ";127.0.0.1:" + port +
                                                         "|KORVAN|STATION-7||"});
        EXPECT_EQ(pm.LocalKeyProblem(), modCrypter::CRYPT_ERR_NO_KEY_MATERIAL);
        EXPECT_EQ(modScan::KeyProblemText(pm), c.said);
        const auto items = ItemsOf(unread);
        if (c.traced.empty()) {
            EXPECT_TRUE(items.empty());
        } else {
            ASSERT_FALSE(items.empty());
            EXPECT_EQ(items[0].level, 1);
            EXPECT_EQ(items[0].text, c.traced);
        }
        fs::remove(keys);
    }

    // A probe that had what it needed says nothing.
    Overwrite(keys, testsupport::TestKeyFile().Contents());
    LoopbackTcpPeer station({LoopbackTcpPeer::Mode::Answer, [](const std::string&) { return INFO; }});
    ProtectionManager pm;
    pm.ProductCode("QUINTA");
    pm.BroadcastEx(true);
    ProtectionManagerAccess::ProbeLocalServer(pm, "KPS", "127.0.0.1:" + std::to_string(station.Port()));
    EXPECT_EQ(pm.LocalKeyProblem(), 0);
    EXPECT_EQ(modScan::KeyProblemText(pm), "");
}
