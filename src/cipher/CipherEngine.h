#pragma once
// The block cipher behind modCrypter: AES-256 in CBC mode with the padding of whole 16-byte blocks
// (1 to 16 bytes, each holding their count). One engine per target, each in a folder of its own
// that is the only code including the engine's headers: openssl/ on Linux, cng/ on Windows. The
// portable part prepares the key material, checks the shape of the cipher bytes and keeps the
// statuses; an engine only runs the cipher.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cipherengine {

inline constexpr std::size_t KEY_BYTES = 32;
inline constexpr std::size_t IV_BYTES = 16;
inline constexpr std::size_t BLOCK_BYTES = 16;

// One encryption or decryption of input with key (KEY_BYTES) and iv (IV_BYTES). On success output
// holds the result and true is returned; on failure (the engine cannot be set up, or on decryption
// a last block whose padding is not valid, which is what a wrong key or damaged bytes give) false
// is returned and output is left alone. Intermediate buffers are wiped.
bool Aes256Cbc(bool encrypt, const std::uint8_t* key, const std::uint8_t* iv,
               const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output);

}  // namespace cipherengine
