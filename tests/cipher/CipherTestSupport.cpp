/*
 * Converts between hex text and bytes for the cipher tests. Hex reads two digits per byte and
 * throws on odd length, ToHex writes upper-case digits, and Bytes copies text byte for byte.
 */
#include "CipherTestSupport.h"

#include <stdexcept>

namespace ciphertest {

modCrypter::ByteArray Hex(const std::string& hex) {
    if (hex.size() % 2 != 0) throw std::invalid_argument("odd hex text");
    modCrypter::ByteArray out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string ToHex(const modCrypter::ByteArray& bytes) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        // The high nibble comes first, so 0xA5 gives "A5".
        out.push_back(DIGITS[b >> 4]);
        out.push_back(DIGITS[b & 0x0F]);
    }
    return out;
}

modCrypter::ByteArray Bytes(const std::string& text) { return modCrypter::ByteArray(text.begin(), text.end()); }

}  // namespace ciphertest
