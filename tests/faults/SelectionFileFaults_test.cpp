// The selection file or its folder made read-only. The user goes through the dialog as usual (here
// its terminal form): the start empties the file and the chosen line is confirmed. Afterwards the
// file holds exactly the chosen name, or, where nothing could be written, exactly what it held
// before: never a mix of the two and never a part of either. Where a write did not take, a box
// naming the file said so (an older name must not pass for the choice); otherwise nothing is said.
#include "FaultFixture.h"

#include <chrono>
#include <csignal>
#include <sstream>

#include <sys/resource.h>

#include <sys/stat.h>
#include <unistd.h>

#include "app/modServerList.h"
#include "app/modTerminalForm.h"
#include "platform/MessageBox.h"
#include "support/OrdinaryUser.h"

using namespace faulttest;

namespace {

const std::vector<std::string> ENTRIES = {"KPS|SERVER|10.0.0.1:3500|KORVAN|ALFA||",
                                          "KPS|SERVER|10.0.0.2:3500|KORVAN|BETA-STATION||"};
const std::string OLD = "OLD-SELECTION-THAT-IS-LONGER";

// The boxes of a failed write, as the message box handler gets them (the file's path as <file>).
const std::string EMPTYING = "Ricerca Server [16] Impossibile svuotare il file della scelta:\n<file>\n\n"
                             "Il programma termina: il file potrebbe indicare ancora una scelta precedente.\n";
const std::string WRITING = "Ricerca Server [16] Impossibile scrivere la postazione scelta nel file:\n<file>\n\n"
                            "La scelta non \xE8 stata registrata.\n";

// What the terminal dialog shows for ENTRIES, up to the prompt: no word about the file.
const std::string SCREEN = "Ricerca Server\n  1  ALFA\n  2  BETA-STATION\n"
                           "Numero della postazione da confermare (Invio per annullare): ";

// The retries of a deletion are counted, not slept, and end by a clock that only those sleeps move.
class SelectionFolder : public AppFolder {
public:
    void Sleep(std::uint32_t milliseconds) override {
        AppFolder::Sleep(milliseconds);
        slept_ += std::chrono::milliseconds(milliseconds);
    }
    std::chrono::steady_clock::time_point Now() override { return start_ + slept_; }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::milliseconds slept_{0};
};

}  // namespace

class SelectionFileFaultTest : public FaultTest {};

