#include "platform/Profile.h"

#include "platform/ProfileText.h"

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

// The bytes are read here, once, on both builds, rather than by the system's reader: so a file
// saved with the UTF-8 mark keeps the section on its first line, and every key comes from one
// reading of a file that was checked as it was read.
ProfileFile::ProfileFile(std::string path) : path_(std::move(path)) {
    std::string bytes;
    state_ = ReadProfileBytes(path_, bytes);
    if (state_ == ProfileFileState::Read) content_ = ProfileTextOf(bytes, false);
    WipeText(bytes);
}

ProfileFile::~ProfileFile() {
    // A key file's text holds key material: it does not outlive the reading.
    WipeText(content_);
}

std::string ProfileFile::GetString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue, std::size_t bufferSize) const {
    const auto value = state_ == ProfileFileState::Read ? FindProfileValue(content_, section, key) : std::nullopt;
    return CutToBuffer(value ? *value : std::string_view(defaultValue), bufferSize);
}

}  // namespace platform
