/*
 * Turns discovery entries into list lines, picks the text a button writes, and writes it to
 * Lumora.sel. A failed write sets a flag kept for the whole run, which the program reads to end
 * with status 1.
 */
#include "app/modServerList.h"

#include "platform/MessageBox.h"
#include "platform/System.h"
#include "shell/modFileHelpers.h"

namespace modServerList {

namespace {

bool g_blnSelectionLost = false;

}  // namespace

std::optional<std::string> StationName(const std::string& entry) {
    // Plain split at every "|", empty fields kept; the name is the piece after the fourth one.
    std::size_t start = 0;
    for (int field = 0; field < 4; ++field) {
        const std::size_t bar = entry.find('|', start);
        // Fewer than four bars means fewer than five fields and no name; "a|b|c|d|Name|x" gives
        // "Name", "a|b|c|d|" an empty name.
        if (bar == std::string::npos) return std::nullopt;
        start = bar + 1;
    }
    // With no fifth bar the name runs to the end of the entry.
    const std::size_t end = entry.find('|', start);
    return entry.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<std::string> ListLines(const std::vector<std::string>& cServer) {
    std::vector<std::string> lines;
    lines.reserve(cServer.size());
    for (const auto& entry : cServer) {
        // Entries without a name are dropped, so a line's index need not match its entry's index.
        if (auto name = StationName(entry)) lines.push_back(std::move(*name));
    }
    return lines;
}

std::string ChosenText(std::int16_t Index, const std::vector<std::string>& lines, int selectedLine) {
    if (Index != BTN_CONFERMA) return {};
    // A selection outside the lines, such as -1 for none, writes nothing, as Annulla does.
    if (selectedLine < 0 || static_cast<std::size_t>(selectedLine) >= lines.size()) return {};
    return lines[static_cast<std::size_t>(selectedLine)];
}

std::string SelectionFilePath() {
    return platform::System().ApplicationFolder() + "/Lumora.sel";
}

std::string SelectionFailureText(const std::string& text, const std::string& path) {
    // An empty text is the emptying at the start, so its failure warns that an older choice may
    // remain.
    if (text.empty())
        return "Impossibile svuotare il file della scelta:\n" + path +
               "\n\nIl programma termina: il file potrebbe indicare ancora una scelta precedente.";
    return "Impossibile scrivere la postazione scelta nel file:\n" + path + "\n\nLa scelta non \xE8 stata registrata.";
}

bool WriteSelection(const std::string& text) {
    const std::string path = SelectionFilePath();
    if (modFileHelpers::WriteFileText(path, text)) return true;
    // The flag is set before the box, so it holds whatever the box does.
    g_blnSelectionLost = true;
    platform::MessageBox(SelectionFailureText(text, platform::PathForDisplay(path)), TITLE,
                         platform::MB_ICONERROR);
    return false;
}

bool SelectionLost() { return g_blnSelectionLost; }

}  // namespace modServerList
