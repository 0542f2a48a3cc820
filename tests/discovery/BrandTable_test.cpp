// The brand table: six rows in a fixed order with their ports, key and IV texts derived from the key
// file, look-ups without regard to case, and key material that never reaches a trace item.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cipher/modCrypter.h"
#include "discovery/BrandTable.h"
#include "platform/ErrorValue.h"
#include "support/KeyFile.h"
#include "support/TempAppFolder.h"
#include "trace/Trace.h"

namespace {

// These are the six short codes in the order the table must hold its rows. A code's index here is
// the r passed to KeyFirst and IvFirst, so the key file and the expectations match by position.
const std::vector<std::string> SHORT_CODES = {"KPS", "MPS", "TPS", "KFPS", "OPS", "NPS"};

using testsupport::ByteValues;
using testsupport::ByteValuesHex;

// Brand r gets key values 40*r, 40*r+1, ... and IV values 248+r, 249+r, ... (mod 256), so that the
// KPS key starts with 0 to 15 (leading zeros, A to F) and every IV wraps past 255.
unsigned KeyFirst(std::size_t r) { return static_cast<unsigned>(40 * r); }
// For KPS (r = 0) the IV is 248 to 255 then 0 to 7. For NPS (r = 5) it is 253 to 255 then 0 to 12.
// The NPS key starts at 200 and ends at 231 without wrapping.
unsigned IvFirst(std::size_t r) { return static_cast<unsigned>(248 + r); }

// This builds the whole key file in memory: the cipher defaults, then one section per code in
// SHORT_CODES order with 32 KEY and 16 IV values. The tests that cut out [MPS] up to [TPS] rely on
// MPS coming directly before TPS.
std::string AllBrands() {
    testsupport::KeyFile file;
    file.Cipher("7AD63E7DCFA0E653C1A9E7340B6D2F58", "5E25C632F94DE82DE3A35B06EFBBF4A86252850FD9ACFBC5E3EFEF8E5196F8E8");
    for (std::size_t r = 0; r < SHORT_CODES.size(); ++r)
        file.Brand(SHORT_CODES[r], ByteValues(32, KeyFirst(r)), ByteValues(16, IvFirst(r)));
    return file.Contents();
}

// Returns true only if every character is a digit or A to F. Lower-case hex fails and empty text
// passes, so the callers also check the length.
bool IsUpperHex(const std::string& text) {
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'A' || c > 'F')) return false;
    }
    return true;
}

// Binary mode keeps the bytes as written, so two reads of an unchanged trace file compare equal.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets a fresh folder holding the full key file and a table that has not been loaded.
// The tests call LoadBrandTable themselves, so the unloaded state can be checked.
class BrandTableTest : public ::testing::Test {
protected:
    void SetUp() override { app.WriteFile("Lumora.keys", AllBrands()); }
    testsupport::TempAppFolder app;
    BrandTable table;
};

}  // namespace

