// The console of the command-line tools: which standard streams count as a console (a file and a
// pipe never do: their bytes stay exactly the program's), and the characters a console is given
// for the program's bytes, whatever the console's code page.
#include "platform/Console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "RedirectedOutput.h"

namespace {

TEST(ConsoleCharacters, UnicodeWhereTheBytesAreUtf8AndWindows1252Otherwise) {
    struct Case {
        const char* bytes;
        std::u16string characters;
    } cases[] = {
        {"Citt\xC3\xA0", u"Citt\u00E0"},                          // a station's name made screen text
        {"Citt\xE0\n", u"Citt\u00E0\n"},                          // the same name as the station's bytes
        {"\xE2\x82\xACuro-Ni\xC3\xB1o", u"\u20ACuro-Ni\u00F1o"},  // beyond Latin-1
        {"\x80uro \x9C", u"\u20ACuro \u0153"},                    // windows-1252's own letters
        {"\xC3(", u"\u00C3("},                                    // a lead byte without its follower
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},                    // beyond the 16-bit plane: two halves
        {"plain\r\n", u"plain\r\n"},
    };
    for (const auto& c : cases) {
        std::string pending;
        EXPECT_EQ(platform::ConsoleCharacters(pending, c.bytes), c.characters) << c.bytes;
        EXPECT_EQ(pending, "") << c.bytes;
    }
}

TEST(ConsoleCharacters, ASequenceCutBetweenTwoWritesIsJoined) {
    std::u16string shown;
    {
        platform::ConsoleOutput buffer([&](std::u16string_view text) { shown += text; });
        std::ostream out(&buffer);
        out << "Citt\xC3" << std::flush;
        EXPECT_EQ(shown, u"Citt") << "the half character waits for its other half";
        out << "\xA0 \xE2\x82" << std::flush << "\xAC" << std::flush;
        out << "\xC3";  // never completed: shown as what the byte is in windows-1252
    }
    EXPECT_EQ(shown, u"Citt\u00E0 \u20AC\u00C3");
}

TEST(StandardStreamKind, AFileOrAPipeIsWrittenAsBytes) {
    for (const auto to : {RedirectedOutput::To::File, RedirectedOutput::To::Pipe}) {
        RedirectedOutput redirected(to);
        EXPECT_EQ(platform::OpenStandardStream(platform::StandardStream::Output), platform::StreamKind::Redirected)
            << (to == RedirectedOutput::To::File ? "a file" : "a pipe");
        EXPECT_FALSE(platform::IsTerminal(platform::StandardStream::Output));
    }
}

#ifndef _WIN32
// The stand-in's console: a terminal, which follows escape sequences unless it says it cannot.
TEST(StandardStreamKind, ATerminalIsAConsole) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(terminal, STDOUT_FILENO);
    const char* term = std::getenv("TERM");
    const std::string savedTerm = term ? term : "";
    setenv("TERM", "xterm", 1);
    const auto ordinary = platform::OpenStandardStream(platform::StandardStream::Output);
    setenv("TERM", "dumb", 1);
    const auto dumb = platform::OpenStandardStream(platform::StandardStream::Output);
    if (term) setenv("TERM", savedTerm.c_str(), 1);
    else unsetenv("TERM");
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(terminal);
    close(master);
    EXPECT_EQ(ordinary, platform::StreamKind::EscapeConsole);
    EXPECT_EQ(dumb, platform::StreamKind::Console);
}
#endif

}  // namespace
