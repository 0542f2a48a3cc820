// lumora-scan: the discovery of the protection service's stations from the command line.
#include <iostream>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "tools/scan/modScan.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    return modScan::RunScan(args, std::cout, std::cerr, platform::IsTerminal(platform::StandardStream::Output),
                            platform::IsTerminal(platform::StandardStream::Error));
}
