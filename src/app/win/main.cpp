// lumora.exe: finds the stations of the protection service and writes the one the user picks to
// Lumora.sel. A program of the graphical subsystem: it opens no console, and takes no arguments.
#include <windows.h>

#include "app/modMain.h"
#include "app/win/modWinForm.h"

// The layout is given in twips and scaled with the screen's dots per inch: the program's manifest
// declares it aware of the system's setting, so a system set above 96 is not reported as 96 with
// the finished bitmap stretched.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    modMain::UseForm(modWinForm::Form());
    return modMain::Run();
}
