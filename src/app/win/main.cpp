// lumora.exe: finds the stations of the protection service and writes the one the user picks to
// Lumora.sel. A program of the graphical subsystem: it opens no console, and takes no arguments.
// --help and --version end it at once, without a search; their line reaches a standard output
// that was given to it (redirected to a file or a pipe), since there is no console to show it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/modMain.h"
#include "app/win/modWinForm.h"

// The layout is given in twips and scaled with the screen's dots per inch: the program's manifest
// declares it aware of the system's setting, so a system set above 96 is not reported as 96 with
// the finished bitmap stretched.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (const auto answer = modMain::ArgumentsAnswer(std::vector<std::string>(__argv + (__argc > 0 ? 1 : 0), __argv + __argc))) {
        std::fputs((*answer + "\n").c_str(), stdout);
        std::fflush(stdout);
        return 0;
    }
    modMain::UseForm(modWinForm::Form());
    return modMain::Run();
}
