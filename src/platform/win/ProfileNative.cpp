#include <windows.h>

#include <vector>

#include "platform/win/Native.h"

namespace platform::win {

std::string ProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                          const std::string& path, std::size_t bufferSize) {
    if (bufferSize == 0) return {};
    const DWORD size = bufferSize > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(bufferSize);
    std::vector<char> buffer(size, '\0');
    // The system's own separator, so that the path is never taken for a name in its own folder.
    std::string file = path;
    for (char& c : file) {
        if (c == '/') c = '\\';
    }
    const DWORD n = ::GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), buffer.data(), size,
                                               file.c_str());
    return std::string(buffer.data(), n < size ? n : size - 1);
}

std::int32_t ShowMessageBox(const std::string& text, const std::string& caption, std::int32_t type) {
    return ::MessageBoxA(nullptr, text.c_str(), caption.c_str(), static_cast<UINT>(type));
}

}  // namespace platform::win
