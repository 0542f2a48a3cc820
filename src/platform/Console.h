#pragma once
// Stand-in for the console queries of the command-line tools: whether a standard stream is an
// interactive terminal (a console window) rather than a file or a pipe.
namespace platform {

enum class StandardStream { Input, Output, Error };

bool IsTerminal(StandardStream stream);

}  // namespace platform
