/*
 * Builds key-file text and the byte lists it holds. ByteValues and ByteValuesHex share one value
 * rule, so a brand's decimal lists and hex texts agree for the same arguments. KeyFile appends
 * sections to one string in call order and writes nothing until WriteTo.
 */
#include "support/KeyFile.h"

#include "support/TempAppFolder.h"

namespace testsupport {

namespace {

// Wraps modulo 256 so each value fits a byte: first 250, step 3 gives 250, 253, 0, 3.
unsigned ValueAt(std::size_t i, unsigned first, unsigned step) {
    return static_cast<unsigned>((first + i * step) % 256);
}

}  // namespace

std::string ByteValues(std::size_t count, unsigned first, unsigned step) {
    std::string text;
    // Comma before every value but the first; count 0 gives an empty string.
    for (std::size_t i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(ValueAt(i, first, step));
    return text;
}

std::string ByteValuesHex(std::size_t count, unsigned first, unsigned step) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned v = ValueAt(i, first, step);
        // High nibble first: 255 gives FF.
        text.push_back(DIGITS[v >> 4]);
        text.push_back(DIGITS[v & 15]);
    }
    return text;
}

KeyFile& KeyFile::Cipher(const std::string& ivHex, const std::string& keyHex) {
    text_ += "[CIPHER]\r\nIV=" + ivHex + "\r\nKEY=" + keyHex + "\r\n";
    return *this;
}

KeyFile& KeyFile::Brand(const std::string& shortCode, const std::string& keyValues, const std::string& ivValues) {
    text_ += "[" + shortCode + "]\r\nKEY=" + keyValues + "\r\nIV=" + ivValues + "\r\n";
    return *this;
}

KeyFile& KeyFile::Text(const std::string& text) {
    text_ += text;
    return *this;
}

std::filesystem::path KeyFile::WriteTo(const TempAppFolder& app) const { return app.WriteFile("Lumora.keys", text_); }

// Sections come in the order CIPHER, KPS, then MPS.
KeyFile TestKeyFile(bool withMps) {
    KeyFile file;
    file.Cipher(TEST_DEFAULT_IV, TEST_DEFAULT_KEY).Brand("KPS", TEST_KPS_KEYS.Key(), TEST_KPS_KEYS.Iv());
    if (withMps) file.Brand("MPS", TEST_MPS_KEYS.Key(), TEST_MPS_KEYS.Iv());
    return file;
}

}  // namespace testsupport
