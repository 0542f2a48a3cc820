// Reading the key file: the cipher defaults, and the decimal KEY and IV lists of a brand, where a
// malformed list is told apart from a missing one.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "CipherTestSupport.h"
#include "cipher/modKeyMaterial.h"
#include "support/KeyFile.h"
#include "support/TempAppFolder.h"

using modKeyMaterial::KeyListStatus;

using testsupport::ByteValues;

// The expected path is built from the TempAppFolder object's folder, so KeyFilePath follows that
// folder; the object must exist before the call.
TEST(KeyMaterial, KeyFileLivesInTheApplicationFolder) {
    testsupport::TempAppFolder app;
    EXPECT_EQ(modKeyMaterial::KeyFilePath(), app.PathText() + "/Lumora.keys");
}

// With no file, both defaults come back as empty text. The written file shows that a line starting
// with a semicolon is skipped, that key names match whatever their case (iv, Key), that blanks
// around a value are dropped, and that the text comes back as written, lower-case ab and all.
TEST(KeyMaterial, CipherDefaultsAreReadAsWrittenOrEmptyWhenMissing) {
    testsupport::TempAppFolder app;
    const std::string path = modKeyMaterial::KeyFilePath();
    EXPECT_EQ(modKeyMaterial::DefaultIvHex(platform::ProfileFile(path)), "");
    EXPECT_EQ(modKeyMaterial::DefaultKeyHex(platform::ProfileFile(path)), "");

    app.WriteFile("Lumora.keys", "; comment\n[cipher]\n  iv = 00112233445566778899AABBCCDDEEFF  \nKey=ab\n");
    EXPECT_EQ(modKeyMaterial::DefaultIvHex(platform::ProfileFile(path)), "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(modKeyMaterial::DefaultKeyHex(platform::ProfileFile(path)), "ab");
}

TEST(KeyMaterial, ShippedKeyFileHoldsTheCipherDefaultsAndEveryBrand) {
    // This reads the shipped file in the source tree; the ASSERT ends the test with one failure if
    // that file is absent.
    const std::string path = std::string(LUMORA_SOURCE_DIR) + "/config/Lumora.keys";
    ASSERT_TRUE(std::ifstream(path).good());
    EXPECT_EQ(modKeyMaterial::DefaultIvHex(platform::ProfileFile(path)), ciphertest::DEFAULT_IV);
    EXPECT_EQ(modKeyMaterial::DefaultKeyHex(platform::ProfileFile(path)), ciphertest::DEFAULT_KEY);
    // keys holds each brand's KEY read so far. Every new key is checked against all earlier ones,
    // so any two equal keys among the six fail.
    std::vector<std::vector<std::uint8_t>> keys;
    for (const char* brand : {"KPS", "MPS", "TPS", "KFPS", "OPS", "NPS"}) {
        SCOPED_TRACE(brand);
        std::vector<std::uint8_t> key, iv;
        EXPECT_EQ(modKeyMaterial::ReadByteList(brand, "KEY", 32, key, platform::ProfileFile(path)), KeyListStatus::Loaded);
        EXPECT_EQ(modKeyMaterial::ReadByteList(brand, "IV", 16, iv, platform::ProfileFile(path)), KeyListStatus::Loaded);
        for (const auto& other : keys) EXPECT_NE(key, other) << "two brands share a key";
        keys.push_back(key);
    }
}

TEST(KeyMaterial, ByteListsAreParsedOrToldMalformedOrMissing) {
    struct Case {
        const char* name;
        std::string line;  // the KEY line of section [MPS]; empty: no KEY line at all
        KeyListStatus status;
    };
    // The three Loaded cases all give the values 250 to 255 then 0 to 9. Three-digit zeros load,
    // while four digits are Malformed even though 0010 is ten. An empty or blank value counts as
    // Missing.
    const std::vector<Case> cases = {
        {"sixteen values", "KEY=" + ByteValues(16, 250), KeyListStatus::Loaded},
        {"blanks around values", "KEY= 250 ,251,252 , 253,254,255,0,1,2,3,4,5,6,7,8, 9 ", KeyListStatus::Loaded},
        {"leading zeros", "KEY=250,251,252,253,254,255,000,001,002,003,004,005,006,007,008,009",
         KeyListStatus::Loaded},
        {"no KEY line", "", KeyListStatus::Missing},
        {"empty value", "KEY=", KeyListStatus::Missing},
        {"only blanks", "KEY=   ", KeyListStatus::Missing},
        {"fifteen values", "KEY=" + ByteValues(15, 250), KeyListStatus::Malformed},
        {"seventeen values", "KEY=" + ByteValues(17, 250), KeyListStatus::Malformed},
        {"trailing comma", "KEY=" + ByteValues(16, 250) + ",", KeyListStatus::Malformed},
        {"empty value inside", "KEY=250,,252,253,254,255,0,1,2,3,4,5,6,7,8,9", KeyListStatus::Malformed},
        {"256", "KEY=256," + ByteValues(15, 1), KeyListStatus::Malformed},
        {"negative", "KEY=-1," + ByteValues(15, 1), KeyListStatus::Malformed},
        {"plus sign", "KEY=+1," + ByteValues(15, 1), KeyListStatus::Malformed},
        {"hex", "KEY=0x10," + ByteValues(15, 1), KeyListStatus::Malformed},
        {"letters", "KEY=1a," + ByteValues(15, 1), KeyListStatus::Malformed},
        {"four digits", "KEY=0010," + ByteValues(15, 1), KeyListStatus::Malformed},
        {"blank inside a number", "KEY=1 0," + ByteValues(15, 1), KeyListStatus::Malformed},
        {"semicolons", "KEY=" + std::string("1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16"), KeyListStatus::Malformed},
    };
    testsupport::TempAppFolder app;
    const std::string path = modKeyMaterial::KeyFilePath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The [KPS] section comes before the case's line and IV comes after it, so reading the
        // wrong section or the next key shows up.
        app.WriteFile("Lumora.keys", "[KPS]\nKEY=" + ByteValues(16, 1) + "\n[MPS]\n" + c.line + "\nIV=1\n");
        // The 7s let the else branch show that a failed read leaves the output as it was, neither
        // cleared nor partly filled.
        std::vector<std::uint8_t> values = {7, 7, 7};
        EXPECT_EQ(modKeyMaterial::ReadByteList("MPS", "KEY", 16, values, platform::ProfileFile(path)), c.status);
        if (c.status == KeyListStatus::Loaded) {
            // 250 is FA, so the values give FAFBFCFDFEFF and then 00 to 09.
            EXPECT_EQ(modKeyMaterial::BytesToHex(values), "FAFBFCFDFEFF00010203040506070809");
        } else {
            EXPECT_EQ(values, (std::vector<std::uint8_t>{7, 7, 7}));
        }
    }
}

