#include "app/modTerminalForm.h"

#include <cstdint>
#include <iostream>
#include <istream>
#include <ostream>

#include "app/modSearchProgress.h"
#include "app/modServerList.h"
#include "platform/CodePage.h"
#include "platform/Console.h"
#include "platform/Conversions.h"
#include "platform/MessageBox.h"

namespace modTerminalForm {

namespace {

// Back to the start of the line and wiped to its end: the next text replaces the one shown.
constexpr const char* REWRITE_LINE = "\r\x1b[K";

// The line number typed, or -1 when the text is not a number from 1 to count.
int LineNumber(const std::string& text, std::size_t count) {
    if (text.empty() || text.size() > 9) return -1;
    std::int64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || static_cast<std::uint64_t>(n) > count) return -1;
    return static_cast<int>(n);
}

}  // namespace

void ShowMessage(const std::string& text, const std::string& title, std::ostream& out) {
    // A box's text may run over several lines (a file's name on a line of its own): each is made
    // safe for the terminal on its own, the line ends kept.
    out << platform::TerminalText(title) << ": ";
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        out << platform::TerminalText(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        out << '\n';
        start = end + 1;
    }
    out << std::endl;
}

std::string RunServerList(const std::vector<std::string>& cServer, std::istream& in, std::ostream& out) {
    const std::vector<std::string> lines = modServerList::ListLines(cServer);
    out << platform::TerminalText(modServerList::TITLE) << "\n";
    for (std::size_t i = 0; i < lines.size(); ++i) out << "  " << (i + 1) << "  " << platform::TerminalText(lines[i]) << "\n";

    std::int16_t index = modServerList::BTN_ANNULLA;
    int selected = -1;
    for (;;) {
        out << "Numero della postazione da confermare (Invio per annullare): " << std::flush;
        std::string answer;
        if (!std::getline(in, answer)) {
            out << "\n";
            break;
        }
        answer = std::string(platform::Trim(answer, " \t\r"));  // a typed line, ends of line included
        if (answer.empty()) break;
        const int n = LineNumber(answer, lines.size());
        if (n > 0) {
            index = modServerList::BTN_CONFERMA;
            selected = n - 1;
            break;
        }
        out << "Scelta non valida.\n";
    }
    const std::string text = modServerList::ChosenText(index, lines, selected);
    modServerList::WriteSelection(text);
    return text;
}

TerminalForm::TerminalForm(std::istream& in, std::ostream& out, std::ostream& progress, bool progressLine)
    : m_in(in), m_out(out), m_progress(progress), m_blnProgressLine(progressLine) {}

bool TerminalForm::ShowSearchProgress(modSearchProgress::SearchProgress& progress) {
    if (!m_blnProgressLine) {
        progress.WaitUntilFinished();
        return true;
    }
    for (std::uint64_t seen = 0; progress.WaitForNextStep(seen);)
        m_progress << REWRITE_LINE << platform::TerminalText(progress.Line()) << std::flush;
    m_progress << REWRITE_LINE << std::flush;
    return true;
}

void TerminalForm::ShowServerList(std::vector<std::string> cServer) { m_colPendingList = std::move(cServer); }

int TerminalForm::RunUntilClosed() {
    if (m_colPendingList) {
        const std::vector<std::string> colServer = std::move(*m_colPendingList);
        m_colPendingList.reset();
        RunServerList(colServer, m_in, m_out);
    }
    return 0;
}

std::int32_t TerminalForm::ShowMessage(const std::string& text, const std::string& title, std::int32_t) {
    modTerminalForm::ShowMessage(text, title, m_out);
    return platform::IDOK;
}

WindowForm& Form() {
    static TerminalForm form(std::cin, std::cout, std::cerr, platform::IsTerminal(platform::StandardStream::Error));
    return form;
}

}  // namespace modTerminalForm
