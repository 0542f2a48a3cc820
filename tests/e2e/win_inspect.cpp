// win_inspect.exe: reads, for the end-to-end scripts, what lumora.exe shows in the same Wine
// session, through the controls' own messages (the X server sees only pixels).
//
//   win_inspect.exe list        waits for the server list dialog, prints its lines one a line
//   win_inspect.exe message     waits for the message box titled "Ricerca Server", prints its text
//
// Lines and texts are printed in the ANSI code page, one byte a character. Exit status 0 when
// the window was found within 60 seconds, 1 otherwise. Nothing is pressed: the script's keys do that.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* TITLE = "Ricerca Server";
constexpr DWORD WAIT_MS = 60000;

struct Search {
    bool wantList;
    HWND found = nullptr;
    HWND control = nullptr;
};

BOOL CALLBACK FindControl(HWND child, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    char cls[64] = {};
    GetClassNameA(child, cls, sizeof cls);
    const bool isList = lstrcmpiA(cls, "ListBox") == 0;
    const bool isText = lstrcmpiA(cls, "Static") == 0 && GetWindowTextLengthA(child) > 0;
    if (search->wantList ? isList : isText) {
        search->control = child;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindDialog(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    char title[64] = {};
    GetWindowTextA(window, title, sizeof title);
    if (lstrcmpA(title, TITLE) != 0 || !IsWindowVisible(window)) return TRUE;
    search->control = nullptr;
    EnumChildWindows(window, FindControl, param);
    if (!search->control) return TRUE;
    search->found = window;
    return FALSE;
}

// Asked in UTF-16 and converted here: Wine hands another process's list box lines back
// unconverted when they are asked for in the ANSI code page.
std::string Ansi(const std::wstring& text) {
    if (text.empty()) return {};
    std::string bytes(text.size() * 2, '\0');
    bytes.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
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

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "list" && mode != "message") {
        std::fprintf(stderr, "usage: win_inspect.exe list|message\n");
        return 2;
    }
    _setmode(_fileno(stdout), _O_BINARY);
    Search search{mode == "list"};
    const DWORD start = GetTickCount();
    while (!search.found && GetTickCount() - start < WAIT_MS) {
        EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
        if (!search.found) Sleep(100);
    }
    if (!search.found) {
        std::fprintf(stderr, "win_inspect: no %s window titled %s\n", mode.c_str(), TITLE);
        return 1;
    }
    if (search.wantList) {
        const auto count = SendMessageW(search.control, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            const std::string line = Line(search.control, i);
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
        }
    } else {
        const std::string text = Text(search.control);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}
