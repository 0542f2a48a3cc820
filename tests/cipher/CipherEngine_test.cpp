// The cipher engine of the target, against cipher bytes computed once with the command-line tool of
// the Linux engine's library. The same table runs natively and, for the Windows build, under Wine:
// both engines must give these bytes and refuse the same damaged ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CipherTestSupport.h"
#include "cipher/CipherEngine.h"

using ciphertest::Bytes;
using ciphertest::Hex;
using ciphertest::ToHex;
using ByteArray = std::vector<std::uint8_t>;

namespace {

const ByteArray KEY = Hex("603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4");
const ByteArray IV = Hex("000102030405060708090A0B0C0D0E0F");
const ByteArray OTHER_KEY = Hex(ciphertest::DEFAULT_KEY);
const ByteArray SENTINEL = {0xDE, 0xAD, 0xBE, 0xEF};

ByteArray AllByteValues() {
    ByteArray all(256);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
    return all;
}

struct Vector {
    const char* name;
    ByteArray plain;
    std::string cipherHex;
};

const std::vector<Vector>& Vectors() {
    static const std::vector<Vector> cases = {
        {"empty: one block of padding", {}, "7E9248E5D829CA7593F0C549DB2F5B8C"},
        {"15 bytes: one byte of padding", Bytes("fifteen bytes!!"), "D16DDA93CC5D10D6F089C7D9517CEE57"},
        {"16 bytes: a whole block of padding", Bytes("0123456789ABCDEF"),
         "0E149BABBBA1300359506C47887D6F4583CC669EC57DE7242117B4330B097F05"},
        {"31 bytes", Bytes("0123456789ABCDEFpadding sixteen"),
         "0E149BABBBA1300359506C47887D6F456D0797D5B5B8DB9521C7DC20F6036E74"},
        {"32 bytes", Bytes("0123456789ABCDEF0123456789ABCDEF"),
         "0E149BABBBA1300359506C47887D6F45B7A1E1D802D04CA0C3A34BFCA6AC4A3B7991368B6DCB5A233E64550606C65A51"},
        {"33 bytes", Bytes("GETP;QUINTA 0123456789ABCDEF01234"),
         "CDF01A9F06382CB5C58A206DFA407757ABF1AB65CEF685ADFC4CED90CA3DAECA1127DCDFCBE94856D65D1FE73F0B7B18"},
        {"every byte value", AllByteValues(),
         "E568F68194CF76D6174D4CC04310A854D09EF932B9FF1244EC7A1DC1CCB1C637573BD29FBD6FB3179897AA76A70B5519"
         "284F1339BEC2004DF1C51B33B56D39B4BDEF8D50881D977914E6C57DD4C8C34167D3C1C69CC0CD1BC7DADF9A45ACCC6D"
         "BF69E322AD69DF01667A1386F270EAB4CDA45B986C91E9F7C5D5AC9F6103BC96F9BDF40DE54296114B2A13ED5E70226E"
         "C54309C9362511093F9979857E395301A3367ECA76953CC07943CA091FF4C233E32085A17F32ADEB0E8E089CD3583BD1"
         "B6C3D3C7AA94DB67C2DA0210656A05F0B229DFE8EC7BBEEF1598351FFCCF2AF6B5AE01BACDA2CEA0862ED98D86FD4B6E"
         "63FD8CF4BADA8B239A4944A8EFCCE6487311FA2BB363A8E2A50DA8BF90BBB667"},
    };
    return cases;
}

}  // namespace

TEST(CipherEngine, EncryptionGivesTheKnownBytesAndDecryptionGivesThePlainTextBack) {
    for (const Vector& v : Vectors()) {
        SCOPED_TRACE(v.name);
        ByteArray cipher = SENTINEL;
        ASSERT_TRUE(cipherengine::Aes256Cbc(true, KEY.data(), IV.data(), v.plain, cipher));
        EXPECT_EQ(ToHex(cipher), v.cipherHex);

        ByteArray plain = SENTINEL;
        ASSERT_TRUE(cipherengine::Aes256Cbc(false, KEY.data(), IV.data(), Hex(v.cipherHex), plain));
        EXPECT_EQ(plain, v.plain);
    }
}

TEST(CipherEngine, DecryptionRefusesBadPaddingWrongKeysAndPartialBlocksAndLeavesTheOutputAlone) {
    // The crafted blocks are raw encryptions (no padding added) of a last block that ends as named.
    const ByteArray thirtyThree = Hex(Vectors()[5].cipherHex);
    struct Case {
        const char* name;
        ByteArray cipher;
        ByteArray key;
    };
    const std::vector<Case> cases = {
        {"last byte 0", Hex("43685E634A39E92E00BF2BCC42E18514"), KEY},
        {"last byte 17", Hex("DC38DEFB9553C63A6B0CAB43638F2745"), KEY},
        {"last byte 255", Hex("5E3368CCED7E2815FC0257508F82A92B"), KEY},
        {"padding bytes that disagree: 03 02 03", Hex("8B686FF0AE28F26BB56F1D438112D828"), KEY},
        {"wrong key", thirtyThree, OTHER_KEY},
        {"not whole blocks", ByteArray(thirtyThree.begin(), thirtyThree.end() - 1), KEY},
        {"no bytes", {}, KEY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteArray plain = SENTINEL;
        EXPECT_FALSE(cipherengine::Aes256Cbc(false, c.key.data(), IV.data(), c.cipher, plain));
        EXPECT_EQ(plain, SENTINEL);
    }
}

TEST(CipherEngine, TheIvChainsIntoTheFirstBlockOnly) {
    // A different IV changes every cipher block (chaining); on decryption it changes only the first
    // plain block, which tells a real CBC engine from one that ignores the IV or chains wrongly.
    const Vector& v = Vectors()[4];
    ByteArray otherIv = IV;
    otherIv[0] ^= 0x01;
    ByteArray cipher;
    ASSERT_TRUE(cipherengine::Aes256Cbc(true, KEY.data(), otherIv.data(), v.plain, cipher));
    ASSERT_EQ(cipher.size(), 48u);
    const ByteArray known = Hex(v.cipherHex);
    for (std::size_t block = 0; block < 3; ++block) {
        EXPECT_FALSE(std::equal(cipher.begin() + 16 * block, cipher.begin() + 16 * (block + 1), known.begin() + 16 * block))
            << "block " << block;
    }
    ByteArray plain;
    ASSERT_TRUE(cipherengine::Aes256Cbc(false, KEY.data(), otherIv.data(), known, plain));
    ByteArray expected = v.plain;
    expected[0] ^= 0x01;
    EXPECT_EQ(plain, expected);
}
