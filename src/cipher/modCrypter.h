#pragma once
// Module modCrypter: AES-256-CBC (PKCS#7 padding) of the TCP payloads and the byte and text
// conversions around it. Callers see byte buffers, hexadecimal key texts and a status; the cipher
// engine and the base64 codec stay inside this module.
#include <cstdint>
#include <string>
#include <vector>

namespace modCrypter {

using ByteArray = std::vector<std::uint8_t>;

// Status values of EncryptPayload and DecryptPayload; 0 is success. The output buffer is left as
// the caller passed it whenever the status is not 0.
inline constexpr std::int32_t CRYPT_OK = 0;
// An empty key or IV text and no default for it in section CIPHER of Lumora.keys.
inline constexpr std::int32_t CRYPT_ERR_NO_KEY_MATERIAL = 41001;
// The IV text is not 32 hexadecimal digits.
inline constexpr std::int32_t CRYPT_ERR_BAD_IV = 41002;
// The key text is not 64 hexadecimal digits.
inline constexpr std::int32_t CRYPT_ERR_BAD_KEY = 41003;
// The cipher engine could not be set up or refused to encrypt.
inline constexpr std::int32_t CRYPT_ERR_ENCRYPT = 41004;
// Decryption failed: wrong key or IV, cipher bytes damaged, truncated or not whole blocks.
inline constexpr std::int32_t CRYPT_ERR_DECRYPT = 41005;
// A base64 text could not be encoded or decoded (text mode, or the conversion routines).
inline constexpr std::int32_t CRYPT_ERR_ENCODING = 41006;

// Encrypts plain into cipher. ivHex is the initialisation vector (32 hex digits), keyHex the key
// (64 hex digits); an empty text takes the default from section CIPHER of Lumora.keys in the
// application folder. textMode false: cipher holds the raw cipher bytes; true: it holds the bytes
// of their base64 text, one byte per character. For n plain bytes the raw cipher has
// 16 * (n / 16 + 1) bytes.
std::int32_t EncryptPayload(const ByteArray& plain, ByteArray& cipher, const std::string& ivHex,
                            const std::string& keyHex, bool textMode);

// The reverse of EncryptPayload with the same key texts and text mode.
std::int32_t DecryptPayload(const ByteArray& cipher, ByteArray& plain, const std::string& ivHex,
                            const std::string& keyHex, bool textMode);

// Base64 (RFC 4648 alphabet, "=" padding, no line breaks on output; blanks and line breaks are
// skipped on input). Both raise ErrorValue CRYPT_ERR_ENCODING when the text is not base64.
ByteArray Base64ToBytes(const std::string& text);
std::string BytesToBase64(const ByteArray& bytes);

// One character per byte: the single-byte code page of this program is the identity. The empty
// text gives an empty array.
std::string BytesToText(const ByteArray& bytes);
ByteArray TextToBytes(const std::string& text);

// A short description of a status for traces and messages. It never holds key material.
std::string CryptStatusText(std::int32_t status);

}  // namespace modCrypter
