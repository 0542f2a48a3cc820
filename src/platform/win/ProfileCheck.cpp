/*
 * Turns the outcome of win::OpenForCheck into ProfileFileFacts. A missing file or path leaves the
 * defaults, and any other open error marks the file present with a reason. A successful open sets
 * its kind, size and byte order mark.
 */
#include "platform/ProfileCheck.h"

#include "platform/win/Native.h"

namespace platform {

ProfileFileFacts ExamineProfileFile(const std::string& path) {
    ProfileFileFacts facts;
    int kind = 0;
    std::string start;
    const std::uint32_t error = win::OpenForCheck(path, kind, facts.size, start);
    switch (error) {
    case 0: break;
    case 2:  // ERROR_FILE_NOT_FOUND
    case 3:  // ERROR_PATH_NOT_FOUND
        return facts;
    case 5: facts.present = true; facts.unopenable = "no read permission"; return facts;
    case 32: facts.present = true; facts.unopenable = "held open by another program that shares no reading"; return facts;
    default: facts.present = true; facts.unopenable = "error " + std::to_string(error); return facts;
    }
    facts.present = true;
    facts.regular = kind == 1;
    facts.folder = kind == 2;
    // rfind at position 0 only tests whether the up to three bytes read begin with the mark.
    if (start.rfind("\xEF\xBB\xBF", 0) == 0) facts.mark = TextMark::Utf8;
    else if (start.rfind("\xFF\xFE", 0) == 0) facts.mark = TextMark::Utf16Le;
    return facts;
}

bool FolderTakesNewFiles(const std::string& path) { return win::FolderTakesNewFile(path); }

}  // namespace platform
