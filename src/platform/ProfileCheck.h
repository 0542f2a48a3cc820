#pragma once
// What a check of the settings and key files needs beyond their keys. The reader (Profile.h) says
// whether a file was read; these say why one that is there was not, which byte order mark it
// starts with, and whether the trace's folder takes new files.
#include <cstdint>
#include <string>

#include "platform/Profile.h"

namespace platform {

enum class TextMark { None, Utf8, Utf16Le };

struct ProfileFileFacts {
    bool present = false;         // something is there under the name
    bool folder = false;          // a folder
    bool regular = false;         // a regular file
    std::uint64_t size = 0;       // of a regular file
    std::string unopenable;       // why it cannot be opened for reading ("no read permission"); "" when it can
    TextMark mark = TextMark::None;  // of a regular file that could be read
};

// Looks at the file without reading past its first bytes: a FIFO or a device is not read at all.
ProfileFileFacts ExamineProfileFile(const std::string& path);

// Why a file that is there yields no keys, in words that follow its name ("is not a regular
// file", "cannot be read (no read permission)", "is larger than the limit of 65536 bytes: 65537
// bytes"); "" when it was read or nothing is there.
std::string WhyProfileFileNotRead(const ProfileFile& file);

// Whether a file could be made in the folder now, by this process.
bool FolderTakesNewFiles(const std::string& path);

}  // namespace platform
