#pragma once
// Key files of made-up material for the tests, so that no suite depends on the shipped
// config/Lumora.keys: the decimal lists of a brand's KEY and IV, the hex texts the brand table
// derives from them, and a file built section by section.
#include <cstddef>
#include <filesystem>
#include <string>

namespace testsupport {

class TempAppFolder;

// "v0,v1,...": count byte values in decimal, the first `first`, each `step` more than the one
// before it, modulo 256.
std::string ByteValues(std::size_t count, unsigned first, unsigned step = 1);
// The same values as upper-case hex, two digits each: the key or IV text of the brand table.
std::string ByteValuesHex(std::size_t count, unsigned first, unsigned step = 1);

// A Lumora.keys in the making: sections in the order they are added, lines ending in CR LF.
class KeyFile {
public:
    // Section CIPHER with the cipher's default IV and KEY (hex texts).
    KeyFile& Cipher(const std::string& ivHex, const std::string& keyHex);
    // A brand's section with its KEY and IV lists as given (ByteValues, or anything malformed).
    KeyFile& Brand(const std::string& shortCode, const std::string& keyValues, const std::string& ivValues);
    // Any other text, as it is.
    KeyFile& Text(const std::string& text);

    const std::string& Contents() const { return text_; }
    // Writes the file as Lumora.keys in the application folder; returns its path.
    std::filesystem::path WriteTo(const TempAppFolder& app) const;

private:
    std::string text_;
};

// The key file most suites use: cipher defaults, and the brands KPS and MPS with lists of their
// own (TEST_KPS_KEY, ...), different from every other brand's and from the shipped file's.
inline constexpr const char* TEST_DEFAULT_IV = "00112233445566778899AABBCCDDEEFF";
inline constexpr const char* TEST_DEFAULT_KEY = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";
struct TestBrandKeys {
    unsigned keyFirst;
    unsigned ivFirst;
    unsigned step;
    std::string Key() const { return ByteValues(32, keyFirst, step); }
    std::string Iv() const { return ByteValues(16, ivFirst, step); }
    std::string KeyHex() const { return ByteValuesHex(32, keyFirst, step); }
    std::string IvHex() const { return ByteValuesHex(16, ivFirst, step); }
};
inline constexpr TestBrandKeys TEST_KPS_KEYS{5, 200, 37};
inline constexpr TestBrandKeys TEST_MPS_KEYS{90, 11, 37};
// Cipher defaults and KPS; with MPS too when asked.
KeyFile TestKeyFile(bool withMps = false);

}  // namespace testsupport
