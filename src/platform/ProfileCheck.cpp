#include "platform/ProfileCheck.h"

namespace platform {

std::string WhyProfileFileNotRead(const ProfileFile& file) {
    const ProfileFileFacts facts = ExamineProfileFile(file.Path());
    switch (file.State()) {
    case ProfileFileState::Read:
        // Where the system reads the file, the type and size check passes a file that its reader
        // then cannot open, and every key silently takes its default.
        return facts.unopenable.empty() ? std::string() : "cannot be read (" + facts.unopenable + ")";
    case ProfileFileState::Missing:
        return facts.present && !facts.unopenable.empty() ? "cannot be read (" + facts.unopenable + ")"
                                                          : std::string();
    case ProfileFileState::NotRegular:
        return facts.folder ? "is a folder, not a regular file" : "is not a regular file";
    case ProfileFileState::TooLarge:
        // A file that grew while it was read, or a device that reports no size, has no size to give.
        return facts.regular && facts.size > PROFILE_FILE_LIMIT
                   ? std::string(ProfileFileStateText(ProfileFileState::TooLarge)) + ": " +
                         std::to_string(facts.size) + " bytes"
                   : std::string(ProfileFileStateText(ProfileFileState::TooLarge));
    }
    return {};
}

}  // namespace platform
