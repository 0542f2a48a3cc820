#pragma once
// Stand-in for the system's ANSI code page where text meets a screen. Texts are bytes of
// windows-1252 everywhere in the program; only what is shown to a person is turned into UTF-8.
#include <string>

namespace platform {

// windows-1252 bytes as UTF-8. The five bytes the code page leaves undefined keep their own code
// point, as the system's conversion does.
std::string Windows1252ToUtf8(const std::string& bytes);

// A text from outside (a station's answer) made safe to print on a terminal: C0 controls, DEL and
// the undefined bytes that would decode to C1 controls are shown as \xNN, a backslash as \\, the
// rest decoded as windows-1252. Nothing in the result can drive the terminal.
std::string TerminalText(const std::string& bytes);

}  // namespace platform
