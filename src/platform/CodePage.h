#pragma once
// Stand-in for the system's ANSI code page where text meets a screen. Texts are bytes of
// windows-1252 everywhere in the program; only what is shown to a person is turned into UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// One UTF-8 character at the start of text (not empty): its code point and its length in bytes.
// Where the bytes there are not well-formed UTF-8 (overlong, a UTF-16 half, beyond U+10FFFF, cut
// short), length is 0 and malformed the bytes that make one bad unit, as the Unicode rule counts it.
struct Utf8Char {
    char32_t codePoint = 0;
    std::size_t length = 0;
    std::size_t malformed = 0;
};
Utf8Char DecodeUtf8(std::string_view text);

// windows-1252 bytes as UTF-8. The five bytes the code page leaves undefined keep their own code
// point, as the system's conversion does.
std::string Windows1252ToUtf8(const std::string& bytes);

// windows-1252 bytes as UTF-16, for the wide calls of Windows: the program's own texts are
// windows-1252 whatever the system's ANSI code page, which the A calls would read them in.
std::u16string Windows1252ToUtf16(std::string_view bytes);

// UTF-8 as windows-1252, as the system converts to the code page: "?" for what windows-1252
// cannot hold and for each malformed unit, "??" for a character beyond the 16-bit plane (its two
// UTF-16 halves). The five undefined bytes come back from their own code points. The system maps
// some letters to a near one instead (ō to o); this side does not.
std::string Utf8ToWindows1252(std::string_view utf8);

// UTF-16 as windows-1252, by the same rule, unit by unit: "?" for each half of a pair.
std::string Utf16ToWindows1252(std::u16string_view utf16);

// Text read from a file as Unicode, in the ANSI code page as the system's A calls give it back:
// windows-1252 here (as Utf8ToWindows1252 and Utf16ToWindows1252); on Windows the system's
// conversion to its ANSI code page, a near letter included where the code page has one.
std::string Utf8ToAnsi(std::string_view utf8);
std::string Utf16ToAnsi(std::u16string_view utf16);

// A text of the ANSI code page decoded to Unicode, as UTF-8: windows-1252 here (as
// Windows1252ToUtf8), the system's ANSI code page on Windows.
std::string AnsiToUtf8(const std::string& bytes);

// A text from outside (a station's answer) made safe to print on a terminal: C0 controls, DEL and
// the undefined bytes that would decode to C1 controls are shown as \xNN, a backslash as \\, the
// rest decoded as windows-1252. Nothing in the result can drive the terminal.
std::string TerminalText(const std::string& bytes);

// A text from outside on one line of a byte stream that is not a terminal: C0 controls (line feed,
// carriage return, NUL, escape, ...) and DEL as \xNN, a backslash as \\, every other byte as it
// is. A reader gets one line per text and can undo the escape.
std::string LineText(const std::string& bytes);

// Upper case in the system's ANSI code page, as CharUpperBuffA gives it: the letters of
// windows-1252 too (à → À, š → Š, ÿ → Ÿ); ß and µ, which have no single-byte capital, stay.
std::string CharUpper(std::string text);

// Two texts compared without regard to case as the system compares them for the user
// (CompareStringA in the user's locale, ignoring case): negative, 0 or positive. The stand-in
// folds both to lower case over windows-1252 and compares the bytes, so "[\]^_" come before
// the letters, as they do there ("PC_A" before "PCB").
int CompareTextNoCase(std::string_view a, std::string_view b);

// A key of the text under the same rule: two texts CompareTextNoCase calls equal have the same key,
// and others different ones (the system's sort key, LCMapStringA with the comparison's flags; the
// stand-in's lower-case fold). For hashing texts that the comparison then tells apart.
std::string SortKeyNoCase(std::string_view text);

}  // namespace platform
