/*
 * Keeps one process-wide registry, keyed by device and inode and guarded by a single mutex. It
 * holds test-set reparse tags, per-file counts of this process's open handles, and names whose
 * deletion is pending. An opener checks DeletePending and RefusedAsLink and then calls
 * HandleOpened. Closing calls HandleClosing, which unlinks a pending name once the last counted
 * handle goes. Handle counting and deferred deletion apply only under WindowsRules(), while tags
 * are checked always.
 */
#include "platform/posix/FileRules.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include <unistd.h>

#include "platform/TestHooks.h"
#include "platform/posix/StandinRules.h"

namespace platform {

namespace standin {

namespace {

using Identity = std::pair<dev_t, ino_t>;

// IsReparseTagNameSurrogate (winnt.h): bit 29 of the tag marks a reparse point that stands for
// another named entity (symbolic links, mount points); other tags (cloud-file placeholders,
// deduplicated files) leave an ordinary file.
constexpr std::uint32_t kNameSurrogateBit = 0x20000000u;

struct Files {
    std::mutex lock;
    std::map<Identity, std::uint32_t> tags;
    std::map<Identity, int> handles;               // handles of this process, per file
    std::map<Identity, std::string> pendingNames;  // files whose deletion waits for the last handle
};

Files& Registry() {
    // A function-local static, so every caller shares the same registry.
    static Files files;
    return files;
}

bool IdentityOfName(const std::string& path, Identity& id) {
    struct stat st {};
    // lstat identifies the name itself; a symbolic link yields its own inode, not its target's.
    if (::lstat(path.c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

}  // namespace

bool RefusedAsLink(int fd) {
    struct stat st {};
    // A failed fstat or any non-regular file (directory, FIFO, socket) is refused outright.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return true;
    Files& files = Registry();
    std::lock_guard guard(files.lock);
    // Tags are keyed by identity, so a tag stays with the file across renames and extra hard
    // links.
    const auto tag = files.tags.find({st.st_dev, st.st_ino});
    return tag != files.tags.end() && (tag->second & kNameSurrogateBit) != 0;
}

bool DeletePending(const std::string& path) {
    if (!WindowsRules()) return false;
    Identity id;
    // A name that cannot be looked up is never reported as pending.
    if (!IdentityOfName(path, id)) return false;
    Files& files = Registry();
    std::lock_guard guard(files.lock);
    return files.pendingNames.count(id) != 0;
}

void HandleOpened(int fd) {
    if (!WindowsRules()) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    Files& files = Registry();
    std::lock_guard guard(files.lock);
    // operator[] starts a new file at zero before the increment.
    ++files.handles[{st.st_dev, st.st_ino}];
}

void HandleClosing(int fd) {
    if (!WindowsRules()) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    const Identity id{st.st_dev, st.st_ino};
    Files& files = Registry();
    std::lock_guard guard(files.lock);
    const auto open = files.handles.find(id);
    // A descriptor never counted, for instance one opened while the rules were off, changes
    // nothing. A count going from 2 to 1 also stops here.
    if (open == files.handles.end() || --open->second > 0) return;
    files.handles.erase(open);
    const auto pending = files.pendingNames.find(id);
    if (pending == files.pendingNames.end()) return;
    Identity now;
    // The name is unlinked only if it still refers to the same file; a file put there meanwhile is
    // kept. The pending entry goes either way.
    if (IdentityOfName(pending->second, now) && now == id) ::unlink(pending->second.c_str());
    files.pendingNames.erase(pending);
}

bool DeleteName(const std::string& path) {
    if (WindowsRules()) {
        Identity id;
        Files& files = Registry();
        std::lock_guard guard(files.lock);
        // Only a file with a counted handle is marked. Marking it again just replaces the stored
        // name.
        if (IdentityOfName(path, id) && files.handles.count(id) != 0) {
            files.pendingNames[id] = path;
            return true;
        }
    }
    // Without an open handle, or outside Windows' rules, the name is removed at once.
    return ::unlink(path.c_str()) == 0;
}

}  // namespace standin

bool SetReparseTag(const std::string& path, std::uint32_t tag) {
    struct stat st {};
    // lstat lets a test tag a symbolic link itself; tagging the same file again replaces the old
    // tag.
    if (::lstat(path.c_str(), &st) != 0) return false;
    standin::Files& files = standin::Registry();
    std::lock_guard guard(files.lock);
    files.tags[{st.st_dev, st.st_ino}] = tag;
    return true;
}

}  // namespace platform
