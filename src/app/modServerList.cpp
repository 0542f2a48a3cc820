#include "app/modServerList.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/System.h"
#include "shell/modFileHelpers.h"

namespace modServerList {

namespace {

// 0x80..0x9F of windows-1252; 0 marks the five bytes the code page leaves undefined.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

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

void WriteSelection(const std::string& text) {
    modFileHelpers::WriteFileText(SelectionFilePath(), text);
}

std::string Windows1252ToUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        char32_t cp = b;
        if (b >= 0x80 && b <= 0x9F && kHighControls[b - 0x80] != 0) cp = kHighControls[b - 0x80];
        AppendUtf8(out, cp);
    }
    return out;
}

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

Form ChooseForm(const DisplayEnvironment& environment, const std::function<bool()>& canStartWindow) {
    const bool displayNamed = !environment.Display.empty() || !environment.WaylandDisplay.empty() ||
                              !environment.QpaPlatform.empty() || environment.PlatformArgument;
    if (!displayNamed) return Form::Terminal;
    return canStartWindow && canStartWindow() ? Form::Window : Form::Terminal;
}

}  // namespace modServerList
