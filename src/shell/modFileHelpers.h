#pragma once
// Module modFileHelpers: the small file routines that write the selection file. They report
// failure only through their results, never by a message or an error.
#include <string>
#include <string_view>

namespace modFileHelpers {

// Whether the shared file-system service is available (made ready on first use).
bool FsoReady();
// True for an existing file (not a folder); false for the empty path or on any failure.
bool FsoFileExists(const std::string& path);
// Makes an existing file writable again; true also when the file does not exist.
bool FsoClearAttributes(const std::string& path);
// Deletes the file, three attempts 500 ms apart (within a second by the clock); true when it was
// deleted. A link is deleted itself, never what it points to.
bool FsoDeleteFile(const std::string& path);
// Replaces the file with exactly the text's bytes: the file is emptied and written in place, and
// replaced by a new one only when it cannot be opened for writing. A link in its place is never
// written through. A folder that does not exist gets nothing.
// true when the file now holds exactly the text: a caller whose file still holds an older text
// must not take it for written.
bool WriteFileText(const std::string& path, std::string_view text);

}  // namespace modFileHelpers
