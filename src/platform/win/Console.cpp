#include "platform/Console.h"

#include "platform/win/Native.h"

namespace platform {

bool IsTerminal(StandardStream stream) {
    return win::StreamIsConsole(stream == StandardStream::Input ? 0 : stream == StandardStream::Output ? 1 : 2);
}

}  // namespace platform
