// The terminal form: the dialog and the box on the terminal, and the terminal as the form the
// program takes (the search's progress line, the dialog after Main, the fatal error), with real
// files in a temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/SearchSteps.h"
#include "app/modMain.h"
#include "app/modSearchProgress.h"
#include "app/modServerList.h"
#include "app/modTerminalForm.h"
#include "platform/MessageBox.h"
#include "support/TempAppFolder.h"

namespace fs = std::filesystem;

namespace {

// ShowMessage writes the title, a colon and a blank, then the text and a single newline, all to
// the stream it is given.
TEST(TerminalMessage, TitleAndTextOnOneLine) {
    std::ostringstream out;
    modTerminalForm::ShowMessage(modServerList::NO_SERVER_TEXT, modServerList::TITLE, out);
    EXPECT_EQ(out.str(), "Ricerca Server: Non \xC3\xA8 stata rilevata nessuna postazione Server in rete.\n");
}

// One typed input for the dialog, the name expected both as RunServerList's result and as the
// content of Lumora.sel, and how many times the prompt was printed.
struct TerminalCase {
    const char* name;
    std::string input;
    // Empty stands for a cancelled dialog. The test still expects the file to exist then, so a
    // cancel empties the stale file rather than leaving it.
    std::string written;
    int prompts;  // how often the form asked
};

// The entry list shows three names, so only 1 to 3 choose. For example, "+2\n" is refused and the
// prompt comes again, then end of input cancels: two prompts and no name. "4\n\n" is past the
// last, then the empty line cancels. The huge number is refused, then 3 picks GAMMA with its
// blanks kept.
const TerminalCase kTerminalCases[] = {
    {"NumberConfirmsLine", "2\n", "BETA", 1},
    {"FirstLine", "1\n", "ALFA", 1},
    {"EmptyLineCancels", "\n", "", 1},
    {"EndOfInputCancels", "", "", 1},
    {"LastLineWithoutNewline", "2", "BETA", 1},
    {"BlanksAroundNumber", "  2 \n", "BETA", 1},
    {"CarriageReturnLine", "2\r\n", "BETA", 1},
    {"BlankLineCancels", "   \n", "", 1},
    {"LeadingZero", "02\n", "BETA", 1},
    {"TextAsksAgain", "beta\n2\n", "BETA", 2},
    {"ZeroAsksAgain", "0\n1\n", "ALFA", 2},
    {"PastLastAsksAgain", "4\n\n", "", 2},
    {"NegativeAsksAgain", "-1\n2\n", "BETA", 2},
    {"HugeNumberAsksAgain", "99999999999999999999\n3\n", "  GAMMA  ", 2},
    {"SignedAsksAgain", "+2\n", "", 2},
    {"TrailingTextAsksAgain", "2x\n1\n", "ALFA", 2},
    {"BlanksInNameWritten", "3\n", "  GAMMA  ", 1},
};

// Google Test calls PrintTo to show a parameter, so a failure names its case instead of dumping
// its strings.
void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

class TerminalDialog : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalDialog, WritesChosenLine) {
    const TerminalCase& c = GetParam();
    testsupport::TempAppFolder folder;
    // The stale content shows that every outcome, cancel included, rewrites the file.
    folder.WriteFile("Lumora.sel", "STALE");
    // The fifth '|'-separated field is the name. "too|short" has too few fields and takes no
    // number, and the sixth field in BETA's entry is ignored.
    const std::vector<std::string> entries = {"K|h|p|Q|ALFA", "too|short", "K|h|p|Q|BETA|x", "K|h|p|Q|  GAMMA  "};
    std::istringstream in(c.input);
    std::ostringstream out;
    EXPECT_EQ(modTerminalForm::RunServerList(entries, in, out), c.written);
    EXPECT_EQ(folder.ReadFile("Lumora.sel"), c.written);
    EXPECT_TRUE(fs::exists(folder.Path() / "Lumora.sel"));

    const std::string shown = out.str();
    // rfind at position 0 is a prefix check: the title line comes first, then each name as two
    // blanks, its number, two blanks and the name.
    EXPECT_EQ(shown.rfind("Ricerca Server\n  1  ALFA\n  2  BETA\n  3    GAMMA  \n", 0), 0u) << shown;
    int prompts = 0;
    // Each search starts one past the last hit, so no prompt is counted twice.
    for (auto at = shown.find("(Invio per annullare)"); at != std::string::npos;
         at = shown.find("(Invio per annullare)", at + 1))
        ++prompts;
    EXPECT_EQ(prompts, c.prompts);
}

