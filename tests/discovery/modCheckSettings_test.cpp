// lumora-scan --check-settings run in-process: the settings files and the key file of a temporary
// application folder, a fixed adapter list and a fixed table of host names, so that nothing is
// asked of the machine's networks or name servers.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/System.h"
#include "platform/Winsock.h"
#include "support/FixedAdapters.h"
#include "support/KeyFile.h"
#include "support/TempAppFolder.h"
#include "tools/scan/modCheckSettings.h"
#include "tools/scan/modScan.h"
#include "trace/Trace.h"

namespace fs = std::filesystem;
using testsupport::ByteValues;

namespace {

const char* const BRANDS[] = {"KPS", "MPS", "TPS", "KFPS", "OPS", "NPS"};

// Key material for every brand, each list its own: a key file with nothing to warn about, but
// for the one KEY list given.
testsupport::KeyFile FullKeyFile(const std::string& brandWithKey = "", const std::string& key = "") {
    // Every brand gets a KEY of 32 values and an IV of 16 from ByteValues, starting 17 further on
    // for each brand: KPS at 3, MPS at 20. The brand named brandWithKey gets key instead of its
    // KEY.
    testsupport::KeyFile keys;
    keys.Cipher(testsupport::TEST_DEFAULT_IV, testsupport::TEST_DEFAULT_KEY);
    unsigned first = 3;
    for (const char* brand : BRANDS) {
        // brandWithKey is a std::string, so the comparison with the const char* brand is by text.
        keys.Brand(brand, brand == brandWithKey ? key : ByteValues(32, first, 7), ByteValues(16, first + 100, 11));
        first += 17;
    }
    return keys;
}

// Exit status and the text RunScan wrote to each stream.
struct CheckRun {
    int status;
    std::string out, err;
};

}  // namespace

class CheckSettingsTest : public ::testing::Test {
protected:
    CheckSettingsTest() {
        Trace::ResetForTests();
        fs::create_directories(app.Path() / "logs");
        // These names and networks are the ones the clean settings' ADAPTERS and SKIP refer to, so
        // those entries draw no warning.
        adapterList.adapters = {{"10.78.0.5", "255.255.0.0", "eth0"}, {"192.168.7.2", "255.255.255.0", "wlan0"}};
        // "srv-a.test" is known; every other name is unknown, and no name server is asked.
        previousLookup = platform::SetHostLookup([](std::string_view name, std::vector<std::uint32_t>& addresses) {
            if (name != "srv-a.test") return static_cast<int>(platform::WSAHOST_NOT_FOUND);
            addresses.push_back(platform::inet_addr("10.78.0.9"));
            return 0;
        });
    }
    // Resetting again keeps this test's trace state from the next one.
    ~CheckSettingsTest() override {
        platform::SetHostLookup(previousLookup);
        Trace::ResetForTests();
    }

    // Settings that use every key, each well.
    std::string CleanSettings() const {
        // Every TRACE and DISCOVERY key, each with a value the check accepts; the warning cases
        // replace one line of it by key.
        return "[TRACE]\r\nLEVEL=3\r\nCOPIES=2\r\nFOLDER=" + Logs() + "\r\nFILE=scan\r\n"
               "[DISCOVERY]\r\nADAPTERS=eth0, 10.78.0.0/16\r\nSKIP=wlan0\r\nONE_WAIT=1\r\n"
               "HOSTS=srv-a.test, 10.30.0.5:3601\r\n";
    }
    std::string Logs() const { return (app.Path() / "logs").string(); }

    // Output goes to string streams, so the report can be searched as text.
    CheckRun Check(std::vector<std::string> args = {"--check-settings"}) {
        std::ostringstream out, err;
        const int status = modScan::RunScan(args, out, err, false);
        return {status, out.str(), err.str()};
    }

    testsupport::TempAppFolder app{"lumora-scan"};
    testsupport::FixedAdapters adapterList;
    platform::HostLookup previousLookup;
};

