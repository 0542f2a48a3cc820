/*
 * Converts windows-1252 bytes to and from UTF-8 and UTF-16, and escapes outside text for display.
 * Every conversion goes through CodePoint, which maps 0x80..0x9F through the table and every other
 * byte to itself; Windows1252Byte inverts that mapping, and AppendUtf8 encodes its results.
 * DecodeUtf8 reads one strictly well-formed UTF-8 character and reports how many bytes a bad unit
 * spans, and Utf8ToWindows1252 skips that span with one "?". TerminalText and LineText share
 * AppendEscape and differ in which bytes count as controls and whether the other bytes are
 * decoded.
 */
#include "platform/CodePage.h"

#include <array>

namespace platform {

namespace {

// 0x80..0x9F of windows-1252; 0 marks the five bytes the code page leaves undefined.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Writes at most three bytes, because callers pass only CodePoint's results, which all lie below
// 0x10000. Example: 0xE9 gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// An undefined slot (0 in the table) falls through, so such a byte keeps its own code point; 0x81,
// for example, becomes U+0081.
char32_t CodePoint(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F && kHighControls[b - 0x80] != 0) return kHighControls[b - 0x80];
    return b;
}

// The code page's byte for a code point of the basic plane, "?" where it has none.
char Windows1252Byte(char32_t cp) {
    // Only the table range needs a search. The search finds the undefined bytes through their own
    // code points. A code point in 0x80..0x9F whose byte has a table entry matches no byte and
    // gives "?".
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (unsigned b = 0x80; b <= 0x9F; ++b)
        if (CodePoint(static_cast<unsigned char>(b)) == cp) return static_cast<char>(b);
    return '?';
}

// The undefined high bytes count as controls because CodePoint leaves them as C1 code points; the
// defined high bytes are printable.
bool IsControl(unsigned char b) {
    return b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F && kHighControls[b - 0x80] == 0);
}

}  // namespace

// text must not be empty. Lead bytes C0, C1, F5..FF and stray continuation bytes are malformed
// units of one byte.
Utf8Char DecodeUtf8(std::string_view text) {
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80) return {b0, 1, 0};
    std::size_t need = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        // The narrowed second-byte ranges reject overlong forms (E0, F0), UTF-16 halves (ED) and
        // values beyond U+10FFFF (F4).
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return {0, 0, 1};
    }
    // 0x3F >> need keeps 5, 4 or 3 payload bits for need 1, 2 or 3.
    char32_t cp = b0 & (0x3F >> need);
    for (std::size_t i = 1; i <= need; ++i) {
        // A byte past the end reads as 0, which fails every range. A cut-short "E2 82" therefore
        // returns malformed 2, and both bytes become one "?".
        const auto b = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
        const unsigned char lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
        if (b < lo || b > hi) return {0, 0, i};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, need + 1, 0};
}

std::string Windows1252ToUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) AppendUtf8(out, CodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::u16string Windows1252ToUtf16(std::string_view bytes) {
    // Every code point of the code page lies in the basic plane: one unit each.
    std::u16string out;
    out.reserve(bytes.size());
    for (const char c : bytes) out += static_cast<char16_t>(CodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToWindows1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const Utf8Char d = DecodeUtf8(text);
        if (d.length == 0) {
            out += '?';
            text.remove_prefix(d.malformed);
            continue;
        }
        text.remove_prefix(d.length);
        // A character beyond 0xFFFF gets one "?" for each of its two UTF-16 halves.
        if (d.codePoint > 0xFFFF) {
            out += "??";
        } else {
            out += Windows1252Byte(d.codePoint);
        }
    }
    return out;
}

std::string Utf16ToWindows1252(std::u16string_view text) {
    // Unit by unit: a pair of halves, or a lone one, gives one "?" per unit.
    std::string out;
    out.reserve(text.size());
    for (const char16_t unit : text) out += Windows1252Byte(unit);
    return out;
}

namespace {

// The visible escape both screen forms share: a backslash doubled, a control byte as \xNN.
// Returns false for a byte the caller writes itself.
bool AppendEscape(std::string& out, unsigned char b, bool control) {
    // Upper-case digits: ESC (0x1B) is written as \x1B.
    static constexpr char hex[] = "0123456789ABCDEF";
    if (b == '\\') {
        out += "\\\\";
    } else if (control) {
        out += "\\x";
        out += hex[b >> 4];
        out += hex[b & 0xF];
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Escapes C0 controls, DEL and the undefined high bytes; every other byte is decoded to UTF-8.
std::string TerminalText(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (!AppendEscape(out, b, IsControl(b))) {
            AppendUtf8(out, CodePoint(b));
        }
    }
    return out;
}

std::string LineText(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Only C0 controls and DEL are escaped; every high byte, undefined ones included, is
        // copied raw.
        if (!AppendEscape(out, b, b < 0x20 || b == 0x7F)) {
            out += c;
        }
    }
    return out;
}

}  // namespace platform
