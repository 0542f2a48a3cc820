#include "app/modMain.h"

#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/WindowForm.h"
#include "app/modSearchProgress.h"
#include "app/modServerList.h"
#include "app/modTerminalForm.h"
#include "discovery/ProtectionManager.h"
#include "platform/CodePage.h"
#include "platform/ErrorValue.h"
#include "platform/MessageBox.h"
#include "platform/SingleInstance.h"
#include "platform/System.h"
#include "platform/VisualStyles.h"
#include "shell/modVisualStyles.h"
#include "trace/Trace.h"
#include "LumoraVersion.h"

namespace modMain {

namespace {

// The form in use: the terminal until the program chooses another.
WindowForm*& CurrentForm() {
    static WindowForm* form = &modTerminalForm::Form();
    return form;
}

WindowForm& Form() { return *CurrentForm(); }

// The folder's guard, held from the start until the program has written its choice and ends.
std::optional<platform::SingleInstance>& Guard() {
    static std::optional<platform::SingleInstance> guard;
    return guard;
}

// The guard is taken before anything of the folder is touched. false when another copy holds it:
// that copy is brought forward, this one says so and ends.
bool TakeFolderGuard(const std::string& folder) {
    Guard().reset();
    Guard().emplace(folder);
    if (Guard()->GetState() != platform::SingleInstance::State::AlreadyRunning) return true;
    platform::ActivateRunningCopy(folder);
    std::cerr << platform::TerminalText(std::string(modServerList::TITLE) + ": " + ALREADY_RUNNING_TEXT) << '\n'
              << platform::TerminalText(platform::PathForDisplay(folder)) << std::endl;
    return false;
}

// "Annulla" while searching: the program ends as a cancelled list does, with an empty selection
// file. The search cannot be stopped inside its wait, and must not outlive the program's static
// state, so the process ends at once once no trace item is half-written.
[[noreturn]] void EndSearchCancelled() {
    modServerList::WriteSelection("");
    Trace::StopTracing();
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(modServerList::SelectionLost() ? 1 : 0);
}

// The discovery of the program's start, on a thread of its own: the client's sockets and their
// messages belong to the thread that creates them, and the window's thread stays free to draw the
// progress window. The client lives on that thread until Main returns, past the message box or the
// showing of the dialog, as it would on one thread.
class SearchRun {
public:
    explicit SearchRun(modSearchProgress::SearchProgress& progress)
        : m_progress(progress), m_thread([this] { Run(); }) {}
    ~SearchRun() {
        {
            std::lock_guard lock(m_mutex);
            m_blnReleased = true;
        }
        m_released.notify_all();
        m_thread.join();
    }
    SearchRun(const SearchRun&) = delete;
    SearchRun& operator=(const SearchRun&) = delete;

    // Once the progress has finished: the entries, or the error that ended the discovery.
    std::vector<std::string> Entries() {
        std::lock_guard lock(m_mutex);
        if (m_failure) std::rethrow_exception(m_failure);
        return std::move(m_colServer);
    }

private:
    void Run() {
        using Clock = modSearchProgress::SearchProgress::Clock;
        std::optional<ProtectionManager> objProtectionManager;
        std::vector<std::string> colServer;
        std::exception_ptr failure;
        try {
            objProtectionManager.emplace();
            objProtectionManager->OnProgress = [this](const DiscoveryProgress& step) { m_progress.Report(step, Clock::now()); };
            objProtectionManager->ProductCode("QUINTA");
            objProtectionManager->BroadcastEx(true);
            colServer = objProtectionManager->MulticastBroadcast("", -1, 2);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(m_mutex);
            m_colServer = std::move(colServer);
            m_failure = failure;
        }
        m_progress.Finish();
        std::unique_lock lock(m_mutex);
        m_released.wait(lock, [this] { return m_blnReleased; });
        lock.unlock();
        objProtectionManager.reset();
    }

