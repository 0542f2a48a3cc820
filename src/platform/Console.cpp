/*
 * Turns the program's bytes into console characters and buffers stream output for that purpose.
 * ConsoleCharacters decodes UTF-8 where the bytes are well formed, shows any other byte as
 * windows-1252, and keeps a sequence cut short at the end in pending for the next call.
 * ConsoleOutput collects bytes from overflow and xsputn in buffer_, converts them in sync once
 * 4096 bytes gather or on a flush, and hands the characters to its writer. pending_ carries an
 * incomplete sequence from one sync to the next, and the destructor writes it byte by byte.
 */
#include "platform/Console.h"

#include "platform/CodePage.h"

namespace platform {

namespace {

constexpr std::size_t kFlushAt = 4096;

// The length of the UTF-8 sequence a lead byte starts; 0 for a byte that starts none.
std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Whether the bytes are the start of one UTF-8 sequence that more bytes could complete.
bool IsCutShort(std::string_view tail) {
    // tail must not be empty. Example: "E2 82" needs 3 bytes and its second byte is a continuation
    // byte, so it is cut short.
    const std::size_t need = SequenceLength(static_cast<unsigned char>(tail[0]));
    if (need == 0 || tail.size() >= need) return false;
    for (std::size_t i = 1; i < tail.size(); ++i)
        if ((static_cast<unsigned char>(tail[i]) & 0xC0) != 0x80) return false;
    return true;
}

// Example: U+1F600 minus 0x10000 is 0xF600, giving the halves 0xD83D and 0xDE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

}  // namespace

std::u16string ConsoleCharacters(std::string& pending, std::string_view bytes) {
    const std::string text = pending + std::string(bytes);
    pending.clear();
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::string_view rest = std::string_view(text).substr(i);
        const auto b = static_cast<unsigned char>(rest[0]);
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        // Only a tail of fewer than four bytes can be an unfinished sequence. It is tested before
        // DecodeUtf8, which would call it malformed.
        if (rest.size() < 4 && IsCutShort(rest)) {
            pending.assign(rest);
            break;
        }
        const Utf8Char ch = DecodeUtf8(rest);
        if (ch.length > 0) {
            AppendUtf16(out, ch.codePoint);
            i += ch.length;
        } else {
            // A byte that starts no valid character is shown as windows-1252 (a lone 0xE9 becomes
            // U+00E9). Only that byte is consumed, and decoding resumes at the next one.
            out += Windows1252ToUtf16(rest.substr(0, 1));
            ++i;
        }
    }
    return out;
}

ConsoleOutput::ConsoleOutput(StandardStream stream)
    : writer_([stream](std::u16string_view text) { WriteConsoleCharacters(stream, text); }) {}

ConsoleOutput::ConsoleOutput(Writer writer) : writer_(std::move(writer)) {}

ConsoleOutput::~ConsoleOutput() {
    sync();
    // A sequence never completed is still shown, byte by byte.
    if (!pending_.empty()) {
        const std::u16string rest = Windows1252ToUtf16(pending_);
        pending_.clear();
        writer_(rest);
    }
}

ConsoleOutput::int_type ConsoleOutput::overflow(int_type ch) {
    // EOF writes nothing and reports success.
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    buffer_ += traits_type::to_char_type(ch);
    if (buffer_.size() >= kFlushAt) sync();
    return ch;
}

std::streamsize ConsoleOutput::xsputn(const char* s, std::streamsize n) {
    buffer_.append(s, static_cast<std::size_t>(n));
    if (buffer_.size() >= kFlushAt) sync();
    return n;
}

int ConsoleOutput::sync() {
    if (buffer_.empty()) return 0;
    const std::u16string text = ConsoleCharacters(pending_, buffer_);
    buffer_.clear();
    // text can be empty when all the bytes went into pending_.
    if (!text.empty()) writer_(text);
    return 0;
}

}  // namespace platform
