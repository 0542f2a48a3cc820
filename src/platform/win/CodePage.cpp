// The system's own case rules of the ANSI code page.
#include "platform/CodePage.h"

#include "platform/win/Native.h"

namespace platform {

namespace win {

// Each UTF-16 unit becomes one 16-bit wchar_t, so surrogate pairs pass through unchanged.
std::wstring FixedTextToWide(const std::string& windows1252) {
    const std::u16string text = Windows1252ToUtf16(windows1252);
    return std::wstring(text.begin(), text.end());
}

}  // namespace win

std::string AnsiToUtf8(const std::string& bytes) { return win::AnsiToUtf8(bytes); }

// The views are copied into strings because the native functions take const std::string&.
std::string Utf8ToAnsi(std::string_view utf8) { return win::Utf8ToAnsi(std::string(utf8)); }

std::string Utf16ToAnsi(std::u16string_view utf16) {
    return win::WideToAnsi(std::wstring(utf16.begin(), utf16.end()));
}

std::string CharUpper(std::string text) { return win::UpperCase(std::move(text)); }

std::string SortKeyNoCase(std::string_view text) { return win::SortKeyIgnoringCase(std::string(text)); }

// Negative, zero or positive as a.compare(b) would be; the comparison ignores case in the user's
// locale and falls back to the bytes when the system call fails.
int CompareTextNoCase(std::string_view a, std::string_view b) {
    return win::CompareIgnoringCase(std::string(a), std::string(b));
}

}  // namespace platform
