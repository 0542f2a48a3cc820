#include "app/modTerminalForm.h"

#include <cstdint>
#include <istream>
#include <ostream>

#include "app/modServerList.h"

namespace modTerminalForm {

namespace {

// C0, DEL, and the five bytes windows-1252 leaves undefined, which decode to C1 controls.
bool IsControl(unsigned char b) {
    return b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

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

std::string TerminalText(const std::string& bytes) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    std::string plain;
    auto flush = [&] {
        out += modServerList::Windows1252ToUtf8(plain);
        plain.clear();
    };
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\') {
            flush();
            out += "\\\\";
        } else if (IsControl(b)) {
            flush();
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 0xF];
        } else {
            plain += c;
        }
    }
    flush();
    return out;
}

void ShowMessage(const std::string& text, const std::string& title, std::ostream& out) {
    out << TerminalText(title) << ": " << TerminalText(text) << std::endl;
}

std::string RunServerList(const std::vector<std::string>& cServer, std::istream& in, std::ostream& out) {
    const std::vector<std::string> lines = modServerList::ListLines(cServer);
    out << TerminalText(modServerList::TITLE) << "\n";
    for (std::size_t i = 0; i < lines.size(); ++i) out << "  " << (i + 1) << "  " << TerminalText(lines[i]) << "\n";

    std::int16_t index = modServerList::BTN_ANNULLA;
    int selected = -1;
    for (;;) {
        out << "Numero della postazione da confermare (Invio per annullare): " << std::flush;
        std::string answer;
        if (!std::getline(in, answer)) {
            out << "\n";
            break;
        }
        answer = Trim(answer);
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

}  // namespace modTerminalForm
