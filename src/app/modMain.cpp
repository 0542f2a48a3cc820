#include "app/modMain.h"

#include <QApplication>
#include <QStyleFactory>

#include <iostream>
#include <memory>
#include <optional>

#include "app/frmServerList.h"
#include "app/modMessageBox.h"
#include "app/modTerminalForm.h"
#include "discovery/ProtectionManager.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/VisualStyles.h"
#include "shell/VisualStyles.h"

namespace modMain {

namespace {

modServerList::Form g_form = modServerList::Form::Terminal;
// The entries the terminal form lists once Main has returned.
std::optional<std::vector<std::string>> g_pendingTerminalList;

void ShowServerList(std::vector<std::string> colServer) {
    if (g_form == modServerList::Form::Terminal) {
        g_pendingTerminalList = std::move(colServer);
        return;
    }
    auto* form = new frmServerList();
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->cServer(std::move(colServer));
    form->show();
}

}  // namespace

void ApplyVisualStyle() {
    if (g_form != modServerList::Form::Window || !qApp) return;
    const bool themed = platform::VisualStyles().Record().Activated;
    if (auto* style = QStyleFactory::create(themed ? QStringLiteral("Fusion") : QStringLiteral("Windows")))
        QApplication::setStyle(style);
}

void UseForm(modServerList::Form form) {
    g_form = form;
    modMessageBox::Install(form);
}

void Main() {
    modVisualStyles::InitVisualStyles("", "");
    ApplyVisualStyle();
    modServerList::WriteSelection("");

    std::vector<std::string> colServer;
    {
        ProtectionManager objProtectionManager;
        objProtectionManager.ProductCode("QUINTA");
        objProtectionManager.BroadcastEx(true);
        colServer = objProtectionManager.MulticastBroadcast("", -1, 2);
    }

    if (colServer.size() < 1) {
        platform::MessageBox(modServerList::NO_SERVER_TEXT, modServerList::TITLE, platform::MB_OK);
        return;
    }
    ShowServerList(std::move(colServer));
}

int RunUserInterface() {
    if (g_form == modServerList::Form::Terminal) {
        if (g_pendingTerminalList) {
            const auto colServer = std::move(*g_pendingTerminalList);
            g_pendingTerminalList.reset();
            modTerminalForm::RunServerList(colServer, std::cin, std::cout);
        }
        return 0;
    }
    if (QApplication::topLevelWidgets().isEmpty()) return 0;
    bool anyVisible = false;
    for (QWidget* w : QApplication::topLevelWidgets()) anyVisible = anyVisible || w->isVisible();
    return anyVisible ? QApplication::exec() : 0;
}

void ReportFatalError(std::int32_t lngNumber, const std::string& strDescription) {
    const std::string text = "Errore " + std::to_string(lngNumber) + ": " + strDescription;
    std::cerr << platform::TerminalText(std::string(modServerList::TITLE) + ": " + text) << std::endl;
    if (g_form == modServerList::Form::Window && qApp)
        modMessageBox::Show(text, modServerList::TITLE, platform::MB_ICONERROR);
}

}  // namespace modMain
