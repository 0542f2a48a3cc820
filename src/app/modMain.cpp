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
#include "app/modMessageBox.h"
#include "app/modSearchProgress.h"
#include "app/modServerList.h"
#include "app/modTerminalForm.h"
#include "discovery/ProtectionManager.h"
#include "platform/CodePage.h"
#include "platform/Console.h"
#include "platform/ErrorValue.h"
#include "platform/MessageBox.h"
#include "platform/System.h"
#include "platform/VisualStyles.h"
#include "shell/modVisualStyles.h"
#include "trace/Trace.h"

namespace modMain {

namespace {

WindowForm* g_window = nullptr;
// The entries the terminal form lists once Main has returned.
std::optional<std::vector<std::string>> g_pendingTerminalList;

void ShowServerList(std::vector<std::string> colServer) {
    if (!g_window) {
        g_pendingTerminalList = std::move(colServer);
        return;
    }
    g_window->ShowServerList(std::move(colServer));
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
    SearchRun(modSearchProgress::SearchProgress& progress, bool progressLine)
        : m_progress(progress), m_blnProgressLine(progressLine), m_thread([this] { Run(); }) {}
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
            objProtectionManager->OnProgress = [this](const DiscoveryProgress& step) {
                m_progress.Report(step, Clock::now());
                if (m_blnProgressLine) std::cerr << "\r\x1b[K" << platform::TerminalText(m_progress.Line()) << std::flush;
            };
            objProtectionManager->ProductCode("QUINTA");
            objProtectionManager->BroadcastEx(true);
            colServer = objProtectionManager->MulticastBroadcast("", -1, 2);
        } catch (...) {
            failure = std::current_exception();
        }
        if (m_blnProgressLine) std::cerr << "\r\x1b[K" << std::flush;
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
    const bool m_blnProgressLine;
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
        text = "Stili visuali disattivati: " + platform::System().ExecutableName() + ".nothemes nella cartella corrente";
    else
        text = std::string(styles.Activated ? "Stili visuali attivati da " : "Stili visuali non attivati da ") +
               styles.ManifestSource + ", risorsa " + std::to_string(styles.ManifestResource);
    Trace::WriteTrace(3, "modMain.Main", platform::PathInAnsi(text));
}

}  // namespace

void ApplyVisualStyle() {
    if (!g_window) return;
    g_window->ApplyVisualStyle(platform::VisualStyles().Record().Activated);
}

void UseForm(WindowForm* window) {
    g_window = window;
    modMessageBox::Install(window);
}

void Main() {
    // Every file of the program lives in its folder: without it the selection and key files would
    // silently become files of the root folder.
    if (platform::System().ApplicationFolder().empty())
        throw ErrorValue(APPLICATION_FOLDER_UNKNOWN, "modMain.Main", APPLICATION_FOLDER_UNKNOWN_TEXT);
    modVisualStyles::InitVisualStyles("", "");
    ApplyVisualStyle();
    // A file that cannot be emptied may still name an older choice: the box has said so, and the
    // program ends (status 1) before the user could choose in vain.
    if (!modServerList::WriteSelection("")) return;

    // The window (or the terminal's progress line) shows how far the search has come while the
    // search runs; the client and the entries live until Main returns.
    modSearchProgress::SearchProgress progress;
    SearchRun search(progress, !g_window && platform::IsTerminal(platform::StandardStream::Error));
    if (g_window) {
        if (!g_window->ShowSearchProgress(progress)) EndSearchCancelled();
    } else {
        progress.WaitUntilFinished();
    }
    std::vector<std::string> colServer = search.Entries();
    TraceVisualStyles();

    if (colServer.size() < 1) {
        platform::MessageBox(modServerList::NO_SERVER_TEXT, modServerList::TITLE, platform::MB_OK);
        return;
    }
    ShowServerList(std::move(colServer));
}

int RunUserInterface() {
    if (g_window) return g_window->RunUntilClosed();
    if (g_pendingTerminalList) {
        const auto colServer = std::move(*g_pendingTerminalList);
        g_pendingTerminalList.reset();
        modTerminalForm::RunServerList(colServer, std::cin, std::cout);
    }
    return 0;
}

void ReportFatalError(std::int32_t lngNumber, const std::string& strDescription) {
    const std::string text = "Errore " + std::to_string(lngNumber) + ": " + strDescription;
    std::cerr << platform::TerminalText(std::string(modServerList::TITLE) + ": " + text) << std::endl;
    if (g_window) modMessageBox::Show(text, modServerList::TITLE, platform::MB_ICONERROR);
}

int Run() {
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
