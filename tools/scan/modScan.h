#pragma once
// lumora-scan: one discovery run from the command line, the way the program's startup makes it,
// with one sorted entry per output line. Kept apart from main() so that tests run it in-process
// against loopback peers.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace modScan {

enum class ScanMode { Multicast, Limited, Direct };

struct ScanOptions {
    std::string brand;              // empty: the client's own ("KPS")
    std::int32_t port = -1;         // -1: the brand's default UDP port
    std::int32_t wait = 2;          // seconds after each datagram
    std::string product = "QUINTA";
    bool extended = true;           // "EXTFIND"; --no-ext gives plain "FIND"
    ScanMode mode = ScanMode::Multicast;
    std::string host;               // --host
    bool help = false;
    bool version = false;
};

// Exit statuses.
inline constexpr int EXIT_FOUND = 0;
inline constexpr int EXIT_NOTHING = 1;
inline constexpr int EXIT_ERROR = 2;

std::string UsageLine();

// Reads the arguments (without the program name). false with a message on a bad option.
bool ParseScanOptions(const std::vector<std::string>& args, ScanOptions& options, std::string& error);

// Runs the tool: parses, discovers, prints. terminal: standard output is a terminal.
int RunScan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal);

}  // namespace modScan
