#include "app/modServerList.h"

#include <cstdlib>
#include <string_view>

#include "platform/MessageBox.h"
#include "platform/System.h"
#include "shell/modFileHelpers.h"

namespace modServerList {

namespace {

bool g_blnSelectionLost = false;

std::string EnvText(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

std::optional<std::string> StationName(const std::string& entry) {
    // Plain split at every "|", empty fields kept; the name is the piece after the fourth one.
    std::size_t start = 0;
    for (int field = 0; field < 4; ++field) {
        const std::size_t bar = entry.find('|', start);
        if (bar == std::string::npos) return std::nullopt;
        start = bar + 1;
    }
    const std::size_t end = entry.find('|', start);
    return entry.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<std::string> ListLines(const std::vector<std::string>& cServer) {
    std::vector<std::string> lines;
    lines.reserve(cServer.size());
    for (const auto& entry : cServer) {
        if (auto name = StationName(entry)) lines.push_back(std::move(*name));
    }
    return lines;
}

std::string ChosenText(std::int16_t Index, const std::vector<std::string>& lines, int selectedLine) {
    if (Index != BTN_CONFERMA) return {};
    if (selectedLine < 0 || static_cast<std::size_t>(selectedLine) >= lines.size()) return {};
    return lines[static_cast<std::size_t>(selectedLine)];
}

std::string SelectionFilePath() {
    return platform::System().ApplicationFolder() + "/Lumora.sel";
}

std::string SelectionFailureText(const std::string& text, const std::string& path) {
    if (text.empty())
        return "Impossibile svuotare il file della scelta:\n" + path +
               "\n\nIl programma termina: il file potrebbe indicare ancora una scelta precedente.";
    return "Impossibile scrivere la postazione scelta nel file:\n" + path + "\n\nLa scelta non \xE8 stata registrata.";
}

bool WriteSelection(const std::string& text) {
    const std::string path = SelectionFilePath();
    if (modFileHelpers::WriteFileText(path, text)) return true;
    g_blnSelectionLost = true;
    platform::MessageBox(SelectionFailureText(text, platform::PathForDisplay(path)), TITLE,
                         platform::MB_ICONERROR);
    return false;
}

bool SelectionLost() { return g_blnSelectionLost; }

DisplayEnvironment ReadDisplayEnvironment(int argc, char** argv) {
    DisplayEnvironment env;
    env.Display = EnvText("DISPLAY");
    env.WaylandDisplay = EnvText("WAYLAND_DISPLAY");
    env.QpaPlatform = EnvText("QT_QPA_PLATFORM");
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform" || arg.rfind("-platform=", 0) == 0) env.PlatformArgument = true;
    }
    return env;
}

bool DisplayNamed(const DisplayEnvironment& environment) {
    return !environment.Display.empty() || !environment.WaylandDisplay.empty() || !environment.QpaPlatform.empty() ||
           environment.PlatformArgument;
}

Form ChooseForm(const DisplayEnvironment& environment, const std::function<bool()>& canStartWindow) {
    if (!DisplayNamed(environment)) return Form::Terminal;
    return canStartWindow && canStartWindow() ? Form::Window : Form::Terminal;
}

}  // namespace modServerList