// Each row is checked both by index and through the code look-ups. This pins the row order, the
// port pair and the long code together: UDP ports are ten apart from 3600 and TCP ports from 3500,
// except NPS at 3690/3590.
TEST_F(BrandTableTest, SixRowsInOrderWithTheirPorts) {
    struct Row {
        const char* brand;
        const char* code;
        std::int32_t udp, tcp;
    };
    const std::vector<Row> expected = {
        {"KORVAN", "KPS", 3600, 3500}, {"MARLOW", "MPS", 3610, 3510},       {"TELVIR", "TPS", 3620, 3520},
        {"KORVANFRANCE", "KFPS", 3630, 3530}, {"ORBIS", "OPS", 3640, 3540}, {"NIVALE", "NPS", 3690, 3590},
    };
    table.LoadBrandTable();
    ASSERT_EQ(table.Count(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Row& e = expected[i];
        SCOPED_TRACE(e.code);
        const BrandRow& row = table.Item(i);
        EXPECT_EQ(row.BrandCode, e.brand);
        EXPECT_EQ(row.ShortBrandCode, e.code);
        EXPECT_EQ(row.UDPPort, e.udp);
        EXPECT_EQ(row.TCPPort, e.tcp);
        EXPECT_EQ(table.GetDefaultUDPPort(e.code), e.udp);
        EXPECT_EQ(table.GetDefaultTCPPort(e.code), e.tcp);
        EXPECT_EQ(table.GetBrandCode(e.code), e.brand);
    }
}

// Item(code) gives the very row that Item(5) gives, since the addresses are equal, not a copy.
TEST_F(BrandTableTest, LookUpsIgnoreCase) {
    table.LoadBrandTable();
    for (const std::string code : {"nps", "Nps", "nPS"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(table.GetDefaultUDPPort(code), 3690);
        EXPECT_EQ(table.GetDefaultTCPPort(code), 3590);
        EXPECT_EQ(table.GetBrandKeyHex(code), table.GetBrandKeyHex("NPS"));
        EXPECT_EQ(table.GetBrandIvHex(code), table.GetBrandIvHex("NPS"));
        EXPECT_EQ(table.GetBrandCode(code), "NIVALE");
        EXPECT_EQ(&table.Item(code), &table.Item(5));
    }
    EXPECT_EQ(table.GetDefaultUDPPort("kfps"), 3630);
    EXPECT_EQ(table.GetBrandCode("kps"), "KORVAN");
}

// Each text has two upper-case digits per value: 32 key values give 64 characters and 16 IV values
// give 32. Each text must equal the hex of that brand's values in the file.
TEST_F(BrandTableTest, KeyAndIvTextsComeFromTheBrandsLists) {
    table.LoadBrandTable();
    for (std::size_t r = 0; r < SHORT_CODES.size(); ++r) {
        const std::string& code = SHORT_CODES[r];
        SCOPED_TRACE(code);
        const std::string key = table.GetBrandKeyHex(code);
        const std::string iv = table.GetBrandIvHex(code);
        EXPECT_EQ(key.size(), 64u);
        EXPECT_EQ(iv.size(), 32u);
        EXPECT_TRUE(IsUpperHex(key)) << key;
        EXPECT_TRUE(IsUpperHex(iv)) << iv;
        EXPECT_EQ(key, ByteValuesHex(32, KeyFirst(r)));
        EXPECT_EQ(iv, ByteValuesHex(16, IvFirst(r)));
        EXPECT_EQ(table.KeyStatus(code), BrandKeyStatus::Loaded);
    }
    // Values below 16 keep their leading zero: 0, 1, ..., 15 then 16.
    EXPECT_EQ(table.GetBrandKeyHex("KPS").substr(0, 34), "000102030405060708090A0B0C0D0E0F10");
    // IvFirst(0) is 248, so the KPS IV runs F8 to FF, wraps, and ends 00 to 07.
    EXPECT_EQ(table.GetBrandIvHex("KPS"), "F8F9FAFBFCFDFEFF0001020304050607");
}

// A code that is too short, too long, has a leading blank, or is a long brand code finds no row.
// Ports fall back to 0 and texts to empty text, while GetBrandCode raises error 5 and Item(code)
// raises ErrorValue.
TEST_F(BrandTableTest, UnknownCodeGivesZeroPortsAndEmptyTexts) {
    table.LoadBrandTable();
    for (const std::string code : {"XPS", "", "KP", "KPSX", " KPS", "KORVAN"}) {
        SCOPED_TRACE("[" + code + "]");
        EXPECT_FALSE(table.Exists(code));
        EXPECT_EQ(table.GetDefaultUDPPort(code), 0);
        EXPECT_EQ(table.GetDefaultTCPPort(code), 0);
        EXPECT_EQ(table.GetBrandKeyHex(code), "");
        EXPECT_EQ(table.GetBrandIvHex(code), "");
        EXPECT_EQ(table.KeyStatus(code), BrandKeyStatus::Missing);
        try {
            table.GetBrandCode(code);
            ADD_FAILURE() << "no error raised";
        } catch (const ErrorValue& e) {
            EXPECT_EQ(e.Number, 5);
            EXPECT_EQ(e.Description, "Invalid procedure call or argument");
        }
        EXPECT_THROW(table.Item(code), ErrorValue);
    }
}

// Before loading there are no rows, so look-ups give 0 or empty text and Item(0) raises error 9.
// After loading, index 6 is one past the six rows.
TEST_F(BrandTableTest, EmptyTableFindsNothingUntilLoaded) {
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.GetDefaultUDPPort("KPS"), 0);
    EXPECT_EQ(table.GetBrandKeyHex("KPS"), "");
    try {
        table.Item(0);
        ADD_FAILURE() << "no error raised";
    } catch (const ErrorValue& e) {
        EXPECT_EQ(e.Number, 9);
    }
    table.LoadBrandTable();
    EXPECT_THROW(table.Item(6), ErrorValue);
    // Loading again rebuilds the same six rows rather than adding to them.
    table.LoadBrandTable();
    EXPECT_EQ(table.Count(), 6u);
}

// A brand is Loaded only when both lists load. A Malformed list outweighs a Missing one, as the
// last case shows: a bad KEY with no IV is Malformed.
TEST_F(BrandTableTest, MissingOrMalformedMaterialLeavesOnlyThatBrandWithoutKeys) {
    struct Case {
        const char* name;
        std::string mpsSection;  // replaces the [MPS] section
        BrandKeyStatus status;
    };
    const std::vector<Case> cases = {
        {"no section", "", BrandKeyStatus::Missing},
        {"no IV", "[MPS]\nKEY=" + ByteValues(32, 40) + "\n", BrandKeyStatus::Missing},
        {"empty KEY", "[MPS]\nKEY=\nIV=" + ByteValues(16, IvFirst(1)) + "\n", BrandKeyStatus::Missing},
        {"KEY of 31 values", "[MPS]\nKEY=" + ByteValues(31, 40) + "\nIV=" + ByteValues(16, IvFirst(1)) + "\n",
         BrandKeyStatus::Malformed},
        {"IV value 256", "[MPS]\nKEY=" + ByteValues(32, 40) + "\nIV=256," + ByteValues(15, 1) + "\n",
         BrandKeyStatus::Malformed},
        {"IV not a number", "[MPS]\nKEY=" + ByteValues(32, 40) + "\nIV=x," + ByteValues(15, 1) + "\n",
         BrandKeyStatus::Malformed},
        {"malformed KEY, missing IV", "[MPS]\nKEY=1,2,three\n", BrandKeyStatus::Malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = AllBrands();
        const auto begin = file.find("[MPS]");
        const auto end = file.find("[TPS]");
        // This replaces everything from [MPS] up to, but not including, [TPS]. An empty case text
        // drops the section altogether.
        file.replace(begin, end - begin, c.mpsSection);
        app.WriteFile("Lumora.keys", file);

        // The status changes from case to case on the same table object, so each call reads the
        // rewritten file again.
        table.LoadBrandTable();
        EXPECT_EQ(table.KeyStatus("MPS"), c.status);
        EXPECT_EQ(table.GetBrandKeyHex("MPS"), "");
        EXPECT_EQ(table.GetBrandIvHex("MPS"), "");
        // The row itself is still there.
        EXPECT_EQ(table.GetDefaultUDPPort("MPS"), 3610);
        // The neighbours keep their keys.
        EXPECT_EQ(table.GetBrandKeyHex("KPS"), ByteValuesHex(32, 0));
        EXPECT_EQ(table.GetBrandIvHex("TPS"), ByteValuesHex(16, IvFirst(2)));
    }
}

TEST_F(BrandTableTest, NoKeyFileLeavesEveryBrandWithoutKeys) {
    // Without a key file the six rows and their ports are still built; only the key material is
    // absent.
    std::filesystem::remove(app.Path() / "Lumora.keys");
    table.LoadBrandTable();
    ASSERT_EQ(table.Count(), 6u);
    for (const std::string& code : SHORT_CODES) {
        EXPECT_EQ(table.KeyStatus(code), BrandKeyStatus::Missing) << code;
        EXPECT_EQ(table.GetBrandKeyHex(code), "") << code;
        EXPECT_EQ(table.GetBrandIvHex(code), "") << code;
    }
    EXPECT_EQ(table.GetDefaultTCPPort("KPS"), 3500);
}

TEST_F(BrandTableTest, AnExplicitKeyFileIsReadInsteadOfTheApplicationFolders) {
    const auto other = app.WriteFile("elsewhere/site.keys", "[OPS]\nKEY=" + ByteValues(32, 7) + "\nIV=" + ByteValues(16, 9) + "\n");
    // Only the given file is read. KPS is not in it, so KPS gets no key, even though the folder's
    // file holds every brand.
    table.LoadBrandTable(other.string());
    EXPECT_EQ(table.GetBrandKeyHex("OPS"), ByteValuesHex(32, 7));
    EXPECT_EQ(table.GetBrandIvHex("OPS"), ByteValuesHex(16, 9));
    EXPECT_EQ(table.GetBrandKeyHex("KPS"), "");
}

TEST_F(BrandTableTest, BrandTextsDriveTheCipher) {
    // Known answer for key 00..1F and IV F8..FF 00..07 (row KPS of this file) on "GETP".
    table.LoadBrandTable();
    modCrypter::ByteArray cipher;
    ASSERT_EQ(modCrypter::EncryptPayload(modCrypter::TextToBytes("GETP"), cipher, table.GetBrandIvHex("KPS"),
                                         table.GetBrandKeyHex("KPS"), false),
              modCrypter::CRYPT_OK);
    const modCrypter::ByteArray expected = {0x5C, 0xD2, 0xC3, 0xD3, 0xEB, 0x8F, 0xDE, 0xD8,
                                            0x03, 0x17, 0xFA, 0x5A, 0xC4, 0x89, 0x84, 0x1C};
    EXPECT_EQ(cipher, expected);
    modCrypter::ByteArray plain;
    // The same brand's texts must give back the four bytes. The next check requires that another
    // brand's texts do not return CRYPT_OK.
    EXPECT_EQ(modCrypter::DecryptPayload(cipher, plain, table.GetBrandIvHex("KPS"), table.GetBrandKeyHex("KPS"), false),
              modCrypter::CRYPT_OK);
    EXPECT_EQ(modCrypter::BytesToText(plain), "GETP");
    // Another brand's key does not open it.
    EXPECT_NE(modCrypter::DecryptPayload(cipher, plain, table.GetBrandIvHex("MPS"), table.GetBrandKeyHex("MPS"), false),
              modCrypter::CRYPT_OK);
}

TEST_F(BrandTableTest, ShippedKeyFileLoadsEveryBrand) {
    // The path is given explicitly, so the shipped file is read rather than the one SetUp wrote.
    table.LoadBrandTable(std::string(LUMORA_SOURCE_DIR) + "/config/Lumora.keys");
    for (const std::string& code : SHORT_CODES) {
        EXPECT_EQ(table.KeyStatus(code), BrandKeyStatus::Loaded) << code;
        EXPECT_EQ(table.GetBrandKeyHex(code).size(), 64u) << code;
        EXPECT_EQ(table.GetBrandIvHex(code).size(), 32u) << code;
    }
}

class BrandTableTraceTest : public BrandTableTest {
protected:
    // ResetForTests runs before InitTrace and again in TearDown, so trace state does not carry
    // from one test into the next. The ASSERTs stop the test if no trace file was opened.
    void SetUp() override {
        BrandTableTest::SetUp();
        Trace::ResetForTests();
        ASSERT_TRUE(Trace::InitTrace(6, app.PathText(), "keys", 0));
        tracePath = Trace::TraceFileName();
        ASSERT_FALSE(tracePath.empty());
    }
    void TearDown() override { Trace::ResetForTests(); }
    std::string tracePath;
};

TEST_F(BrandTableTraceTest, MissingMaterialWritesNoTraceItem) {
    // Missing material counts as no fault: loading without a key file leaves the trace file byte
    // for byte unchanged.
    std::filesystem::remove(app.Path() / "Lumora.keys");
    const std::string before = ReadAll(tracePath);
    table.LoadBrandTable();
    EXPECT_EQ(ReadAll(tracePath), before);
}

TEST_F(BrandTableTraceTest, MalformedMaterialIsTracedWithoutItsValues) {
    // MPS: a KEY of 31 good values (every one of them secret), a good IV; the other brands load.
    std::string file = AllBrands();
    const auto begin = file.find("[MPS]");
    const auto end = file.find("[TPS]");
    file.replace(begin, end - begin, "[MPS]\nKEY=" + ByteValues(31, 40) + "\nIV=" + ByteValues(16, IvFirst(1)) + "\n");
    app.WriteFile("Lumora.keys", file);
    // This reads the trace file after it was opened but before loading, so the header alone can be
    // shown to lack the strings looked for later.
    const std::string before = ReadAll(tracePath);

    table.LoadBrandTable();
    // Cipher calls with good and bad material in the same session.
    modCrypter::ByteArray out;
    modCrypter::EncryptPayload(modCrypter::TextToBytes("GETP"), out, table.GetBrandIvHex("KPS"),
                               table.GetBrandKeyHex("KPS"), false);
    modCrypter::DecryptPayload(out, out, table.GetBrandIvHex("TPS"), table.GetBrandKeyHex("TPS"), false);
    // The empty IV and key texts are what a brand without keys yields. The results are not
    // checked; only the trace written during these calls matters.
    modCrypter::EncryptPayload(out, out, "", "", false);

    // The header names neither the brand nor the fault, so finding both means the item was written.
    const std::string trace = ReadAll(tracePath);
    EXPECT_EQ(before.find("malformed"), std::string::npos);
    EXPECT_EQ(before.find("type=\"1\""), std::string::npos);
    EXPECT_NE(trace.find("KEY of brand MPS is malformed"), std::string::npos) << trace;
    EXPECT_NE(trace.find("type=\"1\""), std::string::npos) << trace;
    EXPECT_EQ(table.KeyStatus("MPS"), BrandKeyStatus::Malformed);

    // No key material in any form: the file's lists, their hex texts, the cipher defaults.
    std::vector<std::string> secrets = {ByteValues(31, 40), ByteValues(16, IvFirst(1)), "7AD63E7DCFA0E653", "5E93F342FF308200"};
    for (std::size_t r = 0; r < SHORT_CODES.size(); ++r) {
        secrets.push_back(ByteValues(32, KeyFirst(r)).substr(0, 20));
        secrets.push_back(ByteValuesHex(32, KeyFirst(r)).substr(0, 16));
        secrets.push_back(ByteValuesHex(16, IvFirst(r)).substr(0, 16));
    }
    for (const std::string& secret : secrets) {
        EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
    }
}
