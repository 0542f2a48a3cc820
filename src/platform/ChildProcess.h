#pragma once
// Runs a piece of the program in a short-lived child process and reports how it ended. The
// application uses it to learn whether a graphical session can be opened at all: the toolkit ends
// the whole process when it cannot reach a display, so the attempt is made where that costs nothing.
#include <functional>

namespace platform {

// Runs `body` in a copy of this process and returns its result as the child's exit status, or -1
// when the child was killed by a signal or could not be started. The child's standard output and
// error go nowhere, and it ends without running this process's exit handlers.
int RunInChildProcess(const std::function<int()>& body);

}  // namespace platform
