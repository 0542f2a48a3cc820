#include "app/modMain.h"

#include <exception>
#include <iostream>
#include <optional>
#include <vector>

#include "app/WindowForm.h"
#include "app/modMessageBox.h"
#include "app/modServerList.h"
#include "app/modTerminalForm.h"
#include "discovery/ProtectionManager.h"
#include "platform/CodePage.h"
#include "platform/ErrorValue.h"
#include "platform/MessageBox.h"
#include "platform/System.h"
#include "platform/VisualStyles.h"
#include "shell/modVisualStyles.h"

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
    modServerList::WriteSelection("");

    // Both the client and the entries live until Main returns, past the message box or the
    // showing of the dialog.
    ProtectionManager objProtectionManager;
    objProtectionManager.ProductCode("QUINTA");
    objProtectionManager.BroadcastEx(true);
    std::vector<std::string> colServer = objProtectionManager.MulticastBroadcast("", -1, 2);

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
        return RunUserInterface();
    } catch (const ErrorValue& e) {
        ReportFatalError(e.Number, e.Description);
    } catch (const std::exception& e) {
        ReportFatalError(0, e.what());
    }
    return 1;
}

}  // namespace modMain
