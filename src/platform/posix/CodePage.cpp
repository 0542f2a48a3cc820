// The stand-in for the system's case rules of the ANSI code page: windows-1252, whatever the
// process locale says.
#include "platform/CodePage.h"

#include <algorithm>
#include <array>

namespace platform {

namespace {

// The case pairs of windows-1252 beyond ASCII: Š Œ Ž Ÿ and À..Þ (but ×) with their small letters.
unsigned char LowerByte(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<unsigned char>(c + 0x20);
    switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
    }
}

unsigned char UpperByte(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<unsigned char>(c - 0x20);
    switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
    }
}

// Looked up: the sort and the duplicate check of a burst of answers fold every byte they compare.
template <unsigned char (*Fold)(unsigned char)>
const std::array<unsigned char, 256> kFolded = [] {
    std::array<unsigned char, 256> table{};
    for (unsigned c = 0; c < 256; ++c) table[c] = Fold(static_cast<unsigned char>(c));
    return table;
}();

}  // namespace

std::string AnsiToUtf8(const std::string& bytes) { return Windows1252ToUtf8(bytes); }

std::string Utf8ToAnsi(std::string_view utf8) { return Utf8ToWindows1252(utf8); }

std::string Utf16ToAnsi(std::u16string_view utf16) { return Utf16ToWindows1252(utf16); }

std::string CharUpper(std::string text) {
    for (char& c : text) c = static_cast<char>(kFolded<UpperByte>[static_cast<unsigned char>(c)]);
    return text;
}

std::string SortKeyNoCase(std::string_view text) {
    std::string key(text);
    for (char& c : key) c = static_cast<char>(kFolded<LowerByte>[static_cast<unsigned char>(c)]);
    return key;
}

int CompareTextNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;  // equal bytes fold alike
        const unsigned char ca = kFolded<LowerByte>[static_cast<unsigned char>(a[i])];
        const unsigned char cb = kFolded<LowerByte>[static_cast<unsigned char>(b[i])];
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace platform
