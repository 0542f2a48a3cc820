#pragma once
// Stand-in for the file system calls of the shell and trace modules: whether a file or folder is
// there, its read-only flag, deleting and making folders. Paths are the program's own
// (UTF-8, "/" between parts: see System.h); on Windows every call goes through the wide
// functions, so that a folder named outside the ANSI code page is reached too.
#include <string>

namespace platform {

enum class PathKind { Missing, File, Folder };

PathKind KindOfPath(const std::string& path);
// Whether the file that bears the name (not one a link there points to) carries attributes that
// stop a replacement (read-only, hidden, system on Windows; a missing owner write bit here).
bool HasAttributes(const std::string& path);
// Makes the file an ordinary one: no attribute left (FILE_ATTRIBUTE_NORMAL; the owner's write bit
// here). Only the file that bears the name, checked and changed through one handle: a link there
// (a name-surrogate reparse point on Windows) is refused and what it points to left as it is.
// True also when there was nothing to clear.
bool ClearAttributes(const std::string& path);
// Deletes the name itself: a link is removed, never what it points to.
bool RemoveFile(const std::string& path);
// Makes one folder (its parent must exist); false also when it was there already.
bool MakeFolder(const std::string& path);

}  // namespace platform