// Clean settings, a lumora-scan.inix that sets only LEVEL, and a full key file must give
// CHECK_CLEAN with no error output and no warning. Every key must be reported with its value, as
// set or as default.
TEST_F(CheckSettingsTest, CleanFilesGiveEachKeyItsValueAndExitZero) {
    app.WriteFile("lumora.inix", CleanSettings());
    app.WriteFile("lumora-scan.inix", "[TRACE]\r\nLEVEL=1\r\n");
    FullKeyFile().WriteTo(app);
    const CheckRun run = Check();
    EXPECT_EQ(run.status, modCheckSettings::CHECK_CLEAN) << run.out;
    EXPECT_EQ(run.err, "");
    // The report names files as PathForDisplay shows them.
    const std::string inix = platform::PathForDisplay(platform::System().ApplicationFolder() + "/lumora.inix");
    for (const std::string& line : std::vector<std::string>
         {inix + ": read\n", "  [TRACE] LEVEL = \"3\" (set)\n", "  [TRACE] FOLDER = \"" + Logs() + "\" (set)\n",
          "  [DISCOVERY] HOSTS = \"srv-a.test, 10.30.0.5:3601\" (set)\n",
          // The other file sets LEVEL only: everything else is the default the program takes.
          "  [TRACE] LEVEL = \"1\" (set)\n  [TRACE] COPIES = \"-1\" (default)\n  [TRACE] FOLDER = \"\" (default)\n",
          "  [KPS] KEY (present)\n  [KPS] IV (present)\n", "  [CIPHER] IV (present)\n", "no warnings\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " not in:\n" << run.out;
    EXPECT_EQ(run.out.find("warning:"), std::string::npos) << run.out;

    // A settings file that is not there is no fault: the program runs on its defaults.
    fs::remove(app.Path() / "lumora.inix");
    // A missing settings file is reported as missing but does not change the clean status.
    const CheckRun without = Check();
    EXPECT_EQ(without.status, modCheckSettings::CHECK_CLEAN) << without.out;
    EXPECT_NE(without.out.find(inix + ": missing\n"), std::string::npos) << without.out;
}

// Each value that will not work as it was probably meant gets a warning naming its key and what
// is wrong, and the status is 2; the keys around it stay without one.
TEST_F(CheckSettingsTest, EveryValueThatWillNotWorkAsMeantIsNamed) {
    // Values that do not fit are reported with how they are read, e.g. LEVEL 2.5 as 2 and COPIES
    // 40000 as 32767. The folder with a comment after it draws two warnings, because the comment
    // also makes a folder that does not exist.
    struct Case {
        const char* name;
        std::string lines;                // replace the clean file's line of the same key
        std::vector<std::string> warned;  // each in the report
        std::size_t count;                // warnings in all
    } cases[] = {
        {"an inline comment after a folder", "FOLDER=" + Logs() + "   ; comment",
         {"warning: FOLDER: \"; comment\" after blanks is part of the value, not a comment: the value is read as \"" +
              Logs() + "   ; comment\"",
          "warning: FOLDER: the folder \"" + Logs() + "   ; comment\" does not exist"}, 2},
        {"an inline comment after a number", "LEVEL=3\t; errors and steps",
         {"LEVEL: \"; errors and steps\" after blanks is part of the value", "LEVEL: \"3\\x09; errors and steps\" is not "
                                                                             "a whole number from 0 to 6; it is read as 3"}, 2},
        {"a folder that is not there", "FOLDER=" + Logs() + "/nowhere", {"FOLDER: the folder \"" + Logs() + "/nowhere\" does not exist"}, 1},
        {"a folder that is a file", "FOLDER=" + app.PathText() + "/Lumora.keys", {"Lumora.keys\" is a file, not a folder"}, 1},
        {"a colon in the file name", "FILE=trace:old", {"FILE: \"trace:old\" holds \":\"", "alternate data stream"}, 1},
        {"a star in the file name", "FILE=run*", {"FILE: \"run*\" holds \"*\", which Windows refuses in a file name"}, 1},
        {"a level that is a word", "LEVEL=all", {"LEVEL: \"all\" is not a whole number from 0 to 6; it is read as 0 (tracing off)"}, 1},
        {"a level past the last", "LEVEL=9", {"LEVEL: \"9\" is not a whole number from 0 to 6; it is read as 9"}, 1},
        {"a level with a fraction", "LEVEL=2.5", {"LEVEL: \"2.5\" is not a whole number from 0 to 6; it is read as 2"}, 1},
        {"copies below -1", "COPIES=-2", {"COPIES: \"-2\" is not a whole number from -1 to 32767"}, 1},
        {"copies past the range", "COPIES=40000", {"COPIES: \"40000\" is not a whole number from -1 to 32767; it is read as 32767"}, 1},
        {"an adapter not on this machine", "ADAPTERS=eth0, eth9", {"ADAPTERS: \"eth9\" names no adapter of this machine"}, 1},
        {"a network no adapter is in", "SKIP=10.9.0.0/16", {"SKIP: \"10.9.0.0/16\" names no adapter of this machine"}, 1},
        {"a malformed network", "ADAPTERS=10.78.0.0/33", {"ADAPTERS: \"10.78.0.0/33\" is not an IPv4 network"}, 1},
        {"one wait that is a word", "ONE_WAIT=yes", {"ONE_WAIT: \"yes\" is neither 0 nor 1"}, 1},
        {"a host name that does not resolve", "HOSTS=srv-a.test, nowhere.test",
         {"HOSTS: \"nowhere.test\" does not resolve (error 11001): not asked"}, 1},
        {"a host with a bad port", "HOSTS=srv-a.test:99999", {"HOSTS: \"srv-a.test:99999\": the port must be a whole number"}, 1},
    };
    FullKeyFile().WriteTo(app);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string settings = CleanSettings();
        // The key is the text up to and including '=', e.g. "LEVEL=" for "LEVEL=9".
        const std::string key = c.lines.substr(0, c.lines.find('=') + 1);
        // Searching after a newline matches the key only at the start of a line; +1 steps past
        // that newline.
        const auto at = settings.find("\n" + key) + 1;
        // Replaces up to the line's \r, so the line ending stays in place.
        settings.replace(at, settings.find('\r', at) - at, c.lines);
        app.WriteFile("lumora.inix", settings);
        const CheckRun run = Check();
        EXPECT_EQ(run.status, modCheckSettings::CHECK_WARNINGS) << run.out;
        for (const auto& text : c.warned) EXPECT_NE(run.out.find(text), std::string::npos) << text << " not in:\n" << run.out;
        // Only the key at fault is warned about.
        std::size_t warnings = 0;
        // Counts each "warning: " in the report, searching on from one past every hit.
        for (auto p = run.out.find("warning: "); p != std::string::npos; p = run.out.find("warning: ", p + 1)) ++warnings;
        EXPECT_EQ(warnings, c.count) << run.out;
    }
}

// The whole file: a byte order mark, a folder in its place, one byte over the size limit. A file
// that cannot be read counts as missing, as the programs count it.
TEST_F(CheckSettingsTest, FilesThatAreMarkedOrNotReadAreNamedWithWhy) {
    const std::string clean = CleanSettings();
    // UTF-16 little-endian: the FF FE mark, then each byte of the ASCII text followed by a zero
    // byte.
    std::string utf16 = "\xFF\xFE";
    for (const char c : clean) utf16 += std::string{c, '\0'};
    // The over-limit case writes clean + ";" + 65536 - clean.size() x's, 65537 bytes in all.
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string said;
        int status;
    } cases[] = {
        {"a UTF-8 mark", [&] { app.WriteFile("lumora.inix", "\xEF\xBB\xBF" + clean); },
         ": read\n  warning: starts with a UTF-8 byte order mark: older versions of the programs lose the section on "
         "its first line",
         modCheckSettings::CHECK_WARNINGS},
        {"saved as UTF-16", [&] { app.WriteFile("lumora.inix", utf16); },
         "  warning: is saved as UTF-16 (\"Unicode\"): older versions of the programs may not read it at all",
         modCheckSettings::CHECK_WARNINGS},
        {"a folder", [&] { fs::create_directories(app.Path() / "lumora.inix"); },
         "lumora.inix: not read\n  warning: is a folder, not a regular file: counted as missing",
         modCheckSettings::CHECK_WARNINGS},
        {"one byte over the limit", [&] { app.WriteFile("lumora.inix", clean + ";" + std::string(65536 - clean.size(), 'x')); },
         "lumora.inix: not read\n  warning: is larger than the limit of 65536 bytes: 65537 bytes: counted as missing",
         modCheckSettings::CHECK_WARNINGS},
        {"no key file", [&] { app.WriteFile("lumora.inix", clean); fs::remove(app.Path() / "Lumora.keys"); },
         "Lumora.keys: missing\n  warning: is missing: the local station's products cannot be asked",
         modCheckSettings::CHECK_WARNINGS},
        {"no file at all", [&] { fs::remove(app.Path() / "Lumora.keys"); }, "no file could be read\n",
         modCheckSettings::CHECK_NOTHING_READ},
        {"nothing but folders",
         [&] {
             // The loop below has already removed the other two files, so every name ends up a
             // folder.
             fs::remove(app.Path() / "Lumora.keys");
             for (const char* name : {"lumora.inix", "lumora-scan.inix", "Lumora.keys"}) fs::create_directories(app.Path() / name);
         },
         "no file could be read\n", modCheckSettings::CHECK_NOTHING_READ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no files at all, remove_all also clearing a folder an earlier case
        // made. A full key file is then written before make runs.
        for (const char* name : {"lumora.inix", "lumora-scan.inix", "Lumora.keys"}) fs::remove_all(app.Path() / name);
        FullKeyFile().WriteTo(app);
        c.make();
        const CheckRun run = Check();
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << c.said << " not in:\n" << run.out;
    }
}

// The key file: each brand's KEY and IV, and the defaults of section CIPHER, said present,
// missing or malformed; not one value is ever printed.
TEST_F(CheckSettingsTest, KeyMaterialIsCheckedWithoutShowingAValue) {
    const std::string key = ByteValues(32, 41, 3), iv = ByteValues(16, 77, 5);
    struct Case {
        const char* name;
        testsupport::KeyFile keys;
        std::vector<std::string> said;
    } cases[] = {
        {"a brand without its section",
         testsupport::KeyFile().Cipher(testsupport::TEST_DEFAULT_IV, testsupport::TEST_DEFAULT_KEY).Brand("KPS", key, iv),
         {"  [MPS] KEY (missing)\n    warning: brand MPS has no KEY", "  [NPS] IV (missing)\n    warning: brand NPS has no IV"}},
        {"a key one value short", FullKeyFile("TPS", ByteValues(31, 41, 3)),
         {"  [TPS] KEY (malformed)\n    warning: KEY of brand TPS is not 32 whole numbers from 0 to 255"}},
        {"a default IV that is no hex", testsupport::KeyFile().Cipher("00112233445566778899AABBCCDDEEFG", testsupport::TEST_DEFAULT_KEY),
         {"  [CIPHER] IV (malformed)\n    warning: the default IV of section CIPHER is not 32 hexadecimal digits"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.keys.WriteTo(app);
        const CheckRun run = Check();
        EXPECT_EQ(run.status, modCheckSettings::CHECK_WARNINGS) << run.out;
        for (const auto& text : c.said) EXPECT_NE(run.out.find(text), std::string::npos) << text << " not in:\n" << run.out;
        // None of these texts may appear anywhere in the report, whatever the case's key file
        // holds.
        for (const std::string& secret : std::vector<std::string>{key, iv, std::string(testsupport::TEST_DEFAULT_KEY), std::string("41,44")})
            EXPECT_EQ(run.out.find(secret), std::string::npos) << "a key value is printed:\n" << run.out;
    }
}

// With --json, one object a file and a key, one a line, with the texts escaped as the entries'.
TEST_F(CheckSettingsTest, JsonGivesOneObjectAKey) {
    // FOLDER ends in a comment with quotes and a backslash, and FILE holds the control byte 0x01,
    // so that JSON escaping is exercised.
    app.WriteFile("lumora.inix", "[TRACE]\r\nFOLDER=" + Logs() + "   ; \"old\" \\ folder\r\nFILE=a\x01z\r\n");
    FullKeyFile().WriteTo(app);
    const CheckRun run = Check({"--check-settings", "--json"});
    EXPECT_EQ(run.status, modCheckSettings::CHECK_WARNINGS);
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Per settings file: itself, 4 TRACE and 4 DISCOVERY keys; the key file: itself, 2 defaults, 2 a brand.
    ASSERT_EQ(lines.size(), 2 * 9 + 1 + 2 + 2 * 6) << run.out;
    for (const auto& line : lines) EXPECT_TRUE(line.front() == '{' && line.back() == '}') << line;
    std::string logs;
    // Backslashes in the logs path are doubled, as they are in a JSON string.
    for (const char c : Logs()) logs += c == '\\' ? std::string("\\\\") : std::string(1, c);
    EXPECT_NE(run.out.find("\"section\":\"TRACE\",\"key\":\"FOLDER\",\"state\":\"set\",\"value\":\"" + logs +
                           "   ; \\\"old\\\" \\\\ folder\",\"warnings\":[\"FOLDER: \\\"; \\\"old\\\" \\\\ folder\\\" "
                           "after blanks is part of the value"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"key\":\"FILE\",\"state\":\"set\",\"value\":\"a\\u0001z\""), std::string::npos) << run.out;
    // A file's own object carries null section, key and value, and no warnings.
    EXPECT_NE(run.out.find("\"section\":null,\"key\":null,\"state\":\"read\",\"value\":null,\"warnings\":[]}"),
              std::string::npos)
        << run.out;
    // Key material is given a state with a null value.
    EXPECT_NE(run.out.find("\"section\":\"KPS\",\"key\":\"KEY\",\"state\":\"present\",\"value\":null"), std::string::npos)
        << run.out;
}

// --check-settings accepts no option but --json. Any other gives EXIT_ERROR, nothing on standard
// output, and the option named on standard error.
TEST_F(CheckSettingsTest, OtherOptionsAreRefusedAndHelpNamesTheCheck) {
    const CheckRun run = Check({"--check-settings", "--wait", "1"});
    EXPECT_EQ(run.status, modScan::EXIT_ERROR);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("--check-settings takes only --json, not \"--wait\""), std::string::npos) << run.err;
}
