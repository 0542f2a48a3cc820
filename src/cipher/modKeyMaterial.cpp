/*
 * Reads the key file once and hands out its values as trimmed text, or as checked byte lists
 * turned into upper-case hex. Each value passes through ReadValue, which trims blanks and wipes
 * the untrimmed copy. ReadByteList splits a list on commas and checks every field with ParseByte.
 * Texts and byte vectors that are no longer needed are wiped before they are dropped.
 */
#include "cipher/modKeyMaterial.h"

#include "cipher/WipeBytes.h"
#include "platform/Profile.h"
#include "platform/System.h"
#include "trace/Trace.h"

namespace modKeyMaterial {

namespace {

// Read whole, so that a long line is never cut into a misleading "wrong count".
constexpr std::size_t VALUE_BUFFER = platform::PROFILE_WHOLE_VALUE;

// Space, tab, CR and LF count as blanks, so a CR left by Windows line ends is stripped as well.
bool IsBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Trims both ends, so "  12, 34 \r" comes back as "12, 34". A value made only of blanks comes back
// empty, which ReadByteList reports as Missing.
std::string ReadValue(const std::string& section, const std::string& key, const platform::ProfileFile& keys) {
    std::string value = keys.GetString(section, key, "", VALUE_BUFFER);
    std::size_t first = 0;
    std::size_t last = value.size();
    while (first < last && IsBlank(value[first])) ++first;
    while (last > first && IsBlank(value[last - 1])) --last;
    std::string trimmed = value.substr(first, last - first);
    modCrypter::WipeBytes(value);
    return trimmed;
}

// One decimal value from 0 to 255, blanks around it allowed.
bool ParseByte(const std::string& text, std::size_t begin, std::size_t end, std::uint8_t& out) noexcept {
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    // More than three digits is refused before the loop, so "0255" fails and value can never pass
    // 999 while it is built.
    if (begin == end || end - begin > 3) return false;
    unsigned value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    if (value > 255) return false;
    out = static_cast<std::uint8_t>(value);
    return true;
}

}  // namespace

std::string KeyFilePath() { return platform::System().ApplicationFolder() + "/" + KEY_FILE_NAME; }

platform::ProfileFile ReadKeyFile(const std::string& path) {
    platform::ProfileFile keys(path);
    Trace::TraceUnreadFile("modKeyMaterial.ReadKeyFile()", keys);
    return keys;
}

std::string DefaultIvHex(const platform::ProfileFile& keys) { return ReadValue(CIPHER_SECTION, "IV", keys); }

std::string DefaultKeyHex(const platform::ProfileFile& keys) { return ReadValue(CIPHER_SECTION, "KEY", keys); }

KeyListStatus ReadByteList(const std::string& section, const std::string& key, std::size_t count,
                           std::vector<std::uint8_t>& values, const platform::ProfileFile& keys) {
    std::string text = ReadValue(section, key, keys);
    if (text.empty()) return KeyListStatus::Missing;
    std::vector<std::uint8_t> parsed;
    parsed.reserve(count);
    bool ok = true;
    std::size_t begin = 0;
    while (ok) {
        std::size_t comma = text.find(',', begin);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        std::uint8_t value = 0;
        // The count test runs before parsing. With count 3, "1,2,3,4" stops at the fourth field
        // and "1,2,3," at the empty field after the last comma, and both end Malformed.
        ok = parsed.size() < count && ParseByte(text, begin, end, value);
        if (ok) parsed.push_back(value);
        if (comma == std::string::npos) break;
        begin = comma + 1;
    }
    modCrypter::WipeBytes(text);
    // Too few fields fail here too: "1,2" with count 3 leaves parsed at size 2. values keeps its
    // old contents on every failure.
    if (!ok || parsed.size() != count) {
        modCrypter::WipeBytes(parsed);
        return KeyListStatus::Malformed;
    }
    values = std::move(parsed);
    return KeyListStatus::Loaded;
}

std::string BytesToHex(const std::vector<std::uint8_t>& values) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(values.size() * 2);
    for (std::uint8_t v : values) {
        // High nibble first, then low: 171 gives "AB" and 0 gives "00".
        hex.push_back(DIGITS[v >> 4]);
        hex.push_back(DIGITS[v & 0x0F]);
    }
    return hex;
}

}  // namespace modKeyMaterial
