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

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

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

// Makes standard output a file or a pipe for the test's time, as a redirection does.
class RedirectedOutput {
public:
    enum class To { File, Pipe };
    explicit RedirectedOutput(To to) {
#ifdef _WIN32
        saved_ = GetStdHandle(STD_OUTPUT_HANDLE);
        if (to == To::File) {
            path_ = (std::filesystem::temp_directory_path() / "lumora-console-test.txt").wstring();
            handle_ = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY,
                                  nullptr);
        } else {
            CreatePipe(&other_, &handle_, nullptr, 0);
        }
        SetStdHandle(STD_OUTPUT_HANDLE, handle_);
#else
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        int fds[2] = {-1, -1};
        if (to == To::File) {
            path_ = (std::filesystem::temp_directory_path() / ("lumora-console-test-" + std::to_string(getpid()))).string();
            fds[1] = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        } else {
            (void)pipe(fds);
        }
        other_ = fds[0];
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
#endif
    }
    ~RedirectedOutput() {
#ifdef _WIN32
        SetStdHandle(STD_OUTPUT_HANDLE, saved_);
        CloseHandle(handle_);
        if (other_) CloseHandle(other_);
        if (!path_.empty()) DeleteFileW(path_.c_str());
#else
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        if (other_ >= 0) close(other_);
        if (!path_.empty()) unlink(path_.c_str());
#endif
    }
    RedirectedOutput(const RedirectedOutput&) = delete;
    RedirectedOutput& operator=(const RedirectedOutput&) = delete;

private:
#ifdef _WIN32
    HANDLE saved_ = nullptr, handle_ = nullptr, other_ = nullptr;
    std::wstring path_;
#else
    int saved_ = -1, other_ = -1;
    std::string path_;
#endif
};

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
