/*
 * Forwards each standard stream to the console layer as 0 for input, 1 for output and 2 otherwise.
 * From OpenConsoleStream, 2 means a console taking escape sequences, 1 a plain console, any other
 * result a redirected stream.
 */
#include "platform/Console.h"

#include "platform/win/Native.h"

namespace platform {

namespace {

int Which(StandardStream stream) {
    return stream == StandardStream::Input ? 0 : stream == StandardStream::Output ? 1 : 2;
}

}  // namespace

bool IsTerminal(StandardStream stream) { return win::StreamIsConsole(Which(stream)); }

StreamKind OpenStandardStream(StandardStream stream) {
    switch (win::OpenConsoleStream(Which(stream))) {
    case 2: return StreamKind::EscapeConsole;
    case 1: return StreamKind::Console;
    default: return StreamKind::Redirected;
    }
}

bool WriteConsoleCharacters(StandardStream stream, std::u16string_view text) {
    return win::WriteConsoleText(Which(stream), text);
}

}  // namespace platform
