#include <windows.h>

#include "platform/win/Native.h"

namespace platform::win {

namespace {

std::wstring ToWide(UINT codePage, const std::string& bytes) {
    if (bytes.empty()) return {};
    const int n = ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
    return wide;
}

std::string FromWide(UINT codePage, const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), n, nullptr,
                              nullptr);
    return bytes;
}

}  // namespace

std::string AnsiToUtf8(const std::string& bytes) { return FromWide(CP_UTF8, ToWide(CP_ACP, bytes)); }
std::string Utf8ToAnsi(const std::string& utf8) { return FromWide(CP_ACP, ToWide(CP_UTF8, utf8)); }
std::wstring Utf8ToWide(const std::string& utf8) { return ToWide(CP_UTF8, utf8); }
std::string WideToUtf8(const std::wstring& wide) { return FromWide(CP_UTF8, wide); }
std::wstring AnsiToWide(const std::string& bytes) { return ToWide(CP_ACP, bytes); }
std::string WideToAnsi(const std::wstring& wide) { return FromWide(CP_ACP, wide); }

std::string UpperCase(std::string text) {
    // Converted in place, whole: a text may hold NUL bytes, which the length covers.
    if (!text.empty()) ::CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::string SortKeyIgnoringCase(const std::string& text) {
    // The same locale and flags as CompareIgnoringCase: "the sort key of two strings compares the
    // same as CompareString on them" (LCMapStringA reference, LCMAP_SORTKEY), so texts it calls
    // equal get one key. Where no key can be made, the bytes decide, as they do for the comparison
    // when it fails.
    if (text.empty()) return text;
    const int length = static_cast<int>(text.size());
    const int size = ::LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, text.data(), length, nullptr, 0);
    if (size <= 0) return text;
    std::string key(static_cast<std::size_t>(size), '\0');
    if (::LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, text.data(), length, key.data(), size) != size)
        return text;
    return key;
}

int CompareIgnoringCase(const std::string& a, const std::string& b) {
    // The user's locale, as the original's text comparison sorted for the user.
    const int result = ::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                                        b.data(), static_cast<int>(b.size()));
    // A failure of the call itself must not make two texts equal: the bytes decide then.
    if (result == 0) return a.compare(b);
    return result - CSTR_EQUAL;
}

}  // namespace platform::win
