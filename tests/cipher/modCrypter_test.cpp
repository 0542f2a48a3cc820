// The payload cipher: known answers of AES-256-CBC with PKCS#7 padding, the text mode, the default
// key material of the key file, and failures that leave the output as the caller passed it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CipherTestSupport.h"
#include "cipher/modCrypter.h"
#include "platform/ErrorValue.h"
#include "support/KeyFile.h"
#include "support/TempAppFolder.h"

using namespace modCrypter;
using ciphertest::Bytes;
using ciphertest::Hex;
using ciphertest::ToHex;

namespace {

// A 64-digit key text gives 32 bytes and the 32-digit IV text gives 16, the lengths the routines
// require.
constexpr const char* KAT_KEY = "603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4";
constexpr const char* KAT_IV = "000102030405060708090A0B0C0D0E0F";

struct KnownAnswer {
    std::string plain;
    std::string cipherHex;  // from the command-line tool of the cipher library, computed once
};

// Cipher lengths follow 16 * (n / 16 + 1). The 0- and 11-byte texts give 16 bytes, the 16-byte
// text gives 32, and the 35-byte text gives 48, which is 96 hex digits.
const std::vector<KnownAnswer>& KnownAnswers() {
    static const std::vector<KnownAnswer> cases = {
        {"", "7E9248E5D829CA7593F0C549DB2F5B8C"},
        {"GETP;QUINTA", "F24E4B43ADD212E7645CFDD5621B60CF"},
        {"0123456789ABCDEF", "0E149BABBBA1300359506C47887D6F4583CC669EC57DE7242117B4330B097F05"},
        {"Lumora payload cipher, thirty-three",
         "714E61AFC7986E188CAF51FD7CF6CF8938FD8E572D072B4B2DB9808DFA3984F02E4EA5933048FA86362189B7EA990763"},
    };
    return cases;
}

// Every test gets an application folder of its own; most want the default material in it.
class CrypterTest : public ::testing::Test {
protected:
    // The key file gets a CIPHER section with the default IV and key. TempAppFolder is fresh for
    // each test, so tests that rewrite or remove the file cannot affect one another.
    void SetUp() override { testsupport::KeyFile().Cipher(ciphertest::DEFAULT_IV, ciphertest::DEFAULT_KEY).WriteTo(app); }
    testsupport::TempAppFolder app;
};

// Outputs start as these four bytes, so any write by a failing call shows, and a successful call
// must replace them, not append to them.
const ByteArray SENTINEL = {0xDE, 0xAD, 0xBE, 0xEF};

}  // namespace

TEST_F(CrypterTest, EncryptMatchesKnownAnswersAndDecryptReversesThem) {
    for (const KnownAnswer& c : KnownAnswers()) {
        SCOPED_TRACE(c.plain);
        ByteArray cipher = SENTINEL;
        ASSERT_EQ(EncryptPayload(Bytes(c.plain), cipher, KAT_IV, KAT_KEY, false), CRYPT_OK);
        EXPECT_EQ(ToHex(cipher), c.cipherHex);
        // The padding rule in numbers: 11 plain bytes give 16 cipher bytes, and 16 give 32.
        EXPECT_EQ(cipher.size(), 16 * (c.plain.size() / 16 + 1));

        ByteArray plain = SENTINEL;
        ASSERT_EQ(DecryptPayload(Hex(c.cipherHex), plain, KAT_IV, KAT_KEY, false), CRYPT_OK);
        EXPECT_EQ(plain, Bytes(c.plain));
    }
}

// A plain text that fills whole blocks still gets a full block of padding.
TEST_F(CrypterTest, SixteenPlainBytesGiveThirtyTwoCipherBytes) {
    ByteArray cipher;
    ASSERT_EQ(EncryptPayload(ByteArray(16, 0x41), cipher, KAT_IV, KAT_KEY, false), CRYPT_OK);
    EXPECT_EQ(cipher.size(), 32u);
}

TEST_F(CrypterTest, CipherLengthFollowsPaddingRuleForEveryLengthAcrossBlocks) {
    // Lengths 0 to 49 cross the boundaries at 16, 32 and 48. The bytes i * 37 + 5 wrap modulo 256
    // and vary within each block.
    for (std::size_t n = 0; n <= 49; ++n) {
        ByteArray plainIn(n);
        for (std::size_t i = 0; i < n; ++i) plainIn[i] = static_cast<std::uint8_t>(i * 37 + 5);
        ByteArray cipher;
        ASSERT_EQ(EncryptPayload(plainIn, cipher, KAT_IV, KAT_KEY, false), CRYPT_OK) << n;
        EXPECT_EQ(cipher.size(), 16 * (n / 16 + 1)) << n;
        ByteArray plainOut;
        ASSERT_EQ(DecryptPayload(cipher, plainOut, KAT_IV, KAT_KEY, false), CRYPT_OK) << n;
        EXPECT_EQ(plainOut, plainIn) << n;
    }
}