// An absent file and a file without [KPS] both give Missing. The last call finds [MPS] KEY through
// lower-case names, so section and key names are matched without regard to case.
TEST(KeyMaterial, MissingFileOrSectionIsMissingNotMalformed) {
    testsupport::TempAppFolder app;
    const std::string path = modKeyMaterial::KeyFilePath();
    std::vector<std::uint8_t> values;
    EXPECT_EQ(modKeyMaterial::ReadByteList("KPS", "KEY", 32, values, platform::ProfileFile(path)), KeyListStatus::Missing);
    app.WriteFile("Lumora.keys", "[MPS]\nKEY=" + ByteValues(32, 0) + "\n");
    EXPECT_EQ(modKeyMaterial::ReadByteList("KPS", "KEY", 32, values, platform::ProfileFile(path)), KeyListStatus::Missing);
    EXPECT_EQ(modKeyMaterial::ReadByteList("mps", "key", 32, values, platform::ProfileFile(path)), KeyListStatus::Loaded);
}

TEST(KeyMaterial, HexTextIsUpperCaseWithTwoDigitsPerValue) {
    // Each value becomes exactly two upper-case digits: 9 gives 09, 10 gives 0A, 171 gives AB and
    // 255 gives FF. An empty list gives empty text.
    EXPECT_EQ(modKeyMaterial::BytesToHex({0, 9, 10, 15, 16, 160, 171, 255}), "00090A0F10A0ABFF");
    EXPECT_EQ(modKeyMaterial::BytesToHex({}), "");
}
