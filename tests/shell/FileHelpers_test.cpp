// The file helpers that write the selection file: existence, attributes, deletion with retries
// and the text writer, on real files in a temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/FileHandle.h"
#include "platform/TestHooks.h"
#include "shell/modFileHelpers.h"
#include "support/TempAppFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace modFileHelpers;

// Sleeps are counted, not slept, and move a clock of their own, so the retries cost no time.
class AppFolder : public testsupport::TempAppFolder {
public:
    std::vector<std::uint32_t> sleeps;
    void Sleep(std::uint32_t milliseconds) override {
        sleeps.push_back(milliseconds);
        slept_ += std::chrono::milliseconds(milliseconds);
    }
    std::chrono::steady_clock::time_point Now() override { return start_ + slept_; }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::milliseconds slept_{0};
};

bool OwnerCanWrite(const fs::path& p) {
    return (fs::status(p).permissions() & fs::perms::owner_write) != fs::perms::none;
}

// Runs a check where permissions hold: as root (whom they do not stop) in a child process turned
// into an ordinary user, otherwise in this process. Returns the check's complaint, empty when it passed.
std::string AsOrdinaryUser(const fs::path& folder, const std::function<std::string()>& check) {
    if (geteuid() != 0) return check();
    constexpr uid_t kNobody = 65534;
    fs::permissions(folder.parent_path(), fs::perms::others_exec, fs::perm_options::add);
    if (chown(folder.c_str(), kNobody, kNobody) != 0) return "cannot hand the folder over";
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::string complaint;
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) complaint = "cannot drop privileges";
        else complaint = check();
        (void)!write(fds[1], complaint.data(), complaint.size());
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::string complaint;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) complaint.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) complaint += " (check process died)";
    return complaint;
}

struct WriteCase {
    const char* name;
    bool existing;
    std::string oldContent;
    bool readOnly;
    std::string text;
};

class WriteFileTextCases : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteFileTextCases, FileHoldsExactlyTheTextsBytes) {
    AppFolder app;
    const WriteCase& c = GetParam();
    const fs::path file = app.Path() / "Lumora.sel";
    if (c.existing) app.WriteFile("Lumora.sel", c.oldContent);
    if (c.readOnly) fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    EXPECT_TRUE(WriteFileText(file.string(), c.text)) << "the file holds the text: said so";

    EXPECT_EQ(fs::file_size(file), c.text.size());
    EXPECT_EQ(app.ReadFile("Lumora.sel"), c.text);
    EXPECT_TRUE(OwnerCanWrite(file)) << "the new file is an ordinary one";
    EXPECT_TRUE(app.sleeps.empty()) << "a deletable file needs no retry";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteFileTextCases,
    ::testing::Values(WriteCase{"EmptyTextEmptiesAFile", true, std::string(100, 'o'), false, ""},
                      WriteCase{"TwelveCharacters", false, "", false, "SERVER-01|ok"},
                      WriteCase{"ShorterThanTheOldFile", true, "a much longer old selection line", false, "short"},
                      WriteCase{"ReadOnlyFileIsReplaced", true, "old", true, "new"},
                      WriteCase{"BytesAsTheyAre", true, "x", false, std::string("a\0b\r\n\xE8\xFF|", 8)}),
    [](const ::testing::TestParamInfo<WriteCase>& p) { return std::string(p.param.name); });

TEST(WriteFileText, FolderThatDoesNotExistGetsNothing) {
    AppFolder app;
    const fs::path file = app.Path() / "missing" / "Lumora.sel";
    bool written = true;
    EXPECT_NO_THROW(written = WriteFileText(file.string(), "name"));
    EXPECT_FALSE(written) << "nothing was written: said so";
    EXPECT_FALSE(fs::exists(file.parent_path()));
    EXPECT_NO_THROW(written = WriteFileText(app.PathText(), "a folder"));
    EXPECT_FALSE(written);
    EXPECT_TRUE(fs::is_directory(app.Path()));
    EXPECT_NO_THROW(written = WriteFileText("", "no path"));
    EXPECT_FALSE(written);
}

