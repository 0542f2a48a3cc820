// INI reading with the rules of the old profile routine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/Profile.h"
#include "platform/TestHooks.h"
#include "support/TempAppFolder.h"

namespace {

// The program's reading of a file and the system's own reader (on Linux the stand-in's model of
// it), asked the same key: the tables hold both to the system's answers.
void ExpectBothReaders(const std::string& path, const std::string& section, const std::string& key,
                       const std::string& defaultValue, std::size_t bufferSize, const std::string& expected) {
    EXPECT_EQ(platform::ProfileFile(path).GetString(section, key, defaultValue, bufferSize), expected)
        << "the program's reading of [" << section << "] " << key;
    EXPECT_EQ(platform::GetPrivateProfileString(section, key, defaultValue, path, bufferSize), expected)
        << "the system's reader, [" << section << "] " << key;
}

const std::string kLong(300, 'x');

std::string SampleIni(const std::string& eol) {
    const char* lines[] = {
        "; LEVEL=100 in a comment",
        "[TRACE]",
        "LEVEL = 6 ",
        "Level=7",
        "Copies=\"3\"",
        "quoted = ' spaced '",
        "mismatched = \"abc'",
        "single = \"",
        "inline = 5 ; not a comment",
        "hash = 5 # nor this",
        "empty =",
        "noequals",
        "   indented = yes",
        "tabbed\t=\tvalue\t",
        "eq = a=b",
        "  ;commented = 1",
        "continued = first",
        "  second line",
    };
    const char* laterLines[] = {
        "[ Other ]",
        "LEVEL=1",
        "[trace]",
        "late=1",
        "LEVEL=9",
    };
    std::string text;
    for (const char* line : lines) text += std::string(line) + eol;
    text += "long=" + kLong + eol;
    for (const char* line : laterLines) text += std::string(line) + eol;
    return text;
}

struct ProfileCase {
    const char* section;
    const char* key;
    std::string defaultValue;
    std::size_t bufferSize;
    std::string expected;
};

// Named by what it asks, not by the bytes of the case: those hold addresses, which change from one
// build (and, under address randomization, one run) to the next, and ctest lists the cases by name.
void PrintTo(const ProfileCase& c, std::ostream* os) {
    *os << "[" << c.section << "] " << c.key << " in a buffer of " << c.bufferSize;
}

class ProfileRules : public ::testing::TestWithParam<std::tuple<ProfileCase, std::string>> {};

TEST_P(ProfileRules, Lookup) {
    const auto& [c, eol] = GetParam();
    testsupport::TempAppFolder app;
    const std::string path = app.WriteFile("sample.ini", SampleIni(eol)).string();
    ExpectBothReaders(path, c.section, c.key, c.defaultValue, c.bufferSize, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRules,
    ::testing::Combine(
        ::testing::Values(
            // Names match without regard to case; the first match wins; blanks around are trimmed.
            ProfileCase{"TRACE", "LEVEL", "d", 255, "6"}, ProfileCase{"trace", "level", "d", 255, "6"},
            ProfileCase{"TrAcE", "COPIES", "d", 255, "3"}, ProfileCase{"Other", "level", "d", 255, "1"},
            ProfileCase{"TRACE", "indented", "d", 255, "yes"}, ProfileCase{"TRACE", "TABBED", "d", 255, "value"},
            ProfileCase{"TRACE", "eq", "d", 255, "a=b"},
            // Only the first section of a name is read: a later one of the same name is not searched.
            ProfileCase{"TRACE", "late", "d", 255, "d"},
            // Quotes go only when they match at both ends.
            ProfileCase{"TRACE", "quoted", "d", 255, " spaced "},
            ProfileCase{"TRACE", "mismatched", "d", 255, "\"abc'"}, ProfileCase{"TRACE", "single", "d", 255, "\""},
            // ";" opens no comment, inline or at the start of a line; no continuation lines.
            ProfileCase{"TRACE", "inline", "d", 255, "5 ; not a comment"},
            ProfileCase{"TRACE", "hash", "d", 255, "5 # nor this"},
            ProfileCase{"TRACE", "commented", "d", 255, "d"}, ProfileCase{"TRACE", "continued", "d", 255, "first"},
            // An empty value is a value; a line without "=" is no key.
            ProfileCase{"TRACE", "empty", "d", 255, ""}, ProfileCase{"TRACE", "noequals", "d", 255, "d"},
            // Missing section or key: the default.
            ProfileCase{"NONE", "LEVEL", "dflt", 255, "dflt"}, ProfileCase{"TRACE", "NONE", "", 255, ""},
            // Cut to bufferSize - 1 characters, the default included.
            ProfileCase{"TRACE", "long", "d", 255, kLong.substr(0, 254)},
            ProfileCase{"TRACE", "long", "d", 10, kLong.substr(0, 9)}, ProfileCase{"TRACE", "long", "d", 1, ""},
            ProfileCase{"TRACE", "none", "abcdef", 3, "ab"}),
        ::testing::Values(std::string("\r\n"), std::string("\n"), std::string("\r"))));

// Every shape of line the reader tells apart (section header, key line, comment, blank), with one
// character missing, doubled or out of place, and with blanks at its ends. The expected answers
// are the system's own reader's, read under Wine; the same table runs against both readers. Each
// file is small: the line under test between a section "A" and a key that shows whom it belongs to.
struct LineCase {
    std::string file;
    const char* section;
    const char* key;
    const char* expected;  // "d": the default, the key is not found there
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.file) << " [" << c.section << "] " << c.key;
}

// A header line between "[A]" and "K=v": K is found under the header's name when the line is a
// header, under A when it is not.
LineCase Header(const std::string& line, const char* section, const char* expected) {
    return {"[A]\r\n" + line + "\r\nK=v\r\n", section, "K", expected};
}

// A key line in section S.
LineCase Key(const std::string& line, const char* key, const char* expected) {
    return LineCase{"[S]\r\n" + line + "\r\nNEXT=n\r\n", "S", key, expected};
}

class ProfileLineShapes : public ::testing::TestWithParam<LineCase> {};

TEST_P(ProfileLineShapes, ReadAsTheSystemReadsThem) {
    const LineCase& c = GetParam();
    testsupport::TempAppFolder app;
    const std::string path = app.WriteFile("shape.ini", c.file).string();
    ExpectBothReaders(path, c.section, c.key, "d", 255, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, ProfileLineShapes,
    ::testing::Values(
        Header("[SEC]", "SEC", "v"), Header("[SEC]", "A", "d"),
        // One bracket missing.
        Header("SEC]", "SEC", "d"), Header("SEC]", "A", "v"),
        Header("[SEC", "SEC", "d"), Header("[SEC", "A", "v"),
        Header("[]", "", "d"), Header("[]", "A", "d"),
        // One bracket doubled.
        Header("[[SEC]", "[SEC", "v"), Header("[[SEC]", "A", "d"),
        Header("[SEC]]", "SEC", "d"), Header("[SEC]]", "SEC]", "v"),
        Header("[[SEC]]", "[SEC]", "v"), Header("[[SEC]]", "[SEC", "d"),
        // A character out of place.
        Header("[SEC]x", "SEC", "v"), Header("[SEC]x", "A", "d"),
        Header("x[SEC]", "SEC", "d"), Header("x[SEC]", "A", "v"),
        Header("[SE]C", "SE", "v"), Header("[SE]C", "SEC", "d"),
        Header("[SEC]x]", "SEC]x", "v"), Header("[SEC]x]", "SEC", "d"),
        Header("[S]E]C", "S]E", "v"),
        Header("[SEC];c", "SEC", "v"), Header("[SEC]=x", "SEC", "v"), Header("[SEC]=x", "A", "d"),
        Header(";[SEC]", "SEC", "d"), Header(";[SEC]", "A", "v"),
        // Blanks at the ends and inside the brackets.
        Header(" [SEC]", "SEC", "v"), Header("\t[SEC]", "SEC", "v"), Header("[SEC] ", "SEC", "v"),
        Header("[SEC]\t", "SEC", "v"), Header("[ SEC ]", "SEC", "v"), Header("[\tSEC\t]", "SEC", "v"),
        Header("[SEC] x", "SEC", "v"), Header("[S EC]", "S EC", "v"), Header("[S EC]", "SEC", "d"),
        // A line that opens a bracket and never closes it is a key line.
        LineCase{"[A]\r\n[SEC=x\r\n", "A", "[SEC", "x"},
        // The name asked loses its blanks too; an empty one is never found.
        LineCase{"[A]\r\n[SEC]\r\nK=v\r\n", " SEC ", "K", "v"}, LineCase{"[]\r\nK=v\r\n", "", "K", "d"},
        LineCase{"[ ]\r\nK=v\r\n", " ", "K", "d"},
        // Ctrl-Z is a blank, a no-break space is not.
        Header("\xA0[SEC]\xA0", "SEC", "d"), Header("\xA0[SEC]\xA0", "A", "v"),
        Header("[\xA0SEC]", "\xA0SEC", "v"),
        Header("\v[SEC]\f", "SEC", "v"), Header("[SEC]\x1a", "SEC", "v"), Header("\x1a[SEC]", "SEC", "v")));

INSTANTIATE_TEST_SUITE_P(
    Keys, ProfileLineShapes,
    ::testing::Values(
        Key("KEY=v", "KEY", "v"), Key("KEY=v", "NEXT", "n"),
        // One character missing.
        Key("KEY", "KEY", "d"), Key("KEY", "NEXT", "n"), Key("=v", "", "v"), Key("=v", "KEY", "d"),
        Key("KEY=", "KEY", ""), Key("=", "", ""),
        // One doubled.
        Key("KEY==v", "KEY", "=v"), Key("KEY=v=", "KEY", "v="), Key("==v", "", "=v"), Key("==v", "=", "d"),
        // One out of place.
        Key("KEY v=", "KEY v", ""), Key("K=EYv", "K", "EYv"), Key("vKEY=", "vKEY", ""),
        // Blanks around the name and the value.
        Key("KEY =v", "KEY", "v"), Key("KEY= v", "KEY", "v"), Key("KEY = v", "KEY", "v"),
        Key(" KEY=v", "KEY", "v"), Key("\tKEY=v", "KEY", "v"), Key("KEY=v ", "KEY", "v"),
        Key("KEY=v\t", "KEY", "v"), Key("KEY\t=\tv", "KEY", "v"), Key("K EY=v", "K EY", "v"),
        Key("K EY=v", "KEY", "d"), Key("KEY=v w", "KEY", "v w"), Key("\vKEY=v\f", "KEY", "v"),
        // Ctrl-Z is a blank at the ends only; a no-break space or another byte is no blank.
        Key("KEY=v\x1a", "KEY", "v"), Key("\x1aKEY=v", "KEY", "v"), Key("KEY\x1a=v", "KEY", "v"),
        Key("KEY=a\x1a" "b", "KEY", "a\x1a" "b"), Key("\xA0KEY=v\xA0", "KEY", "d"),
        Key("\xA0KEY=v\xA0", "\xA0KEY", "v\xA0"), Key("KEY=v\x85", "KEY", "v\x85"),
        // A name asked with blanks around it.
        Key("KEY=v", " KEY ", "v"), Key("KEY=v", "\tKEY", "v"),
        // A line without "=" names the key too: the first line of the key answers, and without a
        // value that is the default.
        LineCase{"[S]\r\nKEY\r\nKEY=abc\r\n", "S", "KEY", "d"},
        LineCase{"[S]\r\n key \r\nKey=abc\r\n", "S", "KEY", "d"},
        LineCase{"[S]\r\nKEY=abc\r\nKEY\r\n", "S", "KEY", "abc"},
        LineCase{"[S]\r\nKEYS\r\nKEY=abc\r\n", "S", "KEY", "abc"},
        // Carriage returns that are not line ends of the file's own kind.
        LineCase{"[S]\nKEY=v\r\r\nNEXT=n\n", "S", "KEY", "v"},
        LineCase{"[S]\nKEY=v\r\r\nNEXT=n\n", "S", "NEXT", "n"},
        LineCase{"[S]\nK\rEY=v\nNEXT=n\n", "S", "EY", "v"}, LineCase{"[S]\nK\rEY=v\nNEXT=n\n", "S", "K\rEY", "d"},
        LineCase{"[S]\nKEY=v\rw\nNEXT=n\n", "S", "KEY", "v"}, LineCase{"[S]\nKEY=v\rNEXT=n\n", "S", "NEXT", "n"},
        LineCase{"[S]\r\nKEY=v\n\rNEXT=n\r\n", "S", "NEXT", "n"},
        LineCase{"[S]\rKEY=v\r\nNEXT=n\r\n", "S", "KEY", "v"}));

INSTANTIATE_TEST_SUITE_P(
    CommentsAndBlanks, ProfileLineShapes,
    ::testing::Values(
        // A ";" line is a key like any other, named with its ";": no other name finds it.
        Key(";KEY=v", "KEY", "d"), Key(";KEY=v", ";KEY", "v"), Key(" ;KEY=v", "KEY", "d"),
        Key(" ;KEY=v", ";KEY", "v"), Key("\t;KEY=v", "KEY", "d"), Key(";;KEY=v", "KEY", "d"),
        Key(";KEY", ";KEY", "d"), Key("KEY;=v", "KEY;", "v"), Key("KEY=;v", "KEY", ";v"),
        Key(" ;x", "NEXT", "n"), Key(";", "NEXT", "n"),
        Key("#KEY=v", "#KEY", "v"), Key("KEY=v;c", "KEY", "v;c"),
        Key("", "NEXT", "n"), Key(" ", "NEXT", "n"), Key("\t", "NEXT", "n"), Key(" \t ", "NEXT", "n"),
        Key("\r", "NEXT", "n"), Key("\x1a", "NEXT", "n"),
        // A comment or blank line between a section and its keys leaves them in the section.
        LineCase{"[S]\r\n;c\r\n\r\n \r\nKEY=v\r\n", "S", "KEY", "v"}));

TEST(Profile, MissingFileOrFolderGivesTheDefault) {
    testsupport::TempAppFolder app;
    for (const std::string& path : {app.PathText() + "/none.ini", app.PathText() + "/no/dir.ini", app.PathText(),
                                     std::string()}) {
        SCOPED_TRACE(path);
        ExpectBothReaders(path, "TRACE", "LEVEL", "0", 255, "0");
    }
}

// Text as a text editor saves it in UTF-16LE ("Unicode"), with its mark.
std::string Utf16Le(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// A file marked as UTF-8 or UTF-16LE, as text editors save them. The program reads both on every
// build; the system's reader differs on the UTF-8 mark: Wine's skips it, Windows' keeps it as bytes
// of line 1 (it reads every file without the UTF-16LE mark as ANSI), so that a header there is lost.
struct EncodedCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    const char* expected;
    const char* windowsReader;  // the system's reader under Windows' rules, where it differs
};

void PrintTo(const EncodedCase& c, std::ostream* os) { *os << c.name; }

class ProfileEncodings : public ::testing::TestWithParam<EncodedCase> {};

TEST_P(ProfileEncodings, ReadOnEveryBuild) {
    const EncodedCase& c = GetParam();
    testsupport::TempAppFolder app;
    const std::string path = app.WriteFile("encoded.ini", c.file).string();
    EXPECT_EQ(platform::ProfileFile(path).GetString(c.section, c.key, "d", 255), c.expected) << "the program";
    const bool windowsReader = platform::FollowsWindowsSocketRules() && c.windowsReader != nullptr;
    EXPECT_EQ(platform::GetPrivateProfileString(c.section, c.key, "d", path), windowsReader ? c.windowsReader : c.expected)
        << "the system's reader";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileEncodings,
    ::testing::Values(
        EncodedCase{"UTF-8 mark, header on line 1", "\xEF\xBB\xBF[TRACE]\r\nFILE=citta\r\nX=ab", "TRACE", "FILE",
                    "citta", "d"},
        EncodedCase{"UTF-8 mark, last line without a line end", "\xEF\xBB\xBF[TRACE]\r\nFILE=citta\r\nX=ab", "trace",
                    "x", "ab", "d"},
        EncodedCase{"UTF-8 mark, a later section", "\xEF\xBB\xBF[A]\r\nK=v\r\n[B]\r\nK=w\r\n", "B", "K", "w",
                    nullptr},
        EncodedCase{"UTF-8 mark, the value in the code page", "\xEF\xBB\xBF[S]\r\nK=citt\xC3\xA0 \xE2\x82\xAC\r\n",
                    "S", "K", "citt\xE0 \x80", "d"},
        EncodedCase{"UTF-8 mark, a key on line 1", "\xEF\xBB\xBFK=v\r\n[S]\r\nK=w\r\n", "S", "K", "w", nullptr},
        EncodedCase{"a UTF-8 mark past the start is bytes", "[S]\r\n\xEF\xBB\xBFK=v\r\n", "S", "K", "d", nullptr},
        EncodedCase{"UTF-16LE, header on line 1", Utf16Le(u"[TRACE]\r\nFILE=citta\r\nX=ab"), "TRACE", "FILE", "citta",
                    nullptr},
        EncodedCase{"UTF-16LE, last line without a line end", Utf16Le(u"[TRACE]\r\nFILE=citta\r\nX=ab"), "TRACE", "X",
                    "ab", nullptr},
        EncodedCase{"UTF-16LE, the value in the code page", Utf16Le(u"[S]\r\nK=citt\u00e0 \u20ac|\u4e00|\r\n"), "S",
                    "K", "citt\xE0 \x80|?|", nullptr},
        EncodedCase{"UTF-16LE, names without regard to case", Utf16Le(u"[s]\nk = \"v\"\n"), "S", "K", "v", nullptr},
        EncodedCase{"UTF-16LE without its mark is ANSI", Utf16Le(u"[S]\r\nK=v\r\n").substr(2), "S", "K", "d",
                    nullptr}));

// A file with the UTF-8 mark is UTF-8: values come back in the ANSI code page (windows-1252 here),
// with "?" for what it cannot hold and for malformed bytes. The answers are the system's
// conversion's, read under Wine; the few where only the counts of "?" or a near letter differ are
// marked.
TEST(Profile, AFileMarkedUtf8ComesBackInTheCodePage) {
    struct Case {
        const char* written;
        const char* system;
        const char* standIn;  // where this side answers otherwise; nullptr: the same
    };
    const Case cases[] = {
        {"citt\xC3\xA0", "citt\xE0", nullptr},
        {"\xE2\x82\xAC\xE2\x80\x9C\xE2\x84\xA2", "\x80\x93\x99", nullptr},  // the code page's own at 0x80..0x9F
        {"\xC2\x81\xC2\x90", "\x81\x90", nullptr},                          // its undefined bytes keep their number
        {"\xE4\xB8\x80|", "?|", nullptr},                                     // not in the code page
        {"\xF0\x9F\x98\x80|", "??|", nullptr},                                // beyond 16 bits: two halves
        {"\xE0", "?", nullptr},                                                 // cut short by the line end
        {"\xC3|\xFF|\xE2\x82|\xC0\x80|", "?|?|?|??|", nullptr},                  // malformed
        {"\xED\xA0\x80|", "??|", "???|"},                                       // an encoded UTF-16 half
        {"\xC5\x8D\xC4\x81|", "oa|", "??|"},                                   // the system's nearest letter
    };
    testsupport::TempAppFolder app;
    std::string text = "\xEF\xBB\xBF[TRACE]\r\n";
    for (std::size_t i = 0; i < std::size(cases); ++i) text += "K" + std::to_string(i) + "=" + cases[i].written + "\r\n";
    const std::string path = app.WriteFile("utf8.ini", text).string();
    const platform::ProfileFile file(path);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const char* expected = cases[i].system;
#ifndef _WIN32
        if (cases[i].standIn) expected = cases[i].standIn;
#endif
        EXPECT_EQ(file.GetString("TRACE", "K" + std::to_string(i), "d"), expected) << "case " << i;
    }
}

TEST(Profile, BytesOfTheCodePageComeBackAsWritten) {
    testsupport::TempAppFolder app;
    const std::string bytes = std::string("[TRACE]\r\nFILE=citt\xE0\r\n") + std::string("NUL=a\0b\r\n", 9) + "X=\xFF\xFE";
    const std::string path = app.WriteFile("bytes.ini", bytes).string();
    ExpectBothReaders(path, "TRACE", "FILE", "d", 255, "citt\xE0");
    ExpectBothReaders(path, "trace", "x", "d", 255, "\xFF\xFE");  // the last line, without a line end
}

// Only a regular file within the limit is read; anything else is a missing file, and ends at once:
// a device that never ends, a FIFO nobody writes to, a sparse file of gigabytes.
TEST(Profile, OnlyARegularFileWithinTheLimitIsRead) {
    testsupport::TempAppFolder app;
    const std::string keyLine = "[TRACE]\r\nLEVEL=6\r\n";
    // Padded with a comment line to a given size; the key stays where it is.
    auto padded = [&](std::size_t size) { return keyLine + ";" + std::string(size - keyLine.size() - 1, 'x'); };
    struct Case {
        std::string name;
        std::string path;
        platform::ProfileFileState state;
    };
    std::vector<Case> cases = {
        {"at the limit", app.WriteFile("limit.ini", padded(platform::PROFILE_FILE_LIMIT)).string(),
         platform::ProfileFileState::Read},
        {"one byte more", app.WriteFile("over.ini", padded(platform::PROFILE_FILE_LIMIT + 1)).string(),
         platform::ProfileFileState::TooLarge},
        {"missing", app.PathText() + "/none.ini", platform::ProfileFileState::Missing},
        {"a folder", app.PathText(), platform::ProfileFileState::NotRegular},
    };
    // 3 GiB that take no room: the reader must not even try.
    const std::filesystem::path sparse = app.Path() / "sparse.ini";
    std::ofstream(sparse) << keyLine;
    std::error_code ec;
    std::filesystem::resize_file(sparse, 3ull << 30, ec);
    if (!ec) cases.push_back({"a sparse file of 3 GiB", sparse.string(), platform::ProfileFileState::TooLarge});
#ifndef _WIN32
    cases.push_back({"a device without end", "/dev/zero", platform::ProfileFileState::NotRegular});
    const std::string fifo = app.PathText() + "/fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({"a FIFO nobody writes to", fifo, platform::ProfileFileState::NotRegular});
    const std::filesystem::path link = app.Path() / "link.ini";
    std::filesystem::create_symlink("/dev/zero", link);
    cases.push_back({"a link to a device", link.string(), platform::ProfileFileState::NotRegular});
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::ProfileFile file(c.path);
        EXPECT_EQ(file.State(), c.state);
        EXPECT_EQ(file.GetString("TRACE", "LEVEL", "d"),
                  c.state == platform::ProfileFileState::Read ? "6" : "d");
        EXPECT_EQ(platform::GetPrivateProfileString("TRACE", "LEVEL", "d", c.path),
                  c.state == platform::ProfileFileState::Read ? "6" : "d");
    }
}

