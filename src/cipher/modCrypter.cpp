#include "cipher/modCrypter.h"

#include <openssl/evp.h>

#include <cctype>
#include <climits>
#include <memory>

#include "cipher/modKeyMaterial.h"
#include "platform/ErrorValue.h"

namespace modCrypter {

namespace {

constexpr std::size_t KEY_BYTES = 32;
constexpr std::size_t IV_BYTES = 16;
constexpr std::size_t BLOCK_BYTES = 16;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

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
        out[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return true;
}

// The key and IV of one call, wiped when the call ends.
struct KeyMaterial {
    unsigned char iv[IV_BYTES] = {};
    unsigned char key[KEY_BYTES] = {};
    ~KeyMaterial() {
        OPENSSL_cleanse(iv, sizeof iv);
        OPENSSL_cleanse(key, sizeof key);
    }
};

// Empty texts take the defaults of the key file; the defaults are read only when needed.
std::int32_t PrepareKeyMaterial(const std::string& ivHex, const std::string& keyHex, KeyMaterial& km) {
    std::string iv = ivHex;
    std::string key = keyHex;
    if (iv.empty() || key.empty()) {
        const std::string path = modKeyMaterial::KeyFilePath();
        if (iv.empty()) iv = modKeyMaterial::DefaultIvHex(path);
        if (key.empty()) key = modKeyMaterial::DefaultKeyHex(path);
    }
    std::int32_t status = CRYPT_OK;
    if (iv.empty() || key.empty()) {
        status = CRYPT_ERR_NO_KEY_MATERIAL;
    } else if (!DecodeHex(iv, IV_BYTES, km.iv)) {
        status = CRYPT_ERR_BAD_IV;
    } else if (!DecodeHex(key, KEY_BYTES, km.key)) {
        status = CRYPT_ERR_BAD_KEY;
    }
    OPENSSL_cleanse(iv.data(), iv.size());
    OPENSSL_cleanse(key.data(), key.size());
    return status;
}

// One pass of AES-256-CBC with PKCS#7 padding; false when the engine fails (on decryption: a bad
// final block, which is what a wrong key or damaged bytes give).
bool RunCipher(bool encrypt, const KeyMaterial& km, const ByteArray& input, ByteArray& output) {
    if (input.size() > static_cast<std::size_t>(INT_MAX) - BLOCK_BYTES) return false;
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return false;
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, km.key, km.iv, encrypt ? 1 : 0) != 1) return false;
    if (EVP_CIPHER_CTX_set_padding(ctx.get(), 1) != 1) return false;
    ByteArray out(input.size() + BLOCK_BYTES);
    int produced = 0;
    int tail = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &produced, input.data(), static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + produced, &tail) != 1) {
        OPENSSL_cleanse(out.data(), out.size());
        return false;
    }
    out.resize(static_cast<std::size_t>(produced) + static_cast<std::size_t>(tail));
    output = std::move(out);
    return true;
}

bool IsBase64Blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsBase64Alphabet(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

ErrorValue EncodingError(const char* routine, const char* what) {
    return ErrorValue(CRYPT_ERR_ENCODING, std::string("modCrypter.") + routine, what);
}

}  // namespace

std::string BytesToBase64(const ByteArray& bytes) {
    if (bytes.empty()) return {};
    if (bytes.size() > static_cast<std::size_t>(INT_MAX / 4 * 3)) {
        throw EncodingError("BytesToBase64", "The data is too large for a base64 text");
    }
    std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                        static_cast<int>(bytes.size()));
    if (written < 0) throw EncodingError("BytesToBase64", "The data could not be encoded as base64");
    text.resize(static_cast<std::size_t>(written));
    return text;
}

ByteArray Base64ToBytes(const std::string& text) {
    // The block decoder accepts neither inner blanks nor stray padding, and counts "=" as zero
    // bytes, so the text is cleaned and checked here first.
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (!IsBase64Blank(c)) clean.push_back(c);
    }
    if (clean.empty()) return {};
    if (clean.size() % 4 != 0) throw EncodingError("Base64ToBytes", "The text is not base64: its length is not a multiple of 4");
    std::size_t padding = 0;
    if (clean.back() == '=') ++padding;
    if (clean.size() >= 2 && clean[clean.size() - 2] == '=') ++padding;
    for (std::size_t i = 0; i + padding < clean.size(); ++i) {
        if (!IsBase64Alphabet(clean[i])) throw EncodingError("Base64ToBytes", "The text is not base64: it holds a character outside the alphabet");
    }
    if (clean.size() > static_cast<std::size_t>(INT_MAX)) throw EncodingError("Base64ToBytes", "The text is too large");
    ByteArray bytes(clean.size() / 4 * 3);
    const int decoded = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                                        static_cast<int>(clean.size()));
    if (decoded < 0 || static_cast<std::size_t>(decoded) < padding) {
        throw EncodingError("Base64ToBytes", "The text is not base64");
    }
    bytes.resize(static_cast<std::size_t>(decoded) - padding);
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
    default: return "Unknown cipher status " + std::to_string(status);
    }
}

}  // namespace modCrypter
