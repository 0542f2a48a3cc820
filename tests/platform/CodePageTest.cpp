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
