// win_inspect.exe: reads, for the end-to-end scripts, what lumora.exe shows in the same Wine
// session, through the controls' own messages (the X server sees only pixels).
//
//   win_inspect.exe list        waits for the server list dialog, prints its lines one a line
//   win_inspect.exe message     waits for the message box titled "Ricerca Server", prints its text
//   win_inspect.exe progress    waits for the progress window, prints its text and its button's
//                               caption, then watches its bar: "advances" once the bar has moved
//                               on from where it was first seen while the search still runs,
//                               else "stuck at N" or "closed at N"; last, "button at X Y": the
//                               button's centre on the screen, for a click
//   win_inspect.exe minimize    waits for the server list dialog, minimises it, prints "minimized"
//   win_inspect.exe front       waits for the server list dialog, prints "in front" when it is the
//                               foreground window and not minimised, else "minimized" or "behind"
//
// The three are told apart by their controls: a list box, a progress bar, or neither (the message
// box, whose text is a static control as the progress window's is). Lines and texts are printed in
// the ANSI code page, one byte a character; with "utf8" after the mode, as UTF-8, which shows what
// the window really holds whatever the code page (the title is then printed first, on a line of
// its own). Exit status 0 when the window was found within 60
// seconds, 1 otherwise. Nothing is pressed: the script's keys do that.
#include <windows.h>
#include <commctrl.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* TITLE = "Ricerca Server";
constexpr DWORD WAIT_MS = 60000;

enum class Kind { List, Message, Progress };

// The controls a window titled "Ricerca Server" holds.
struct Controls {
    HWND list = nullptr;
    HWND bar = nullptr;
    HWND text = nullptr;    // the first static control with a text
    HWND button = nullptr;  // the first button
};

struct Search {
    Kind want;
    HWND found = nullptr;
    Controls controls;
};

BOOL CALLBACK CollectControl(HWND child, LPARAM param) {
    auto* controls = reinterpret_cast<Controls*>(param);
    char cls[64] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (lstrcmpiA(cls, "ListBox") == 0 && !controls->list) controls->list = child;
    if (lstrcmpiA(cls, PROGRESS_CLASSA) == 0 && !controls->bar) controls->bar = child;
    if (lstrcmpiA(cls, "Static") == 0 && GetWindowTextLengthA(child) > 0 && !controls->text) controls->text = child;
    if (lstrcmpiA(cls, "Button") == 0 && !controls->button) controls->button = child;
    return TRUE;
}

bool IsWanted(Kind want, const Controls& controls) {
    switch (want) {
    case Kind::List: return controls.list != nullptr;
    case Kind::Progress: return controls.bar != nullptr && controls.text != nullptr;
    case Kind::Message: return controls.text != nullptr && !controls.bar && !controls.list;
    }
    return false;
}

BOOL CALLBACK FindDialog(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    char title[64] = {};
    GetWindowTextA(window, title, sizeof title);
    if (lstrcmpA(title, TITLE) != 0 || !IsWindowVisible(window)) return TRUE;
    Controls controls;
    EnumChildWindows(window, CollectControl, reinterpret_cast<LPARAM>(&controls));
    if (!IsWanted(search->want, controls)) return TRUE;
    search->found = window;
    search->controls = controls;
    return FALSE;
}

UINT g_outputCodePage = CP_ACP;

// Asked in UTF-16 and converted here: Wine hands another process's list box lines back
// unconverted when they are asked for in the ANSI code page.
std::string Ansi(const std::wstring& text) {
    if (text.empty()) return {};
    std::string bytes(text.size() * 4, '\0');
    bytes.resize(static_cast<std::size_t>(WideCharToMultiByte(g_outputCodePage, 0, text.data(), static_cast<int>(text.size()),
                                                              bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr)));
    return bytes;
}

std::string Text(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return Ansi(text);
}

std::string Line(HWND list, LRESULT index) {
    std::wstring line(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0)) + 1, L'\0');
    const auto length = SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(line.data()));
    line.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return Ansi(line);
}

// The bar's position, read until it has moved on from the first reading. Short of the end: a full
// bar only says the search has finished.
std::string Watch(HWND window, HWND bar) {
    const DWORD start = GetTickCount();
    const auto end = static_cast<int>(SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
    const auto position = [bar] { return static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0)); };
    const int first = position();
    int now = first;
    while (GetTickCount() - start < WAIT_MS) {
        if (!IsWindow(window)) return "closed at " + std::to_string(now);
        now = position();
        if (now > first && now < end) return "advances";
        Sleep(50);
    }
    return "stuck at " + std::to_string(now);
}

void Print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    Search search{Kind::List};
    if (mode == "message") search.want = Kind::Message;
    else if (mode == "progress") search.want = Kind::Progress;
    else if (mode != "list" && mode != "minimize" && mode != "front") {
        std::fprintf(stderr, "usage: win_inspect.exe list|message|progress|minimize|front [utf8]\n");
        return 2;
    }
    const bool utf8 = argc > 2 && std::string(argv[2]) == "utf8";
    if (utf8) g_outputCodePage = CP_UTF8;
    _setmode(_fileno(stdout), _O_BINARY);
    const DWORD start = GetTickCount();
    while (!search.found && GetTickCount() - start < WAIT_MS) {
        EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
        if (!search.found) Sleep(100);
    }
    if (!search.found) {
        std::fprintf(stderr, "win_inspect: no %s window titled %s\n", mode.c_str(), TITLE);
        return 1;
    }
    const Controls& controls = search.controls;
    if (mode == "minimize") {
        ShowWindow(search.found, SW_MINIMIZE);
        Print(IsIconic(search.found) ? "minimized" : "not minimized");
        return 0;
    }
    if (mode == "front") {
        Print(IsIconic(search.found) ? "minimized" : GetForegroundWindow() == search.found ? "in front" : "behind");
        return 0;
    }
    if (utf8) Print(Text(search.found));
    switch (search.want) {
    case Kind::List: {
        const auto count = SendMessageW(controls.list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) Print(Line(controls.list, i));
        break;
    }
    case Kind::Message:
        Print(Text(controls.text));
        break;
    case Kind::Progress:
        Print(Text(controls.text));
        Print(controls.button ? Text(controls.button) : std::string("(no button)"));
        Print(Watch(search.found, controls.bar));
        if (RECT place{}; controls.button && GetWindowRect(controls.button, &place))
            Print("button at " + std::to_string((place.left + place.right) / 2) + " " + std::to_string((place.top + place.bottom) / 2));
        break;
    }
    return 0;
}
