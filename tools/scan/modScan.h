#pragma once
// lumora-scan: one discovery run from the command line, the way the program's startup makes it,
// with one sorted entry per output line (or one JSON object per entry). Kept apart from main() so
// that tests run it in-process against loopback peers.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class ProtectionManager;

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
    std::vector<std::string> interfaces;      // --interface: replaces the settings' ADAPTERS
    std::vector<std::string> skipInterfaces;  // --skip-interface: replaces the settings' SKIP
    bool oneWait = false;                     // --one-wait: as ONE_WAIT=1 in the settings
    std::vector<std::string> alsoHosts;       // --also-host: replaces the settings' HOSTS
    bool listInterfaces = false;
    bool json = false;
    bool help = false;
    bool version = false;
};

// Exit statuses.
inline constexpr int EXIT_FOUND = 0;
inline constexpr int EXIT_NOTHING = 1;
inline constexpr int EXIT_ERROR = 2;

std::string UsageLine();
// The whole --help text: every option with what it does and its default, and the exit statuses.
std::string HelpText();

// Reads the arguments (without the program name). false with a message naming the bad value.
// The brand is checked against the brand table by RunScan, which knows it.
bool ParseScanOptions(const std::vector<std::string>& args, ScanOptions& options, std::string& error);

// One entry as a JSON object on one line: "entry" (its text), "fields" (the text split at "|"),
// "from" and "broadcast" (null when empty, as for the local station's entry). Bytes that are not
// valid UTF-8 are written as \udcXX, XX being the byte, so that a reader can get them back.
std::string EntryJson(const std::string& entry, const std::string& from, const std::string& broadcast);

// A text of the code page as a JSON string, as EntryJson writes its texts.
std::string JsonString(const std::string& text);

// Why the last local probe of the client could not ask for the products, when the key file is the
// reason ("the key file ... is not a regular file", "the key of brand KPS in ... is malformed"); ""
// when it could, or when the key file had nothing to do with it.
std::string KeyProblemText(const ProtectionManager& client);

// The progress line on standard error while the search waits: none (not a terminal), redrawn by
// returning to the line's start and writing over it, or wiped with an escape sequence as well
// where the terminal follows them.
enum class ProgressStyle { None, Plain, Escapes };

// The warning for a wait longer than the firewall lets answers to a broadcast in (answerSeconds;
// 0: no such limit), one line; "" when none is due: a station asked by address answers a request
// of its own, which no such limit cuts.
std::string WaitWarning(const ScanOptions& options, int answerSeconds);

// Runs the tool: parses, discovers, prints. terminal: standard output is a terminal.
int RunScan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal,
            ProgressStyle progress = ProgressStyle::None);

}  // namespace modScan
