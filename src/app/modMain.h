#pragma once
// Module modMain: the program's start. Main prepares the look, empties the selection file, runs
// one discovery and then tells the user that nothing answered or opens the server list dialog.
#include <string>
#include <vector>

#include "app/modServerList.h"

namespace modMain {

// The form the dialog and message boxes take; chosen before Main runs.
void UseForm(modServerList::Form form);

void Main();

// Draws the program's windows with the themed style when visual styles were activated, with the
// classic one when not. Part of Main's first step; a no-op without a window.
void ApplyVisualStyle();

// After Main: runs the dialog it opened until it is closed, in whichever form. Returns the
// program's exit status.
int RunUserInterface();

// An error that ends the program: its number and description in a box titled "Ricerca Server"
// and on stderr. The selection file is left as it is (empty since the start).
void ReportFatalError(std::int32_t lngNumber, const std::string& strDescription);

}  // namespace modMain
