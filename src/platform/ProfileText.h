#pragma once
// The parts of settings reading that both backends share: how a file's bytes become text, and how
// a key is found in that text. Each backend only reads the bytes (ReadProfileBytes).
#include <optional>
#include <string>
#include <string_view>

#include "platform/Profile.h"

namespace platform {

// The bytes of the file at path, when it is a regular file within PROFILE_FILE_LIMIT; the state
// says what it is otherwise (and bytes stay empty). Checked on the opened file, so that what is
// read is what was checked.
ProfileFileState ReadProfileBytes(const std::string& path, std::string& bytes);

// A file's bytes as text of the ANSI code page. A file that starts with the UTF-16LE mark (FF FE)
// is UTF-16LE; one that starts with the UTF-8 mark (EF BB BF) is UTF-8, unless utf8MarkIsText,
// which reads it as the system's own reader does: the mark's three bytes in front of line 1.
// Any other file is ANSI and comes back as it is.
std::string ProfileTextOf(std::string_view bytes, bool utf8MarkIsText);

// The value of key in the first section of the name, by the system's rules: names without regard
// to case, blanks trimmed, the first line of the key wins, quotes that match at both ends go.
// Nothing when the section or the key is missing, or when the key's first line has no "=".
std::optional<std::string_view> FindProfileValue(std::string_view text, std::string_view section,
                                                 std::string_view key);

// A value as a buffer of bufferSize characters holds it: at most bufferSize - 1 of them.
std::string CutToBuffer(std::string_view value, std::size_t bufferSize);

// Overwrites a text that may hold key material before it is given back.
void WipeText(std::string& text);

}  // namespace platform
