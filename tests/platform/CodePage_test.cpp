#include <gtest/gtest.h>

#include <string>

#include "platform/CodePage.h"

namespace {

struct Case {
    std::string bytes, shown;
};

TEST(CodePage, Windows1252DecodesEveryRange) {
    const Case cases[] = {
        {"ALFA", "ALFA"},
        {"\xE8", "\xC3\xA8"},                      // è
        {"\x80", "\xE2\x82\xAC"},                  // €
        {"\x9F", "\xC5\xB8"},                      // Ÿ
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // undefined: own code point
        {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
        {std::string("\0", 1), std::string("\0", 1)},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::Windows1252ToUtf8(c.bytes), c.shown);
}

// The three conversions agree on every byte: UTF-16 for the wide calls has the code points of the
// UTF-8 form, and the way back gives the byte again. What windows-1252 lacks comes back as "?".
TEST(CodePage, EveryByteGoesToUnicodeAndBack) {
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string utf8 = platform::Windows1252ToUtf8(byte);
        const std::u16string utf16 = platform::Windows1252ToUtf16(byte);
        ASSERT_EQ(utf16.size(), 1u);
        EXPECT_EQ(static_cast<char32_t>(utf16[0]), platform::DecodeUtf8(utf8).codePoint) << b;
        EXPECT_EQ(platform::Utf8ToWindows1252(utf8), byte) << b;
    }
    EXPECT_EQ(platform::Windows1252ToUtf16("Non \xE8 \x80"), u"Non \u00e8 \u20ac");
    const Case outside[] = {
        {"\xCE\xA9mega", "?mega"},          // Ω: not in the code page
        {"\xF0\x9F\x98\x80.", "??."},       // beyond 16 bits: two UTF-16 halves, two marks
        {"\xC3(", "?("},                     // cut short
    };
    for (const auto& c : outside) EXPECT_EQ(platform::Utf8ToWindows1252(c.bytes), c.shown);
}

// The stand-in's ANSI code page is windows-1252; on Windows the system's own (1252 in the tests).
TEST(CodePage, AnsiTextDecodesInTheAnsiCodePage) {
    EXPECT_EQ(platform::AnsiToUtf8("Citt\xE0 \x80\x8C"), "Citt\xC3\xA0 \xE2\x82\xAC\xC5\x92");
}

// A station's name must never drive the terminal it is shown on.
TEST(CodePage, TerminalTextEscapesControlsAndDecodesTheRest) {
    const Case cases[] = {
        {"KPS|SERVER|h|KORVAN|name||", "KPS|SERVER|h|KORVAN|name||"},
        {"EVIL\x1B[2J\x07", "EVIL\\x1B[2J\\x07"},
        {"a\rb\nc\td", "a\\x0Db\\x0Ac\\x09d"},
        {"\x7F\x9D\x81", "\\x7F\\x9D\\x81"},
        {"back\\slash", "back\\\\slash"},
        {"citt\xE0", "citt\xC3\xA0"},
        {"\x80 \x9B", "\xE2\x82\xAC \xE2\x80\xBA"},  // defined high bytes are letters, not C1 controls
        {std::string("N\0UL", 4), "N\\x00UL"},
    };
    for (const auto& c : cases) {
        const std::string shown = platform::TerminalText(c.bytes);
        EXPECT_EQ(shown, c.shown);
        for (const char ch : shown) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) << shown;
    }
}

// Every byte through the line form: nothing below 0x20 and no DEL is left, so every text is one
// line, and undoing the escape (\xNN, \\) gives the bytes back.
TEST(CodePage, LineTextKeepsEveryTextOnOneLineAndCanBeUndone) {
    std::string all;
    for (int round = 0; round < 2; ++round)
        for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    all += "\\x41";  // looks like an escape, and must not read back as "A"
    const std::string line = platform::LineText(all);
    for (const char ch : line) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F);
    EXPECT_NE(line.find("\x80\x81\x82"), std::string::npos) << "the code page's bytes go out as they are";

    std::string undone;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            undone += line[i];
        } else if (line[i + 1] == '\\') {
            undone += '\\';
            ++i;
        } else {
            ASSERT_EQ(line[i + 1], 'x');
            undone += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
            i += 3;
        }
    }
    EXPECT_EQ(undone, all);
}

}  // namespace

// The key hashes texts for the duplicate check that the comparison then decides: two texts the
// comparison calls equal must have one key, or a duplicate slips past the hash. On Windows the
// user's locale decides (ß may equal "ss", a soft hyphen may not count); the table holds texts of
// that kind, and each pair must agree under whatever rule is in force.
TEST(CodePage, TheKeyAgreesWithTheComparison) {
    const std::string texts[] = {
        "KPS|SERVER|a", "kps|server|A", "Stra\xDF" "e", "STRASSE", "strasse", "co\xAD" "op", "coop",
        "\xC0" "rea", "\xE0" "REA", "\x8A" "ik", "\x9A" "IK", "\xFF", "\x9F", "PC_A", "PCB", "", "a\0b", "a",
        "\xE6" "on", "aeon", "\xC6" "ON",
    };
    for (const std::string& a : texts) {
        for (const std::string& b : texts) {
            SCOPED_TRACE(::testing::PrintToString(a) + " and " + ::testing::PrintToString(b));
            EXPECT_EQ(platform::CompareTextNoCase(a, b) == 0, platform::SortKeyNoCase(a) == platform::SortKeyNoCase(b));
        }
    }
    EXPECT_EQ(platform::SortKeyNoCase("KPS|SERVER|\xC0"), platform::SortKeyNoCase("kps|server|\xE0"));
    EXPECT_NE(platform::SortKeyNoCase("KPS|SERVER|a"), platform::SortKeyNoCase("KPS|SERVER|b"));
}
