// The program's texts for the wide calls. Kept apart from the dialog code: the platform's headers
// and <windows.h> do not meet in one file.
#include "app/win/modWideText.h"

#include "platform/CodePage.h"

namespace modWideText {

std::wstring Wide(std::string_view windows1252) {
    const std::u16string text = platform::Windows1252ToUtf16(windows1252);
    return std::wstring(text.begin(), text.end());
}

}  // namespace modWideText
