// The file system calls over POSIX: "attributes" are the owner's write permission bit.
#include "platform/FileSystem.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

PathKind KindOfPath(const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return PathKind::Missing;
    return fs::is_directory(st) ? PathKind::Folder : PathKind::File;
}

bool HasAttributes(const std::string& path) {
    std::error_code ec;
    const fs::perms p = fs::status(path, ec).permissions();
    return !ec && (p & fs::perms::owner_write) == fs::perms::none;
}

bool ClearAttributes(const std::string& path) {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
    return !ec;
}

bool RemoveFile(const std::string& path) {
    std::error_code ec;
    return fs::remove(path, ec) && !ec;
}

bool MakeFolder(const std::string& path) {
    std::error_code ec;
    return fs::create_directory(path, ec) && !ec;
}

bool CopyFileOver(const std::string& source, const std::string& target) {
    std::error_code ec;
    // The copy opens its target for writing and would follow a link there, a dangling one too.
    if (fs::is_symlink(fs::symlink_status(target, ec))) return false;
    return fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec) && !ec;
}

}  // namespace platform