TEST_F(SelectionFileFaultTest, ReadOnlyFileOrFolderStillEndsWithTheWholeChoiceOrTheWholeOldFile) {
    struct Case {
        const char* name;
        bool existing;        // a selection file from an earlier run is there
        mode_t fileMode;
        bool fileOfRoot;      // owned by another user, so its mode cannot be changed
        mode_t folderMode;
        bool expectFile;
        std::string expected;  // the file afterwards
        std::size_t retries;   // sleeps of the deletion retries, both writes together
        std::string told;      // the boxes shown, start then confirmation
    } cases[] = {
        {"read-only file in a writable folder", true, 0444, false, 0755, true, "BETA-STATION", 0, ""},
        // Written in place: no deletion, so nothing to retry.
        {"writable file in a read-only folder", true, 0644, false, 0555, true, "BETA-STATION", 0, ""},
        {"read-only file in a read-only folder", true, 0444, false, 0555, true, "BETA-STATION", 0, ""},
        {"no file in a read-only folder", false, 0644, false, 0555, false, "", 0, EMPTYING + WRITING},
        {"read-only file of another user in a read-only folder", true, 0444, true, 0555, true, OLD, 4,
         EMPTYING + WRITING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only root can leave a file of another user behind for the test.
        if (c.fileOfRoot && ::geteuid() != 0) continue;
        SelectionFolder folder;
        folder.computerName = COMPUTER;
        const fs::path file = folder.Path() / "Lumora.sel";
        ASSERT_TRUE(testsupport::HandOverToOrdinaryUser(folder.Path()));
        if (c.existing) {
            folder.WriteFile("Lumora.sel", OLD);
            if (!c.fileOfRoot) {
                ASSERT_EQ(::chown(file.c_str(), testsupport::ORDINARY_ID, testsupport::ORDINARY_ID), 0);
            }
            ::chmod(file.c_str(), c.fileMode);
        }
        ::chmod(folder.Path().c_str(), c.folderMode);

        std::ostringstream screen;
        const auto outcome = testsupport::RunAsOrdinaryUser([&]() -> std::string {
            std::string told;
            const std::string path = file.string();
            platform::SetMessageBoxHandler([&](const std::string& text, const std::string& title, std::int32_t type) {
                // The whole text but for the file's name, which is checked to be there.
                std::string shown = text;
                if (const auto at = shown.find(path); at != std::string::npos) shown.replace(at, path.size(), "<file>");
                told += title + " [" + std::to_string(type) + "] " + shown + "\n";
                return platform::IDOK;
            });
            modServerList::WriteSelection("");  // the start of the program
            std::istringstream keys("2\n");
            const std::string chosen = modTerminalForm::RunServerList(ENTRIES, keys, screen);
            platform::SetMessageBoxHandler(nullptr);
            return chosen + "|" + screen.str() + "|" + std::to_string(folder.sleeps.size()) + "|" + told + "|" +
                   (modServerList::SelectionLost() ? "lost" : "kept");
        });
        ::chmod(folder.Path().c_str(), 0755);
        if (!outcome.switched) GTEST_SKIP() << outcome.problem;
        ASSERT_FALSE(outcome.crashed) << outcome.problem;

        // The user saw the list, chose line 2, and was told of every write that did not take.
        EXPECT_EQ(outcome.report, "BETA-STATION|" + SCREEN + "|" + std::to_string(c.retries) + "|" + c.told + "|" +
                                      (c.told.empty() ? "kept" : "lost"));
        EXPECT_EQ(fs::exists(file), c.expectFile);
        if (c.expectFile) {
            EXPECT_EQ(folder.ReadFile("Lumora.sel"), c.expected);
        }
        if (fs::exists(file) && c.expected != OLD) {
            EXPECT_NE(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none)
                << "a written selection file is an ordinary one";
        }
    }
}

// The same ways out of the dialog as in a healthy folder: cancelling or an empty choice writes the
// empty text over a read-only file, which leaves no stale name behind for the next reader.
TEST_F(SelectionFileFaultTest, CancellingOverAReadOnlyFileLeavesItEmpty) {
    struct Case {
        const char* name;
        std::string keys;
    } cases[] = {{"empty line", "\n"}, {"end of input", ""}, {"bad answer then empty line", "7\n\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionFolder folder;
        const fs::path file = folder.WriteFile("Lumora.sel", OLD);
        ASSERT_TRUE(testsupport::HandOverToOrdinaryUser(folder.Path()));
        ::chmod(file.c_str(), 0444);
        const auto outcome = testsupport::RunAsOrdinaryUser([&]() -> std::string {
            std::istringstream keys(c.keys);
            std::ostringstream screen;
            return "[" + modTerminalForm::RunServerList(ENTRIES, keys, screen) + "]";
        });
        if (!outcome.switched) GTEST_SKIP() << outcome.problem;
        ASSERT_FALSE(outcome.crashed) << outcome.problem;
        EXPECT_EQ(outcome.report, "[]");
        EXPECT_TRUE(fs::exists(file));
        EXPECT_EQ(fs::file_size(file), 0u);
    }
}

// A file that cannot grow past a few bytes (a full disk, or a size limit) takes only part of the
// name. A part of a name would be read as another station's: the file is left empty instead.
TEST_F(SelectionFileFaultTest, SelectionFileThatCannotGrowIsLeftEmptyNotHalfWritten) {
    struct Case {
        const char* name;
        bool existing;
        rlim_t limit;  // bytes a file may reach
    } cases[] = {{"no earlier file", false, 5}, {"an earlier, longer file", true, 5}, {"room for nothing", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionFolder folder;
        if (c.existing) folder.WriteFile("Lumora.sel", OLD);
        ASSERT_TRUE(testsupport::HandOverToOrdinaryUser(folder.Path()));
        const auto outcome = testsupport::RunAsOrdinaryUser([&]() -> std::string {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            const rlim_t previous = limit.rlim_cur;
            limit.rlim_cur = c.limit;
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "no limit";
            std::istringstream keys("2\n");
            std::ostringstream screen;
            const std::string chosen = modTerminalForm::RunServerList(ENTRIES, keys, screen);
            limit.rlim_cur = previous;
            setrlimit(RLIMIT_FSIZE, &limit);
            return chosen;
        });
        if (!outcome.switched) GTEST_SKIP() << outcome.problem;
        ASSERT_FALSE(outcome.crashed) << outcome.problem;
        EXPECT_EQ(outcome.report, "BETA-STATION");
        ASSERT_TRUE(fs::exists(folder.Path() / "Lumora.sel"));
        EXPECT_EQ(folder.ReadFile("Lumora.sel"), "");
    }
}

// Whoever may write to the application folder may put a link where the selection file goes. The
// link is never followed, not even to clear a read-only flag: what it points to keeps its bytes and
// its mode, and the selection file becomes a file of its own holding the choice.
TEST_F(SelectionFileFaultTest, ALinkInPlaceOfTheSelectionFileIsNeverFollowed) {
    struct Case {
        const char* name;
        mode_t targetMode;
    } cases[] = {{"link to a read-only file", 0444}, {"link to a writable file", 0644}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionFolder folder;
        const fs::path target = folder.WriteFile("elsewhere/kept.txt", "what the user keeps here\n");
        ::chmod(target.c_str(), c.targetMode);
        const fs::path file = folder.Path() / "Lumora.sel";
        fs::create_symlink(target, file);

        modServerList::WriteSelection("");  // the start of the program
        std::istringstream keys("2\n");
        std::ostringstream screen;
        EXPECT_EQ(modTerminalForm::RunServerList(ENTRIES, keys, screen), "BETA-STATION");

        EXPECT_EQ(Bytes(target), "what the user keeps here\n");
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.targetMode);
        EXPECT_FALSE(fs::is_symlink(file));
        EXPECT_EQ(Bytes(file), "BETA-STATION");
        EXPECT_FALSE(modServerList::SelectionLost());
    }
}