// In a folder whose entries cannot be removed, the old file stays: it is opened again and must
// end up holding the new text only.
TEST(WriteFileText, UndeletableFileIsOverwrittenFromItsFirstByte) {
    AppFolder app;
    const fs::path folder = app.Path() / "locked";
    fs::create_directory(folder);
    const std::string complaint = AsOrdinaryUser(folder, [&]() -> std::string {
        const fs::path file = folder / "Lumora.sel";
        app.WriteFile("locked/Lumora.sel", "OLD-STATION-WITH-A-LONG-NAME");
        app.WriteFile("locked/ro.sel", "READ-ONLY-OLD-CONTENT");
        fs::permissions(folder / "ro.sel", fs::perms::owner_read);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

        WriteFileText(file.string(), "NEW");
        WriteFileText((folder / "ro.sel").string(), "RO");
        std::string problems;
        if (app.ReadFile("locked/Lumora.sel") != "NEW") problems += "writable: '" + app.ReadFile("locked/Lumora.sel") + "' ";
        if (app.ReadFile("locked/ro.sel") != "RO") problems += "read-only: '" + app.ReadFile("locked/ro.sel") + "' ";
        if (!app.sleeps.empty()) problems += "written in place, no deletion to retry; got " + std::to_string(app.sleeps.size()) + " sleeps ";
        fs::permissions(folder, fs::perms::owner_all);
        return problems;
    });
    EXPECT_EQ(complaint, "");
}

