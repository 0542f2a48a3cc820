/*
 * Encrypts and decrypts payloads with AES-256-CBC. Each call turns the hex IV and key texts, or
 * the key file's defaults when a text is empty, into bytes held in a stack KeyMaterial. It then
 * runs the engine once and, in text mode, converts the cipher bytes to or from base64. Codec
 * failures arrive as ErrorValue and become status numbers at the two payload entry points, and any
 * other exception maps to the encrypt or decrypt failure. The caller's output buffer is assigned
 * only after every step has succeeded.
 */
#include "cipher/modCrypter.h"

#include "cipher/CipherEngine.h"
#include "cipher/WipeBytes.h"
#include "cipher/modKeyMaterial.h"
#include "platform/ErrorValue.h"

namespace modCrypter {

namespace {

using cipherengine::BLOCK_BYTES;
using cipherengine::IV_BYTES;
using cipherengine::KEY_BYTES;

int HexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Exactly 2 * count hex digits, either case; anything else is refused.
bool DecodeHex(const std::string& text, std::size_t count, unsigned char* out) noexcept {
    if (text.size() != 2 * count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const int hi = HexDigit(text[2 * i]);
        const int lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        // Each digit pair gives one byte, high digit first: "A1" gives 10 * 16 + 1 = 161.
        out[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return true;
}

// The key and IV of one call, wiped when the call ends.
struct KeyMaterial {
    unsigned char iv[IV_BYTES] = {};
    unsigned char key[KEY_BYTES] = {};
    ~KeyMaterial() {
        WipeBytes(iv, sizeof iv);
        WipeBytes(key, sizeof key);
    }
};

// Empty texts take the defaults of the key file; the defaults are read only when needed.
std::int32_t PrepareKeyMaterial(const std::string& ivHex, const std::string& keyHex, KeyMaterial& km) {
    std::string iv = ivHex;
    std::string key = keyHex;
    // The key file is read only when at least one text is empty, and a text that was given is
    // never replaced by its default.
    if (iv.empty() || key.empty()) {
        const platform::ProfileFile keys = modKeyMaterial::ReadKeyFile(modKeyMaterial::KeyFilePath());
        if (iv.empty()) iv = modKeyMaterial::DefaultIvHex(keys);
        if (key.empty()) key = modKeyMaterial::DefaultKeyHex(keys);
    }
    std::int32_t status = CRYPT_OK;
    // A default can be empty too, which leaves no key material. The IV is checked before the key,
    // so when both are malformed the status is CRYPT_ERR_BAD_IV.
    if (iv.empty() || key.empty()) {
        status = CRYPT_ERR_NO_KEY_MATERIAL;
    } else if (!DecodeHex(iv, IV_BYTES, km.iv)) {
        status = CRYPT_ERR_BAD_IV;
    } else if (!DecodeHex(key, KEY_BYTES, km.key)) {
        status = CRYPT_ERR_BAD_KEY;
    }
    // The copies are wiped on every path that returns. Bytes that DecodeHex already wrote into km
    // are wiped by KeyMaterial's destructor.
    WipeBytes(iv);
    WipeBytes(key);
    return status;
}

// One pass of the engine. Cipher bytes that are not whole blocks, or none at all, cannot be the
// result of an encryption: they are refused here, the same on every engine.
bool RunCipher(bool encrypt, const KeyMaterial& km, const ByteArray& input, ByteArray& output) {
    // Encryption takes any length, even zero, which gives one block of padding. A 20-byte cipher
    // is refused here, before the engine is set up.
    if (!encrypt && (input.empty() || input.size() % BLOCK_BYTES != 0)) return false;
    return cipherengine::Aes256Cbc(encrypt, km.key, km.iv, input, output);
}

constexpr char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsBase64Blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value of a base64 digit, or -1 for any other character.
int Base64Digit(char c) noexcept {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

ErrorValue EncodingError(const char* routine, const char* what) {
    return ErrorValue(CRYPT_ERR_ENCODING, std::string("modCrypter.") + routine, what);
}

}  // namespace

std::string BytesToBase64(const ByteArray& bytes) {
    // The limit keeps the output length, four characters per started group of three bytes, within
    // what a string can hold.
    if (bytes.size() > (std::string().max_size() - 4) / 4 * 3) {
        throw EncodingError("BytesToBase64", "The data is too large for a base64 text");
    }
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make one 24-bit group, cut into four 6-bit digits: "Man" (0x4D 0x61 0x6E)
        // gives 19, 22, 5, 46, which is "TWFu".
        const unsigned group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        text.push_back(BASE64_ALPHABET[(group >> 18) & 63]);
        text.push_back(BASE64_ALPHABET[(group >> 12) & 63]);
        text.push_back(BASE64_ALPHABET[(group >> 6) & 63]);
        text.push_back(BASE64_ALPHABET[group & 63]);
    }
    // One byte left over gives two digits and "==", and two bytes give three digits and "=". For
    // example, "M" gives "TQ==".
    if (const std::size_t left = bytes.size() - i; left > 0) {
        const unsigned group = (bytes[i] << 16) | (left == 2 ? bytes[i + 1] << 8 : 0);
        text.push_back(BASE64_ALPHABET[(group >> 18) & 63]);
        text.push_back(BASE64_ALPHABET[(group >> 12) & 63]);
        text.push_back(left == 2 ? BASE64_ALPHABET[(group >> 6) & 63] : '=');
        text.push_back('=');
    }
    return text;
}

ByteArray Base64ToBytes(const std::string& text) {
    // Blanks and line breaks anywhere are skipped; what is left must be whole groups of four
    // digits, the last one ending in at most two "=".
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (!IsBase64Blank(c)) clean.push_back(c);
    }
    // A text of blanks alone decodes to an empty array without an error.
    if (clean.empty()) return {};
    if (clean.size() % 4 != 0) throw EncodingError("Base64ToBytes", "The text is not base64: its length is not a multiple of 4");
    std::size_t padding = 0;
    // An "=" anywhere other than the last two places is not counted here. It is then met by the
    // loop and refused as outside the alphabet.
    if (clean.back() == '=') ++padding;
    if (clean[clean.size() - 2] == '=') ++padding;
    ByteArray bytes;
    bytes.reserve(clean.size() / 4 * 3);
    unsigned group = 0;
    // The loop stops before the "=" signs, so the digits of a padded last group are left in group
    // without being flushed.
    for (std::size_t i = 0; i < clean.size() - padding; ++i) {
        const int digit = Base64Digit(clean[i]);
        if (digit < 0) throw EncodingError("Base64ToBytes", "The text is not base64: it holds a character outside the alphabet");
        group = (group << 6) | static_cast<unsigned>(digit);
        if (i % 4 == 3) {
            bytes.push_back(static_cast<std::uint8_t>(group >> 16));
            bytes.push_back(static_cast<std::uint8_t>(group >> 8));
            bytes.push_back(static_cast<std::uint8_t>(group));
            group = 0;
        }
    }
    // The last group had 4 - padding digits: 3 of them carry two bytes, 2 carry one.
    if (padding == 1) {
        // Three digits make 18 bits, and the top 16 of them are the two bytes. "TWE=" gives group
        // 79236, and shifting right by 10 and by 2 yields 0x4D and 0x61, which is "Ma".
        bytes.push_back(static_cast<std::uint8_t>(group >> 10));
        bytes.push_back(static_cast<std::uint8_t>(group >> 2));
    } else if (padding == 2) {
        // Two digits make 12 bits, and the top 8 of them are the byte: "TQ==" gives 1232 >> 4 =
        // 77, which is "M".
        bytes.push_back(static_cast<std::uint8_t>(group >> 4));
    }
    return bytes;
}

std::string BytesToText(const ByteArray& bytes) { return std::string(bytes.begin(), bytes.end()); }

ByteArray TextToBytes(const std::string& text) { return ByteArray(text.begin(), text.end()); }

std::int32_t EncryptPayload(const ByteArray& plain, ByteArray& cipher, const std::string& ivHex,
                            const std::string& keyHex, bool textMode) {
    try {
        KeyMaterial km;
        if (const std::int32_t status = PrepareKeyMaterial(ivHex, keyHex, km); status != CRYPT_OK) return status;
        ByteArray raw;
        if (!RunCipher(true, km, plain, raw)) return CRYPT_ERR_ENCRYPT;
        if (textMode) raw = TextToBytes(BytesToBase64(raw));
        cipher = std::move(raw);
        return CRYPT_OK;
    } catch (const ErrorValue& e) {
        return e.Number;
    } catch (const std::exception&) {
        return CRYPT_ERR_ENCRYPT;
    }
}

std::int32_t DecryptPayload(const ByteArray& cipher, ByteArray& plain, const std::string& ivHex,
                            const std::string& keyHex, bool textMode) {
    try {
        // Text mode: the input is the base64 text of the cipher bytes.
        ByteArray decoded;
        const ByteArray* raw = &cipher;
        if (textMode) {
            // Decoding comes before the key texts are read, so a text that is not base64 gives
            // CRYPT_ERR_ENCODING even when the key text is also malformed.
            decoded = Base64ToBytes(BytesToText(cipher));
            raw = &decoded;
        }
        KeyMaterial km;
        if (const std::int32_t status = PrepareKeyMaterial(ivHex, keyHex, km); status != CRYPT_OK) return status;
        ByteArray result;
        if (!RunCipher(false, km, *raw, result)) return CRYPT_ERR_DECRYPT;
        plain = std::move(result);
        return CRYPT_OK;
    } catch (const ErrorValue& e) {
        return e.Number;
    } catch (const std::exception&) {
        return CRYPT_ERR_DECRYPT;
    }
}

std::string CryptStatusText(std::int32_t status) {
    switch (status) {
    case CRYPT_OK: return "Success";
    case CRYPT_ERR_NO_KEY_MATERIAL: return "No default key or IV: section CIPHER of Lumora.keys is missing or incomplete";
    case CRYPT_ERR_BAD_IV: return "The IV text is not 32 hexadecimal digits";
    case CRYPT_ERR_BAD_KEY: return "The key text is not 64 hexadecimal digits";
    case CRYPT_ERR_ENCRYPT: return "Encryption failed";
    case CRYPT_ERR_DECRYPT: return "Decryption failed: wrong key or IV, or damaged cipher bytes";
    case CRYPT_ERR_ENCODING: return "The base64 text could not be encoded or decoded";
    // A number outside the module's statuses is reported with its value rather than being refused.
    default: return "Unknown cipher status " + std::to_string(status);
    }
}

}  // namespace modCrypter