TEST_F(CrypterTest, LowerCaseHexKeyTextsGiveTheSameCipher) {
    std::string key = KAT_KEY;
    std::string iv = KAT_IV;
    for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (char& ch : iv) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    ByteArray cipher;
    ASSERT_EQ(EncryptPayload(Bytes("GETP;QUINTA"), cipher, iv, key, false), CRYPT_OK);
    EXPECT_EQ(ToHex(cipher), "F24E4B43ADD212E7645CFDD5621B60CF");
}

// In text mode, the output bytes are the Base64 characters of the cipher bytes, and decryption
// decodes them first.
TEST_F(CrypterTest, TextModeCarriesTheBase64FormOfTheCipherBytes) {
    for (const KnownAnswer& c : KnownAnswers()) {
        SCOPED_TRACE(c.plain);
        ByteArray text;
        ASSERT_EQ(EncryptPayload(Bytes(c.plain), text, KAT_IV, KAT_KEY, true), CRYPT_OK);
        EXPECT_EQ(BytesToText(text), BytesToBase64(Hex(c.cipherHex)));

        ByteArray plain;
        ASSERT_EQ(DecryptPayload(text, plain, KAT_IV, KAT_KEY, true), CRYPT_OK);
        EXPECT_EQ(plain, Bytes(c.plain));
    }
}

TEST_F(CrypterTest, TextModeDecryptRefusesTextThatIsNotBase64) {
    // The first text is 23 characters, one short of a multiple of four; the second holds a
    // character outside the alphabet.
    for (const std::string bad : {"xkT1P2yfmI6KG3Ual6BxbA=", "xkT1P2yfmI6KG3Ual6Bx!A==", "not base64 at all"}) {
        SCOPED_TRACE(bad);
        ByteArray plain = SENTINEL;
        // The decoding error comes back as a status here, while Base64ToBytes itself raises an
        // ErrorValue, as a later test shows.
        EXPECT_EQ(DecryptPayload(Bytes(bad), plain, KAT_IV, KAT_KEY, true), CRYPT_ERR_ENCODING);
        EXPECT_EQ(plain, SENTINEL);
    }
}

// Empty texts are read from the key file that SetUp wrote.
TEST_F(CrypterTest, EmptyKeyTextsUseTheDefaultsOfTheKeyFile) {
    // Known answer for the default IV and key of section CIPHER.
    ByteArray cipher;
    ASSERT_EQ(EncryptPayload(Bytes("GETP;QUINTA"), cipher, "", "", false), CRYPT_OK);
    EXPECT_EQ(ToHex(cipher), "C644F53F6C9F988E8A1B751A97A0716C");
    ByteArray text;
    ASSERT_EQ(EncryptPayload(Bytes("GETP;QUINTA"), text, "", "", true), CRYPT_OK);
    // The 16 cipher bytes become 24 Base64 characters, ending in "==".
    EXPECT_EQ(BytesToText(text), "xkT1P2yfmI6KG3Ual6BxbA==");

    ByteArray plain;
    ASSERT_EQ(DecryptPayload(cipher, plain, "", "", false), CRYPT_OK);
    EXPECT_EQ(plain, Bytes("GETP;QUINTA"));

    // Each empty text is replaced on its own: the explicit defaults give the same bytes.
    ByteArray mixed;
    ASSERT_EQ(EncryptPayload(Bytes("GETP;QUINTA"), mixed, "", ciphertest::DEFAULT_KEY, false), CRYPT_OK);
    EXPECT_EQ(mixed, cipher);
    ASSERT_EQ(EncryptPayload(Bytes("GETP;QUINTA"), mixed, ciphertest::DEFAULT_IV, "", false), CRYPT_OK);
    EXPECT_EQ(mixed, cipher);
}

TEST_F(CrypterTest, DefaultsFollowTheKeyFileRatherThanTheProgram) {
    // A site that changes the defaults gets its own bytes: same result as passing them explicitly.
    testsupport::KeyFile().Cipher(KAT_IV, KAT_KEY).WriteTo(app);
    ByteArray cipher;
    ASSERT_EQ(EncryptPayload(Bytes("GETP;QUINTA"), cipher, "", "", false), CRYPT_OK);
    EXPECT_EQ(ToHex(cipher), "F24E4B43ADD212E7645CFDD5621B60CF");
}

