#pragma once
// Module modTerminalForm: the server list dialog and the message box where no graphical display
// can be opened. Station names come from the network: their control characters are shown escaped
// and never reach the terminal raw; the selection file still receives each entry's own bytes.
#include <iosfwd>
#include <string>
#include <vector>

namespace modTerminalForm {

// The message box: "<title>: <text>" on one line.
void ShowMessage(const std::string& text, const std::string& title, std::ostream& out);

// The dialog: the title and the names numbered from 1, then a prompt. A number of a line and Enter
// confirms that line; an empty line or the end of input cancels; anything else asks again. Either
// way the selection file is written, as by the window's buttons. Returns the text written.
std::string RunServerList(const std::vector<std::string>& cServer, std::istream& in, std::ostream& out);

}  // namespace modTerminalForm
