#pragma once
// Small helpers shared by the cipher tests: hex in and out, and the cipher's default key material as
// the shipped key file holds it (support/KeyFile.h writes it into a key file).
#include <string>

#include "cipher/modCrypter.h"

namespace ciphertest {

inline constexpr const char* DEFAULT_IV = "7A3C19E4B2D85F60C1A9E7340B6D2F58";
inline constexpr const char* DEFAULT_KEY = "5E2B9C07D4A1F3E86B0C7D2A9F41E5B3C8D06A2F7E19B4C53D8A0E6F2B7C41D9";

modCrypter::ByteArray Hex(const std::string& hex);
std::string ToHex(const modCrypter::ByteArray& bytes);
modCrypter::ByteArray Bytes(const std::string& text);

}  // namespace ciphertest
