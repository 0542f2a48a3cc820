// The settings files are read by the shared reader (ProfileText); the system's own reader stays
// here only as the one the reading is held to.
#include "platform/Profile.h"

#include <cstdint>

#include "platform/ProfileText.h"
#include "platform/win/Native.h"

namespace platform {

ProfileFileState ReadProfileBytes(const std::string& path, std::string& bytes) {
    switch (win::ReadProfileFile(path, PROFILE_FILE_LIMIT, bytes)) {
    case 1: return ProfileFileState::Read;
    case 2: return ProfileFileState::NotRegular;
    case 3: return ProfileFileState::TooLarge;
    default: return ProfileFileState::Missing;
    }
}

// GetPrivateProfileStringW itself, once the same type and size rule has passed the file: the system
// documents no limit on the size of the file it reads, nor what it does with one that is not a
// file on disk.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                     const std::string& defaultValue, const std::string& path,
                                     std::size_t bufferSize) {
    std::uint64_t size = 0;
    const int kind = win::ProfileFileKind(path, size);
    if (kind == 2 || (kind == 1 && size > PROFILE_FILE_LIMIT)) return CutToBuffer(defaultValue, bufferSize);
    return win::ProfileString(section, key, defaultValue, path, bufferSize);
}

}  // namespace platform