TEST_F(CrypterTest, MissingDefaultsFailBothRoutinesInsteadOfUsingABuiltInKey) {
    struct Case {
        const char* name;
        std::string keyFile;  // empty: no file at all
        std::string iv, key;
    };
    const std::vector<Case> cases = {
        {"no key file", "", "", ""},
        {"no CIPHER section", "[KPS]\nKEY=1,2,3\n", "", ""},
        {"CIPHER without KEY", std::string("[CIPHER]\nIV=") + ciphertest::DEFAULT_IV + "\n", "", ""},
        {"CIPHER without IV, key given", std::string("[CIPHER]\nKEY=") + ciphertest::DEFAULT_KEY + "\n", "", KAT_KEY},
        {"CIPHER with empty values", "[CIPHER]\nIV=\nKEY=\n", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is removed before each case and written again only when the case has content,
        // so "no key file" really has none.
        std::filesystem::remove(app.Path() / "Lumora.keys");
        if (!c.keyFile.empty()) app.WriteFile("Lumora.keys", c.keyFile);

        ByteArray out = SENTINEL;
        EXPECT_EQ(EncryptPayload(Bytes("GETP"), out, c.iv, c.key, false), CRYPT_ERR_NO_KEY_MATERIAL);
        EXPECT_EQ(out, SENTINEL);
        // Decryption also fails on missing material, before it looks at the cipher bytes.
        EXPECT_EQ(DecryptPayload(Hex("C644F53F6C9F988E8A1B751A97A0716C"), out, c.iv, c.key, false),
                  CRYPT_ERR_NO_KEY_MATERIAL);
        EXPECT_EQ(out, SENTINEL);
    }
    // Full texts need no key file at all.
    std::filesystem::remove(app.Path() / "Lumora.keys");
    ByteArray out;
    EXPECT_EQ(EncryptPayload(Bytes("GETP"), out, KAT_IV, KAT_KEY, false), CRYPT_OK);
}

// The IV must be exactly 32 hex digits and the key exactly 64, so a 32-digit key is refused. The
// last two cases show that a default replaces its own empty text and the other text is still
// checked.
TEST_F(CrypterTest, BadKeyOrIvTextsAreToldApartAndLeaveTheOutputAlone) {
    struct Case {
        std::string iv, key;
        std::int32_t status;
    };
    const std::string key = KAT_KEY;
    const std::string iv = KAT_IV;
    const std::vector<Case> cases = {
        {iv.substr(1), key, CRYPT_ERR_BAD_IV},             // 31 digits
        {iv + "0", key, CRYPT_ERR_BAD_IV},                 // 33 digits
        {iv.substr(2) + "G0", key, CRYPT_ERR_BAD_IV},      // not hex
        {iv.substr(2) + " 0", key, CRYPT_ERR_BAD_IV},      // blank inside
        {iv, key.substr(2), CRYPT_ERR_BAD_KEY},            // 62 digits
        {iv, key + "00", CRYPT_ERR_BAD_KEY},               // 66 digits
        {iv, "Z" + key.substr(1), CRYPT_ERR_BAD_KEY},      // not hex
        {iv, key.substr(0, 32), CRYPT_ERR_BAD_KEY},        // a 128-bit key is not taken
        {"", key.substr(1), CRYPT_ERR_BAD_KEY},            // default IV, bad key
        {iv.substr(1), "", CRYPT_ERR_BAD_IV},              // bad IV, default key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("iv=" + c.iv + " key=" + c.key);
        ByteArray out = SENTINEL;
        EXPECT_EQ(EncryptPayload(Bytes("GETP"), out, c.iv, c.key, false), c.status);
        EXPECT_EQ(out, SENTINEL);
        // Decryption with the same texts gives the same status as encryption.
        EXPECT_EQ(DecryptPayload(Hex("F24E4B43ADD212E7645CFDD5621B60CF"), out, c.iv, c.key, false), c.status);
        EXPECT_EQ(out, SENTINEL);
    }
}

TEST_F(CrypterTest, FailedDecryptionReportsAndLeavesTheOutputAlone) {
    const ByteArray good = Hex("714E61AFC7986E188CAF51FD7CF6CF8938FD8E572D072B4B2DB9808DFA3984F02E4EA5933048FA86362189B7EA990763");
    // The truncated cipher is 47 bytes, not whole blocks.
    ByteArray truncated(good.begin(), good.end() - 1);
    // The last 16 bytes alone must also be refused.
    ByteArray lastBlockOnly(good.end() - 16, good.end());
    struct Case {
        const char* name;
        ByteArray cipher;
        std::string iv, key;
    };
    const std::vector<Case> cases = {
        {"wrong key", good, KAT_IV, ciphertest::DEFAULT_KEY},
        {"default key instead of the brand's", good, "", ""},
        {"not whole blocks", truncated, KAT_IV, KAT_KEY},
        {"no cipher bytes", {}, KAT_IV, KAT_KEY},
        {"lost first blocks", lastBlockOnly, KAT_IV, KAT_KEY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteArray plain = SENTINEL;
        EXPECT_EQ(DecryptPayload(c.cipher, plain, c.iv, c.key, false), CRYPT_ERR_DECRYPT);
        EXPECT_EQ(plain, SENTINEL);
    }
}

// Output and input may be the same vector, in both directions.
TEST_F(CrypterTest, OutputMayBeTheInputBuffer) {
    ByteArray buffer = Bytes("GETP;QUINTA");
    ASSERT_EQ(EncryptPayload(buffer, buffer, KAT_IV, KAT_KEY, false), CRYPT_OK);
    EXPECT_EQ(ToHex(buffer), "F24E4B43ADD212E7645CFDD5621B60CF");
    ASSERT_EQ(DecryptPayload(buffer, buffer, KAT_IV, KAT_KEY, false), CRYPT_OK);
    EXPECT_EQ(buffer, Bytes("GETP;QUINTA"));
}

// One input byte gives two characters and "==", two give three and "=", and three give four. The
// last vector's text holds both '+' and '/'.
TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {std::string("\x00\xFF\xFE\x3E\x3F", 5), "AP/+Pj8="},
    };
    for (const auto& [plain, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(BytesToBase64(Bytes(plain)), text);
        EXPECT_EQ(Base64ToBytes(text), Bytes(plain));
    }
}

TEST(Base64, EveryByteValueSurvivesTheRoundTrip) {
    // 769 bytes make 257 groups, which is 1028 characters with no line break inserted.
    ByteArray all(256 * 3 + 1);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
    const std::string text = BytesToBase64(all);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(Base64ToBytes(text), all);
}

TEST(Base64, BlanksAndLineBreaksAreSkippedOnInput) {
    EXPECT_EQ(Base64ToBytes("Zm9v\r\nYmFy\n"), Bytes("foobar"));
    EXPECT_EQ(Base64ToBytes("  Zm9v YmE= "), Bytes("fooba"));
    // Text made only of blanks and line breaks decodes to no bytes.
    EXPECT_EQ(Base64ToBytes(" \r\n"), ByteArray{});
}

TEST(Base64, MalformedTextRaisesAnEncodingError) {
    // Padding is out of place or the wrong length, a byte is outside the alphabet, or a NUL is
    // kept by the explicit length.
    const std::vector<std::string> cases = {"Zg=",   "Zm9vY", "Zm9v!mFy", "Z=g=", "=Zg=",
                                            "Zg===", "Zm9v\x80mFy", "====", std::string("Zm\0v", 4)};
    for (const std::string& bad : cases) {
        SCOPED_TRACE(bad);
        try {
            Base64ToBytes(bad);
            ADD_FAILURE() << "no error raised";
        } catch (const ErrorValue& e) {
            EXPECT_EQ(e.Number, CRYPT_ERR_ENCODING);
            EXPECT_EQ(e.Source, "modCrypter.Base64ToBytes");
            EXPECT_FALSE(e.Description.empty());
            // The description never echoes what it was given.
            EXPECT_EQ(e.Description.find(bad), std::string::npos);
        }
    }
}

TEST(ByteText, OneCharacterPerByteBothWays) {
    // The explicit length 9 keeps the leading NUL. Index 6 is '\x80', which must come back as
    // 0x80, one byte with its unsigned value.
    const std::string text("\x00GETP\x7F\x80\xE0\xFF", 9);
    const ByteArray bytes = TextToBytes(text);
    ASSERT_EQ(bytes.size(), 9u);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[6], 0x80);
    EXPECT_EQ(bytes[8], 0xFF);
    EXPECT_EQ(BytesToText(bytes), text);
    EXPECT_TRUE(TextToBytes("").empty());
    EXPECT_TRUE(BytesToText({}).empty());
}

// Each failure differs from CRYPT_OK and from every other failure, and no two of them share a
// text.
TEST(CryptStatus, EveryFailureHasItsOwnNumberAndText) {
    const std::vector<std::int32_t> failures = {CRYPT_ERR_NO_KEY_MATERIAL, CRYPT_ERR_BAD_IV, CRYPT_ERR_BAD_KEY,
                                                CRYPT_ERR_ENCRYPT,         CRYPT_ERR_DECRYPT, CRYPT_ERR_ENCODING};
    for (std::size_t i = 0; i < failures.size(); ++i) {
        EXPECT_NE(failures[i], CRYPT_OK);
        for (std::size_t j = i + 1; j < failures.size(); ++j) {
            EXPECT_NE(failures[i], failures[j]);
            EXPECT_NE(CryptStatusText(failures[i]), CryptStatusText(failures[j]));
        }
    }
}