// The file is read when it is opened, once, and every key comes from that reading.
TEST(Profile, AnOpenedFileAnswersFromItsOneReading) {
    testsupport::TempAppFolder app;
    const std::string path = app.WriteFile("once.ini", "[TRACE]\r\nLEVEL=6\r\nFILE=first\r\n").string();
    const platform::ProfileFile file(path);
    app.WriteFile("once.ini", "[TRACE]\r\nLEVEL=1\r\nFILE=second\r\n");
    EXPECT_EQ(file.GetString("TRACE", "LEVEL", "d"), "6");
    EXPECT_EQ(file.GetString("TRACE", "FILE", "d"), "first");
    EXPECT_EQ(platform::ProfileFile(path).GetString("TRACE", "FILE", "d"), "second") << "a new opening reads anew";
}

// Asked with a buffer for any value, a value comes back whole, up to the size of the file: a long
// list is never cut where it falls.
TEST(Profile, AWholeValueIsNeverCut) {
    testsupport::TempAppFolder app;
    std::string list;
    for (int i = 0; list.size() < 5000; ++i)
        list += (i ? ", 10.203." : "10.203.") + std::to_string(i / 250) + "." + std::to_string(i % 250) + ":3600";
    const std::string header = "[S]\r\nLIST=";
    const std::string longest(platform::PROFILE_FILE_LIMIT - header.size(), 'x');
    struct Case {
        const char* name;
        std::string value;
        std::string file;
    };
    const Case cases[] = {
        {"a list of 5,000 characters", list, header + list + "\r\nNEXT=n\r\n"},
        {"a value that fills the file", longest, header + longest},
        {"the same in UTF-16LE", list, Utf16Le(std::u16string(header.begin(), header.end()) +
                                                std::u16string(list.begin(), list.end()))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = app.WriteFile("long.ini", c.file).string();
        const platform::ProfileFile file(path);
        ASSERT_EQ(file.State(), platform::ProfileFileState::Read);
        const std::string whole = file.GetString("S", "LIST", "d", platform::PROFILE_WHOLE_VALUE);
        EXPECT_TRUE(whole == c.value) << whole.size() << " characters of " << c.value.size();
        EXPECT_EQ(file.GetString("S", "LIST", "d", 255), c.value.substr(0, 254)) << "a smaller buffer still cuts";
    }
}

}  // namespace
