#pragma once
// Two file rules of Windows that Linux lacks, as the stand-in keeps them:
// - reparse points: a tag that a test gave a file (SetReparseTag in TestHooks.h); a symbolic link
//   counts as one whose tag is a name surrogate;
// - "delete pending" under Windows' rules: DeleteFile on a file that a handle of this process holds
//   open succeeds, but the name stays and cannot be opened or created again (error 5) until the
//   last handle closes, when the file goes (DeleteFile reference, remarks; FILE_DISPOSITION_INFO).
//   Windows 10 from 1809 frees the name at once on NTFS, older systems and shares do not.
#include <string>
#include <sys/stat.h>

namespace platform::standin {

// Whether the file the descriptor holds is one a writer must refuse as a link: not a regular file,
// or carrying a tag that names another file. Checked on the opened file, never by name beforehand.
bool RefusedAsLink(int fd);
// Whether the name is a file whose deletion is pending (so it cannot be opened).
bool DeletePending(const std::string& path);
// Bookkeeping of this process's own handles, for the rule above.
void HandleOpened(int fd);
void HandleClosing(int fd);
// Deletes the name. Under Windows' rules a file this process holds open is only marked, and goes
// with its last handle.
bool DeleteName(const std::string& path);

}  // namespace platform::standin
