#include "platform/Profile.h"

namespace platform {

// The text below names the limit.
static_assert(PROFILE_FILE_LIMIT == 65536);

const char* ProfileFileStateText(ProfileFileState state) {
    switch (state) {
    case ProfileFileState::Read: return "was read";
    case ProfileFileState::Missing: return "is missing";
    case ProfileFileState::NotRegular: return "is not a regular file";
    case ProfileFileState::TooLarge: return "is larger than the limit of 65536 bytes";
    }
    return "";
}

ProfileFile::~ProfileFile() {
    // A key file's text holds key material: it does not outlive the reading.
    volatile char* p = content_.data();
    for (std::size_t i = 0; i < content_.size(); ++i) p[i] = 0;
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                     const std::string& defaultValue, const std::string& path,
                                     std::size_t bufferSize) {
    return ProfileFile(path).GetString(section, key, defaultValue, bufferSize);
}

}  // namespace platform
