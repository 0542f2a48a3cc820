#pragma once
// Module modMain: the program's start. Main prepares the look, empties the selection file, runs
// one discovery and then tells the user that nothing answered or opens the server list dialog.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class WindowForm;

namespace modMain {

// The form the dialog and message boxes take, chosen before Main runs (the terminal's until then);
// the platform's message box is routed to it too, so boxes asked for by the lower layers look the same.
void UseForm(WindowForm& form);

// The error that ends the program when the executable's folder cannot be read ("Path not found").
constexpr std::int32_t APPLICATION_FOLDER_UNKNOWN = 76;
constexpr const char* APPLICATION_FOLDER_UNKNOWN_TEXT =
    "Cartella del programma sconosciuta: impossibile leggere il percorso dell'eseguibile";

// Said on stderr by a second copy started from the folder of one that runs: that copy's window
// (brought to the front where the system can) is where the choice is made.
constexpr const char* ALREADY_RUNNING_TEXT =
    "Il programma \xE8 gi\xE0 in esecuzione da questa cartella: la scelta si fa nella sua finestra.";

// One copy per application folder: a second start leaves Lumora.sel and the network alone, brings
// the running copy forward and ends with status 0 (two copies would lose the choice: the one that
// ends last writes over the other's).
void Main();

// The program takes no options and ignores its arguments; but "--help" and "--version" among them
// are answered with one line (the version in it for --version) and no search: a user who types
// them does not expect traffic on every network. nullopt for any other arguments.
std::optional<std::string> ArgumentsAnswer(const std::vector<std::string>& arguments);

// Draws the program's windows with the themed style when visual styles were activated, with the
// classic one when not. Part of Main's first step; the terminal has no style.
void ApplyVisualStyle();

// After Main: runs the dialog it opened until it is closed, in whichever form. Returns the
// program's exit status.
int RunUserInterface();

// An error that ends the program: its number and description on stderr and, in a window form, in
// a box titled "Ricerca Server". The selection file is left as it is (empty since the start).
void ReportFatalError(std::int32_t lngNumber, const std::string& strDescription);

// The whole program once its form is chosen: Main, then the dialog until it closes; an error
// that escapes either is reported as fatal. Returns the exit status: 1 after a fatal error or when
// the selection file could not be written (modServerList::SelectionLost), else 0.
int Run();

}  // namespace modMain
