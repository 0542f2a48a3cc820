// GetPrivateProfileStringA itself.
#include "platform/Profile.h"

#include "platform/win/Native.h"

namespace platform {

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                     const std::string& defaultValue, const std::string& path,
                                     std::size_t bufferSize) {
    return win::ProfileString(section, key, defaultValue, path, bufferSize);
}

}  // namespace platform