// Each instance is named after its case; such names may hold only letters, digits and underscores,
// as every name in the table does.
INSTANTIATE_TEST_SUITE_P(Input, TerminalDialog, ::testing::ValuesIn(kTerminalCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TerminalDialogNames, NeverReachTheTerminalRawButReachTheFileAsBytes) {
    testsupport::TempAppFolder folder;
    // The literal is split after \x9B because a hex escape takes every hex digit that follows and
    // would swallow the 2.
    const std::string hostile = "X\x1B]0;owned\x07\x9B" "2J\xE8";
    std::istringstream in("1\n");
    std::ostringstream out;
    modTerminalForm::RunServerList({"K|h|p|Q|" + hostile}, in, out);
    const std::string shown = out.str();
    // No shown byte may be below 0x20, except the newline, or equal to 0x7F, so every control byte
    // in the name must be rewritten.
    for (const char c : shown) {
        const auto b = static_cast<unsigned char>(c);
        EXPECT_FALSE((b < 0x20 && c != '\n') || b == 0x7F) << "raw control byte " << int(b);
    }
    EXPECT_NE(shown.find("X\\x1B]0;owned\\x07"), std::string::npos) << shown;
    // The file gets the name's raw bytes, unescaped.
    EXPECT_EQ(folder.ReadFile("Lumora.sel"), hostile);
}

// A terminal that another thread can watch: what was written up to the last flush.
class WatchedTerminal : public std::stringbuf {
public:
    // Blocks until the text flushed so far satisfies `seen`, for at most a few seconds.
    bool WaitFor(const std::function<bool(const std::string&)>& seen) {
        std::unique_lock lock(m_mutex);
        // The predicate is read under the mutex that sync takes. After ten seconds without a
        // match, wait_for returns false, so a form that never flushes fails the expectation
        // instead of hanging the test.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return seen(m_flushed); });
    }

protected:
    // A stream's flush reaches sync through pubsync, so the snapshot holds only flushed text and a
    // watcher sees a line only once the form has flushed it.
    int sync() override {
        {
            std::lock_guard lock(m_mutex);
            m_flushed = str();
        }
        // Notifying after the lock is released lets the woken waiter take the mutex at once.
        m_changed.notify_all();
        return 0;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_flushed;
};

// The search thread waits for each line to be flushed before the next report. Reports made before
// the form's wait show as one step, the latest, so this keeps both lines shown in order.
TEST(TerminalProgressLine, FollowsEachStepInPlaceEscapedAndIsWipedWhenTheSearchEnds) {
    WatchedTerminal terminal;
    std::ostream progressStream(&terminal);
    std::istringstream in;
    std::ostringstream out;
    // The last argument marks the progress stream as a terminal; with false, the form draws
    // nothing.
    modTerminalForm::TerminalForm form(in, out, progressStream, true);
    modSearchProgress::SearchProgress progress;
    const std::string first = "Ricerca delle postazioni in corso... 1/2 (10.0.0.255)";
    const std::string second = "Ricerca delle postazioni in corso... 2/2 (10.1.255.255\\x1B[2J)";
    bool firstSeen = false, secondSeen = false;
    std::thread search([&] {
        using searchsteps::Clock;
        progress.Report(searchsteps::Exchange(0, 2, 2, "10.0.0.255"), Clock::now());
        firstSeen = terminal.WaitFor([&](const std::string& t) { return t.find(first) != std::string::npos; });
        progress.Report(searchsteps::Exchange(1, 2, 2, "10.1.255.255\x1B[2J"), Clock::now());
        secondSeen = terminal.WaitFor([&](const std::string& t) { return t.find(second) != std::string::npos; });
        progress.Finish();
    });
    EXPECT_TRUE(form.ShowSearchProgress(progress));
    EXPECT_TRUE(progress.Finished()) << "the form returns only once the search has ended";
    search.join();
    EXPECT_TRUE(firstSeen);
    EXPECT_TRUE(secondSeen);
    // The match is exact: each line follows the same carriage-return prefix, one more prefix after
    // the end wipes the line, and no newline or repeated line appears.
    EXPECT_EQ(terminal.str(), "\r\x1b[K" + first + "\r\x1b[K" + second + "\r\x1b[K");
    EXPECT_EQ(out.str(), "") << "the dialog's stream carries no progress";
}

TEST(TerminalProgressLine, NoneWhereTheStreamIsNoTerminalButTheFormStillWaitsForTheEnd) {
    std::ostringstream progressStream, out;
    std::istringstream in;
    modTerminalForm::TerminalForm form(in, out, progressStream, false);
    modSearchProgress::SearchProgress progress;
    std::thread search([&] {
        progress.Report(searchsteps::Exchange(0, 1, 2, "10.0.0.255"), searchsteps::Clock::now());
        progress.Finish();
    });
    // ShowSearchProgress blocks until Finish even when it draws nothing.
    EXPECT_TRUE(form.ShowSearchProgress(progress));
    EXPECT_TRUE(progress.Finished());
    search.join();
    EXPECT_EQ(progressStream.str(), "");
}

// The terminal form chosen as the program's form, over streams of the test's own.
class TerminalAsTheForm : public ::testing::Test {
protected:
    // The default argument lets a derived fixture supply typed input. Members are built in
    // declaration order, so the folder and streams exist before form, which is given them, and
    // UseForm then makes form the program's form.
    explicit TerminalAsTheForm(const std::string& input = "") : in(input), form(in, out, progress, false) {
        modMain::UseForm(form);
    }
    // The destructor body runs before any member is destroyed, so the default form and an empty
    // box handler are restored while this fixture's streams still exist.
    ~TerminalAsTheForm() override {
        modMain::UseForm(modTerminalForm::Form());
        platform::SetMessageBoxHandler({});
    }

    testsupport::TempAppFolder folder;
    std::istringstream in;
    std::ostringstream out, progress;
    modTerminalForm::TerminalForm form;
};

TEST_F(TerminalAsTheForm, BoxesOfEveryLayerBecomeALineAndAFatalErrorOnlyItsLineOnStderr) {
    EXPECT_EQ(platform::MessageBox(modServerList::NO_SERVER_TEXT, modServerList::TITLE, platform::MB_OK), platform::IDOK);
    EXPECT_EQ(out.str(), "Ricerca Server: Non \xC3\xA8 stata rilevata nessuna postazione Server in rete.\n");

    out.str("");
    ::testing::internal::CaptureStderr();
    modMain::ReportFatalError(10051, "Network is unreachable");
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Only the text before the first line break is compared, so either line ending passes.
    EXPECT_EQ(err.substr(0, err.find_first_of("\r\n")), "Ricerca Server: Errore 10051: Network is unreachable");
    EXPECT_EQ(out.str(), "") << "said once, not again as a box";
}

class TerminalAsTheFormAnswered : public TerminalAsTheForm {
protected:
    // The first run reads 2 and picks BETA. The 1 stays unread, so a second dialog would pick ALFA
    // and rewrite the file.
    TerminalAsTheFormAnswered() : TerminalAsTheForm("2\n1\n") {}
};

TEST_F(TerminalAsTheFormAnswered, TheDialogShownByMainRunsOnceWhenTheWindowsWouldRun) {
    folder.WriteFile("Lumora.sel", "STALE");
    // ShowServerList only hands the list over; the dialog runs later, inside RunUserInterface.
    form.ShowServerList({"K|h|p|Q|ALFA", "K|h|p|Q|BETA"});
    EXPECT_EQ(out.str(), "") << "nothing asked before the windows run";
    EXPECT_EQ(modMain::RunUserInterface(), 0);
    EXPECT_EQ(folder.ReadFile("Lumora.sel"), "BETA");
    EXPECT_EQ(out.str().rfind("Ricerca Server\n  1  ALFA\n  2  BETA\n", 0), 0u) << out.str();

    // Closed once chosen: running again asks nothing and leaves the file.
    const std::string shown = out.str();
    EXPECT_EQ(modMain::RunUserInterface(), 0);
    EXPECT_EQ(out.str(), shown);
    EXPECT_EQ(folder.ReadFile("Lumora.sel"), "BETA");
}

// With no list handed over, RunUserInterface returns 0 at once and prints nothing.
TEST_F(TerminalAsTheForm, WithoutADialogTheWindowsEndAtOnce) {
    EXPECT_EQ(modMain::RunUserInterface(), 0);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
