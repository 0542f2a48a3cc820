// The system's own case rules of the ANSI code page.
#include "platform/CodePage.h"

#include "platform/win/Native.h"

namespace platform {

std::string CharUpper(std::string text) { return win::UpperCase(std::move(text)); }

std::string SortKeyNoCase(std::string_view text) { return win::SortKeyIgnoringCase(std::string(text)); }

int CompareTextNoCase(std::string_view a, std::string_view b) {
    return win::CompareIgnoringCase(std::string(a), std::string(b));
}

}  // namespace platform