// Another program (here this process itself, which the stand-in's Windows rules treat alike) holds
// the selection file open with full sharing across the start's write and the choice's write. Where
// a deleted file stays "delete pending" until that program lets go, a file replaced by deletion
// could not be made again; written in place, it is emptied by the start and takes the choice.
TEST(WriteFileText, FileHeldOpenByAnotherProgramIsEmptiedAndWrittenInPlace) {
    struct Case {
        const char* name;
        bool readOnly;
    } cases[] = {{"writable", false}, {"read-only", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppFolder app;
        const fs::path file = app.WriteFile("Lumora.sel", "OLD-SELECTION-THAT-IS-LONGER");
        platform::FileHandle holder;
        ASSERT_TRUE(holder.OpenReadWrite(file.string()));
        if (c.readOnly) fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

        EXPECT_TRUE(WriteFileText(file.string(), "")) << "the start";
        EXPECT_EQ(holder.Length(), 0) << "emptied in place: the holder sees it";
        EXPECT_TRUE(WriteFileText(file.string(), "BETA-STATION")) << "the choice";
        char read[32] = {};
        EXPECT_EQ(holder.ReadAt(0, read, sizeof read), 12);
        EXPECT_EQ(std::string(read, 12), "BETA-STATION");
        EXPECT_TRUE(holder.Close());
        EXPECT_EQ(app.ReadFile("Lumora.sel"), "BETA-STATION") << "and the name still holds it";
        EXPECT_TRUE(OwnerCanWrite(file));
    }
}

// A reparse point is a link only when its tag is a name surrogate (IsReparseTagNameSurrogate). A
// link is replaced by a file of its own and what stood behind it keeps its bytes; a file behind
// any other tag (a cloud-file placeholder) is an ordinary file, written in place.
TEST(WriteFileText, OnlyNameSurrogateReparsePointsAreLinks) {
    struct Case {
        const char* name;
        std::uint32_t tag;
        bool link;
    } cases[] = {{"symbolic link", 0xA000000Cu, true},
                 {"mount point", 0xA0000003u, true},
                 {"cloud-file placeholder", 0x9000601Au, false},
                 {"deduplicated file", 0x80000013u, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppFolder app;
        const fs::path file = app.WriteFile("Lumora.sel", "OLD");
        // A second name for the tagged file shows what became of it.
        fs::create_hard_link(file, app.Path() / "same-file");
        if (!platform::SetReparseTag(file.string(), c.tag)) GTEST_SKIP() << "no reparse tags here";

        EXPECT_TRUE(WriteFileText(file.string(), "BETA-STATION"));
        EXPECT_EQ(app.ReadFile("Lumora.sel"), "BETA-STATION");
        EXPECT_EQ(app.ReadFile("same-file"), c.link ? "OLD" : "BETA-STATION");
    }
}

TEST(FsoDeleteFile, DeletesAndReportsIt) {
    AppFolder app;
    const fs::path file = app.WriteFile("f.txt", "x");
    fs::permissions(file, fs::perms::owner_read);
    EXPECT_TRUE(FsoDeleteFile(file.string()));
    EXPECT_FALSE(fs::exists(file));
    // Nothing to delete: no attempt, so no retry either.
    EXPECT_FALSE(FsoDeleteFile(file.string()));
    EXPECT_FALSE(FsoDeleteFile(""));
    fs::create_directory(app.Path() / "dir");
    EXPECT_FALSE(FsoDeleteFile((app.Path() / "dir").string()));
    EXPECT_TRUE(fs::is_directory(app.Path() / "dir"));
    EXPECT_TRUE(app.sleeps.empty());
}

TEST(FsoDeleteFile, GivesUpAfterThreeAttempts) {
    AppFolder app;
    const fs::path folder = app.Path() / "locked";
    fs::create_directory(folder);
    const std::string complaint = AsOrdinaryUser(folder, [&]() -> std::string {
        app.WriteFile("locked/f.txt", "x");
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        std::string problems;
        if (FsoDeleteFile((folder / "f.txt").string())) problems += "reported deleted ";
        if (!fs::exists(folder / "f.txt")) problems += "file gone ";
        if (app.sleeps != std::vector<std::uint32_t>{500, 500}) problems += "expected two sleeps of 500 ms ";
        fs::permissions(folder, fs::perms::owner_all);
        return problems;
    });
    EXPECT_EQ(complaint, "");
}

TEST(FsoFileExists, FilesOnly) {
    AppFolder app;
    const fs::path file = app.WriteFile("f.txt", "");
    fs::create_directory(app.Path() / "dir");
    fs::create_symlink(file, app.Path() / "link");
    fs::create_symlink(app.Path() / "nowhere", app.Path() / "dangling");
    struct Case {
        std::string path;
        bool exists;
    };
    const Case cases[] = {{file.string(), true},
                          {(app.Path() / "link").string(), true},
                          {"", false},
                          {(app.Path() / "missing.txt").string(), false},
                          {(app.Path() / "dir").string(), false},
                          {(app.Path() / "dangling").string(), false},
                          {(app.Path() / "f.txt" / "below").string(), false}};
    for (const auto& c : cases) EXPECT_EQ(FsoFileExists(c.path), c.exists) << c.path;
    EXPECT_TRUE(FsoReady());
}

TEST(FsoDeleteFile, RetriesEndByTheClock) {
    // Each sleep lasts longer than asked (a whole timer tick on Windows, more on a loaded machine):
    // the retries still end a second after the first attempt, give or take the last sleep's
    // overrun, not after a count of sleeps.
    class SlowSleeps : public AppFolder {
    public:
        void Sleep(std::uint32_t milliseconds) override { AppFolder::Sleep(milliseconds + 300); }
    } app;
    const fs::path folder = app.Path() / "locked";
    fs::create_directory(folder);
    const std::string complaint = AsOrdinaryUser(folder, [&]() -> std::string {
        app.WriteFile("locked/f.txt", "x");
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        std::string problems;
        const auto start = app.Now();
        if (FsoDeleteFile((folder / "f.txt").string())) problems += "reported deleted ";
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(app.Now() - start).count();
        if (took > 1000 + 300) problems += "gave up after " + std::to_string(took) + " ms ";
        if (app.sleeps.size() < 2) problems += "retried only " + std::to_string(app.sleeps.size()) + " times ";
        fs::permissions(folder, fs::perms::owner_all);
        return problems;
    });
    EXPECT_EQ(complaint, "");
}

TEST(FsoClearAttributes, GivesWriteBackAndToleratesMissingFiles) {
    AppFolder app;
    const fs::path file = app.WriteFile("f.txt", "keep");
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_TRUE(FsoClearAttributes(file.string()));
    EXPECT_TRUE(OwnerCanWrite(file));
    EXPECT_EQ(app.ReadFile("f.txt"), "keep");
    EXPECT_TRUE(FsoClearAttributes(file.string())) << "already clear";
    EXPECT_TRUE(FsoClearAttributes((app.Path() / "missing").string()));
    EXPECT_TRUE(FsoClearAttributes(""));
}

}  // namespace
