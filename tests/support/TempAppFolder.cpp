/*
 * Creates a uniquely named temporary folder and installs itself as the system services. It answers
 * folder and executable queries from that folder and the other queries from optional overrides,
 * falling back to the base class. The destructor restores the previous services, then deletes the
 * tree.
 */
#include "support/TempAppFolder.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

TempAppFolder::TempAppFolder(std::string executableName) : exe_(std::move(executableName)) {
    std::random_device rd;
    // Up to 100 random names; create_directory returns false when the name already exists, so a
    // clash tries the next one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("lumora-test-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            root_ = candidate;
            break;
        }
    }
    if (root_.empty()) throw std::runtime_error("cannot create a temporary folder");
    // Installed only once the folder exists, so the throw above leaves the previous services in
    // place.
    previous_ = platform::SetSystem(this);
}

TempAppFolder::~TempAppFolder() {
    platform::SetSystem(previous_);
    std::error_code ec;
    // Give back write permission first so that read-only files and folders go too.
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // owner_all also restores execute on folders, so the walk can still enter them.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

fs::path TempAppFolder::WriteFile(const std::string& relative, const std::string& bytes) const {
    fs::path p = root_ / relative;
    // Throws when the sub-folders cannot be made; a failed open or write reports nothing.
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::string TempAppFolder::ReadFile(const std::string& relative) const {
    // A missing file reads as an empty string.
    std::ifstream in(root_ / relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string TempAppFolder::ApplicationFolder() { return root_.string(); }
std::string TempAppFolder::ExecutableName() { return exe_; }
// Built from the folder and the name, so no executable needs to exist there.
std::string TempAppFolder::ModuleFileName() { return (root_ / exe_).string(); }
std::string TempAppFolder::DocumentsFolder() { return documents.value_or(""); }
platform::DateTime TempAppFolder::LocalTime() { return clock ? *clock : SystemServices::LocalTime(); }
platform::DateTime TempAppFolder::SystemTime() { return clock ? *clock : SystemServices::SystemTime(); }
std::string TempAppFolder::ComputerName() { return computerName ? *computerName : SystemServices::ComputerName(); }
bool TempAppFolder::IsUserAnAdmin() { return admin ? *admin : SystemServices::IsUserAnAdmin(); }

}  // namespace testsupport
