#include <windows.h>

#include "platform/win/Native.h"

namespace platform::win {

std::string UpperCase(std::string text) {
    // Converted in place, whole: a text may hold NUL bytes, which the length covers.
    if (!text.empty()) ::CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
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
