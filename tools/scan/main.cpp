// lumora-scan: the discovery of the protection service's stations from the command line.
#include <iostream>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "tools/scan/modScan.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    // A console gets characters, whatever its code page; a file or a pipe gets the bytes as ever.
    const auto outKind = platform::OpenStandardStream(platform::StandardStream::Output);
    const auto errKind = platform::OpenStandardStream(platform::StandardStream::Error);
    platform::ConsoleOutput consoleOut(platform::StandardStream::Output);
    platform::ConsoleOutput consoleErr(platform::StandardStream::Error);
    std::ostream out(outKind == platform::StreamKind::Redirected ? std::cout.rdbuf() : &consoleOut);
    std::ostream err(errKind == platform::StreamKind::Redirected ? std::cerr.rdbuf() : &consoleErr);
    const modScan::ProgressStyle progress = errKind == platform::StreamKind::EscapeConsole ? modScan::ProgressStyle::Escapes
                                            : errKind == platform::StreamKind::Console    ? modScan::ProgressStyle::Plain
                                                                                          : modScan::ProgressStyle::None;
    const int status = modScan::RunScan(args, out, err, outKind != platform::StreamKind::Redirected, progress);
    out.flush();
    err.flush();
    return status;
}
