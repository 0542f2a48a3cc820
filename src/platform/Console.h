#pragma once
// Stand-in for the console queries and writes of the command-line tools: whether a standard
// stream is an interactive terminal (a console window) rather than a file or a pipe, whether it
// follows escape sequences, and writing characters to it whatever its code page.
#include <functional>
#include <streambuf>
#include <string>
#include <string_view>

namespace platform {

enum class StandardStream { Input, Output, Error };

bool IsTerminal(StandardStream stream);

// How the program writes to a standard stream.
enum class StreamKind {
    Redirected,     // a file or a pipe: the program's bytes, exactly
    Console,        // a console that shows characters and ignores escape sequences
    EscapeConsole,  // a console that also follows escape sequences (erasing a line)
};

// Decides how a standard stream is written, once, at the program's start. A console of Windows is
// asked to follow escape sequences (virtual-terminal processing); where it refuses (before Windows
// 10), it stays a plain console, and its mode is given back as it was when the program ends. The
// stand-in: a terminal follows them unless TERM says it is a dumb one.
StreamKind OpenStandardStream(StandardStream stream);

// Writes characters to a console stream (StreamKind Console or EscapeConsole) through the
// console's wide calls, so that they show right in whatever code page the console has. false when
// the console took nothing.
bool WriteConsoleCharacters(StandardStream stream, std::u16string_view text);

// The characters of text written for a console: UTF-8 where the bytes are UTF-8, and every other
// byte as windows-1252 (the program's own texts), so that nothing is lost. A sequence cut short at
// the very end is left in `pending`, to be completed by the next bytes; `pending` comes first.
std::u16string ConsoleCharacters(std::string& pending, std::string_view bytes);

// A stream buffer that writes to a console stream as characters (ConsoleCharacters): what the
// program would write as bytes to a file reads right on the console. The writer is
// WriteConsoleCharacters unless a test gives its own.
class ConsoleOutput : public std::streambuf {
public:
    using Writer = std::function<void(std::u16string_view)>;
    explicit ConsoleOutput(StandardStream stream);
    explicit ConsoleOutput(Writer writer);
    ~ConsoleOutput() override;
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    Writer writer_;
    std::string buffer_;
    std::string pending_;
};

}  // namespace platform
