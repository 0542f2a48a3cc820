#pragma once
// INI reading with the rules of GetPrivateProfileStringA. Section and key names match without
// regard to case, the first match wins, a missing file, section or key gives the default, and the
// value is cut to bufferSize - 1 characters.
//
// A settings or key file is opened once (ProfileFile) and then asked for as many keys as needed.
// Both builds read the file's bytes themselves, the same way: a file that starts with the UTF-8
// mark is UTF-8 and one that starts with the UTF-16LE mark is UTF-16LE, each given back in the ANSI
// code page; any other file is ANSI. Only a regular file of at most PROFILE_FILE_LIMIT bytes is
// read; anything else (a folder, a device such as /dev/zero, a FIFO, a file that grew without end)
// counts as missing, and State() says why, for the caller's trace.
#include <cstddef>
#include <string>

namespace platform {

// The largest real file, the key file with every brand, is under 2 KiB and a settings file a few
// lines. 64 KiB leaves room for any hand-written file with long comments, and bounds what a runaway
// file can cost: one read of 64 KiB, well under a millisecond.
inline constexpr std::size_t PROFILE_FILE_LIMIT = 64 * 1024;

// A buffer that holds any value a file within the limit can hold: a value asked with it is never cut.
inline constexpr std::size_t PROFILE_WHOLE_VALUE = PROFILE_FILE_LIMIT + 1;

enum class ProfileFileState {
    Read,        // a regular file within the limit: its keys are there
    Missing,     // no file, or one that cannot be opened
    NotRegular,  // a folder, a device, a FIFO, a socket: counted as missing
    TooLarge,    // longer than PROFILE_FILE_LIMIT: counted as missing
};

// What the state means, in words, for a trace item or a message ("is not a regular file").
const char* ProfileFileStateText(ProfileFileState state);

class ProfileFile {
public:
    explicit ProfileFile(std::string path);
    ~ProfileFile();
    ProfileFile(ProfileFile&&) noexcept = default;
    ProfileFile& operator=(ProfileFile&&) noexcept = default;
    ProfileFile(const ProfileFile&) = delete;
    ProfileFile& operator=(const ProfileFile&) = delete;

    ProfileFileState State() const { return state_; }
    const std::string& Path() const { return path_; }

    std::string GetString(const std::string& section, const std::string& key, const std::string& defaultValue,
                          std::size_t bufferSize = 255) const;

private:
    std::string path_;
    ProfileFileState state_ = ProfileFileState::Missing;
    std::string content_;  // the file's text where this side reads it; empty where the system does
};

// One key of one file, read by the system's own reader: the real one on Windows; on Linux the
// stand-in's model of it, which under Windows' rules keeps a UTF-8 mark as bytes of line 1 (Wine's
// reader skips it). The program reads its files through ProfileFile; this is what that reading is
// held to.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                     const std::string& defaultValue, const std::string& path,
                                     std::size_t bufferSize = 255);

}  // namespace platform
