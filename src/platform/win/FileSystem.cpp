// The file system calls of Windows, each through its wide function.
#include "platform/FileSystem.h"

#include "platform/win/Native.h"

namespace platform {

PathKind KindOfPath(const std::string& path) {
    switch (win::PathAttributes(path)) {
    case win::PathState::Missing: return PathKind::Missing;
    case win::PathState::Folder: return PathKind::Folder;
    // Both File and FileWithAttributes land here, so a file whose attributes are set still reads
    // as a plain File.
    default: return PathKind::File;
    }
}

// True only for FileWithAttributes; a folder, a missing path or a file without them gives false.
bool HasAttributes(const std::string& path) { return win::PathAttributes(path) == win::PathState::FileWithAttributes; }
bool ClearAttributes(const std::string& path) { return win::ClearPathAttributes(path); }
bool RemoveFile(const std::string& path) { return win::RemoveFileAt(path); }
bool MakeFolder(const std::string& path) { return win::MakeFolderAt(path); }

}  // namespace platform
