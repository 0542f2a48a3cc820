// GetPrivateProfileStringW itself reads the file, once the same type and size rule as the
// stand-in's has passed it: the system documents no limit on the size of the file it reads, nor
// what it does with one that is not a file on disk.
#include "platform/Profile.h"

#include <cstdint>

#include "platform/win/Native.h"

namespace platform {

ProfileFile::ProfileFile(std::string path) : path_(std::move(path)) {
    std::uint64_t size = 0;
    switch (win::ProfileFileKind(path_, size)) {
    case 1: state_ = size > PROFILE_FILE_LIMIT ? ProfileFileState::TooLarge : ProfileFileState::Read; break;
    case 2: state_ = ProfileFileState::NotRegular; break;
    default: state_ = ProfileFileState::Missing; break;
    }
}

std::string ProfileFile::GetString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue, std::size_t bufferSize) const {
    if (state_ == ProfileFileState::NotRegular || state_ == ProfileFileState::TooLarge) {
        if (bufferSize == 0) return {};
        return defaultValue.substr(0, bufferSize - 1);
    }
    return win::ProfileString(section, key, defaultValue, path_, bufferSize);
}

}  // namespace platform
