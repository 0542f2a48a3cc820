// The payload decryption with key and IV texts and cipher bytes from the input. Input: a mode byte,
// then the IV text, the key text and the cipher bytes (16-bit length each). Mode bit 0: text mode;
// bit 1: the IV is the hex text of the IV field's first 16 bytes; bit 2: the key is the hex text
// of the key field's first 32 bytes (so that the cipher itself is reached, not only the checks of
// the key texts). An empty IV or key text takes the default of the key file.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "cipher/modCrypter.h"

namespace {

using fuzzsupport::FuzzInput;
using modCrypter::ByteArray;

std::string Hex(const std::string& bytes, std::size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string padded = bytes.substr(0, count);
    padded.resize(count, '\0');
    std::string out;
    for (unsigned char b : padded) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

bool IsStatus(std::int32_t s) {
    return s == modCrypter::CRYPT_OK || (s >= modCrypter::CRYPT_ERR_NO_KEY_MATERIAL && s <= modCrypter::CRYPT_ERR_ENCODING);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::FuzzAppFolder();
    FuzzInput in(data, size);
    const std::uint8_t mode = in.Byte();
    const bool textMode = (mode & 1) != 0;
    std::string iv = in.Chunk();
    std::string key = in.Chunk();
    if (mode & 2) iv = Hex(iv, 16);
    if (mode & 4) key = Hex(key, 32);
    const ByteArray cipher = modCrypter::TextToBytes(in.Rest());

    const ByteArray untouched{0xDE, 0xAD};
    ByteArray plain = untouched;
    const std::int32_t status = modCrypter::DecryptPayload(cipher, plain, iv, key, textMode);
    FUZZ_CHECK(IsStatus(status));
    if (status != modCrypter::CRYPT_OK) {
        FUZZ_CHECK(plain == untouched);  // a failed call leaves the caller's buffer alone
    } else {
        // The raw cipher bytes, whole blocks, one block more than the plain text fills.
        const ByteArray raw = textMode ? modCrypter::Base64ToBytes(modCrypter::BytesToText(cipher)) : cipher;
        FUZZ_CHECK(raw.size() % 16 == 0 && !raw.empty());
        FUZZ_CHECK(plain.size() / 16 + 1 == raw.size() / 16);
        // Encrypting the plain text again with the same key material gives the same cipher.
        ByteArray again;
        FUZZ_CHECK(modCrypter::EncryptPayload(plain, again, iv, key, textMode) == modCrypter::CRYPT_OK);
        const ByteArray rawAgain = textMode ? modCrypter::Base64ToBytes(modCrypter::BytesToText(again)) : again;
        FUZZ_CHECK(rawAgain == raw);
    }

    // The way back: whatever the input's bytes, they are a plain text that survives a round trip
    // whenever the key texts are usable.
    ByteArray sealed;
    const std::int32_t encryptStatus = modCrypter::EncryptPayload(cipher, sealed, iv, key, textMode);
    FUZZ_CHECK(IsStatus(encryptStatus));
    if (encryptStatus == modCrypter::CRYPT_OK) {
        ByteArray opened;
        FUZZ_CHECK(modCrypter::DecryptPayload(sealed, opened, iv, key, textMode) == modCrypter::CRYPT_OK);
        FUZZ_CHECK(opened == cipher);
    }
    return 0;
}