    modSearchProgress::SearchProgress& m_progress;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_blnReleased = false;
    std::vector<std::string> m_colServer;
    std::exception_ptr m_failure;
    std::thread m_thread;  // last: it starts once everything above exists
};

// What the start decided about the look, once tracing runs (it starts with the discovery): where a
// marker or a manifest was not found, the administrator looks here first.
void TraceVisualStyles() {
    const platform::VisualStylesRecord& styles = platform::VisualStyles().Record();
    std::string text;
    if (!styles.ContextRequested)
        text = "Stili visuali disattivati: " + platform::System().ExecutableName() + ".nothemes nella cartella del programma";
    else
        text = std::string(styles.Activated ? "Stili visuali attivati da " : "Stili visuali non attivati da ") +
               styles.ManifestSource + ", risorsa " + std::to_string(styles.ManifestResource);
    Trace::WriteTrace(3, "modMain.Main", platform::PathInAnsi(text));
}

}  // namespace

void ApplyVisualStyle() { Form().ApplyVisualStyle(platform::VisualStyles().Record().Activated); }

void UseForm(WindowForm& form) {
    CurrentForm() = &form;
    // Boxes asked for by the lower layers take the same form.
    platform::SetMessageBoxHandler([](const std::string& text, const std::string& caption, std::int32_t type) {
        return Form().ShowMessage(text, caption, type);
    });
}

void Main() {
    // Every file of the program lives in its folder: without it the selection and key files would
    // silently become files of the root folder.
    if (platform::System().ApplicationFolder().empty())
        throw ErrorValue(APPLICATION_FOLDER_UNKNOWN, "modMain.Main", APPLICATION_FOLDER_UNKNOWN_TEXT);
    if (!TakeFolderGuard(platform::System().ApplicationFolder())) return;
    modVisualStyles::InitVisualStyles("", "");
    ApplyVisualStyle();
    // A file that cannot be emptied may still name an older choice: the box has said so, and the
    // program ends (status 1) before the user could choose in vain.
    if (!modServerList::WriteSelection("")) return;

    // The form shows how far the search has come while the search runs; the client and the
    // entries live until Main returns.
    modSearchProgress::SearchProgress progress;
    SearchRun search(progress);
    if (!Form().ShowSearchProgress(progress)) EndSearchCancelled();
    std::vector<std::string> colServer = search.Entries();
    TraceVisualStyles();

    if (colServer.size() < 1) {
        platform::MessageBox(modServerList::NO_SERVER_TEXT, modServerList::TITLE, platform::MB_OK);
        return;
    }
    Form().ShowServerList(std::move(colServer));
}

int RunUserInterface() { return Form().RunUntilClosed(); }

std::optional<std::string> ArgumentsAnswer(const std::vector<std::string>& arguments) {
    constexpr const char* NO_OPTIONS = "il programma non accetta opzioni: cerca le postazioni Server in rete e "
                                       "scrive in Lumora.sel quella scelta.";
    for (const std::string& argument : arguments) {
        if (argument == "--help") return std::string("lumora: ") + NO_OPTIONS;
        if (argument == "--version") return std::string("lumora " LUMORA_VERSION_TEXT ": ") + NO_OPTIONS;
    }
    return std::nullopt;
}

void ReportFatalError(std::int32_t lngNumber, const std::string& strDescription) {
    const std::string text = "Errore " + std::to_string(lngNumber) + ": " + strDescription;
    std::cerr << platform::TerminalText(std::string(modServerList::TITLE) + ": " + text) << std::endl;
    Form().ShowFatalError(text, modServerList::TITLE);
}

int Run() {
    // The guard goes when the program is over, its choice written.
    struct ReleaseGuard {
        ~ReleaseGuard() { Guard().reset(); }
    } releaseGuard;
    try {
        Main();
        if (modServerList::SelectionLost()) return 1;
        const int status = RunUserInterface();
        return modServerList::SelectionLost() ? 1 : status;
    } catch (const ErrorValue& e) {
        ReportFatalError(e.Number, e.Description);
    } catch (const std::exception& e) {
        ReportFatalError(0, e.what());
    }
    return 1;
}

}  // namespace modMain
