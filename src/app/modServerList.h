#pragma once
// Module modServerList: what the server list dialog does, whatever draws it. The window
// (frmServerList) and the terminal form (modTerminalForm) both take their lines, their chosen text
// and the selection file from here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace modServerList {

// Texts as bytes of the ANSI code page (windows-1252), like every text of the program.
inline constexpr const char* TITLE = "Ricerca Server";
inline constexpr const char* NO_SERVER_TEXT = "Non \xE8 stata rilevata nessuna postazione Server in rete.";

// Button indexes of the btnCommand array.
inline constexpr std::int16_t BTN_ANNULLA = 0;
inline constexpr std::int16_t BTN_CONFERMA = 1;

// One list line: the station's name, the fifth "|"-separated field of its entry, as its bytes.
// An entry with fewer than five fields has no name and gives no line.
std::optional<std::string> StationName(const std::string& entry);
std::vector<std::string> ListLines(const std::vector<std::string>& cServer);

// The text a button writes: nothing for "&Annulla"; for "&Conferma" the selected line, or nothing
// when no line (or no valid line) is selected.
std::string ChosenText(std::int16_t Index, const std::vector<std::string>& lines, int selectedLine);

// Full path of Lumora.sel in the application folder.
std::string SelectionFilePath();
// Writes the chosen text (the entry's own bytes) to the selection file. When the file does not end
// up holding exactly that text, a box naming the file says so and false is returned: an older name
// left in the file must not pass for the user's choice, so the program then ends with status 1
// (SelectionLost).
bool WriteSelection(const std::string& text);
// Whether a write of the selection file failed in this run.
bool SelectionLost();
// The box's text for a failed write of `text` to the file at `path` (as the system shows it).
std::string SelectionFailureText(const std::string& text, const std::string& path);

}  // namespace modServerList
