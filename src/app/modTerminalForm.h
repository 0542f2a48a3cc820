#pragma once
// Module modTerminalForm: the program's form where no graphical display can be opened: the server
// list dialog, the message box and the search's progress line on the terminal. Station names come
// from the network: their control characters are shown escaped and never reach the terminal raw;
// the selection file still receives each entry's own bytes.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/WindowForm.h"

namespace modTerminalForm {

// The message box: "<title>: <text>" on one line.
void ShowMessage(const std::string& text, const std::string& title, std::ostream& out);

// The dialog: the title and the names numbered from 1, then a prompt. A number of a line and Enter
// confirms that line; an empty line or the end of input cancels; anything else asks again. Either
// way the selection file is written, as by the window's buttons. Returns the text written.
std::string RunServerList(const std::vector<std::string>& cServer, std::istream& in, std::ostream& out);

class TerminalForm final : public WindowForm {
public:
    // The dialog reads `in` and writes `out`; the progress line goes to `progress`, only where that
    // stream is a terminal (`progressLine`): in a file or a pipe it would only add noise.
    TerminalForm(std::istream& in, std::ostream& out, std::ostream& progress, bool progressLine);

    // A terminal has no style of its own.
    void ApplyVisualStyle(bool) override {}
    // The line names each step the search reports, rewritten in place and wiped at the end. Nothing
    // here can cancel the search.
    bool ShowSearchProgress(modSearchProgress::SearchProgress& progress) override;
    // The dialog waits until the windows would run, after Main has returned.
    void ShowServerList(std::vector<std::string> cServer) override;
    int RunUntilClosed() override;
    std::int32_t ShowMessage(const std::string& text, const std::string& title, std::int32_t type) override;
    // The error's line on stderr is all the terminal shows of it.
    void ShowFatalError(const std::string&, const std::string&) override {}

private:
    std::istream& m_in;
    std::ostream& m_out;
    std::ostream& m_progress;
    const bool m_blnProgressLine;
    std::optional<std::vector<std::string>> m_colPendingList;
};

// The program's terminal: standard input and output, the progress line on stderr.
WindowForm& Form();

}  // namespace modTerminalForm
