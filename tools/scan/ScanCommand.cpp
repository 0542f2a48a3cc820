/*
 * Turns the command-line arguments of the scan tool into ScanOptions, runs one discovery with a
 * ProtectionManager and writes the entries it finds, one per line. RunScan drives the flow:
 * ParseScanOptions first, then help or version if either was asked for, otherwise the search in
 * the chosen mode. The exit status tells whether something was found, nothing was found, or an
 * error or bad option stopped the run. Entries bound for a terminal pass through
 * EscapeForTerminal, which writes control bytes as escapes and the code page's upper half as
 * UTF-8, so each entry stays on its own line.
 */
#include "tools/scan/ScanCommand.h"

#include <charconv>
#include <cstdio>
#include <ostream>

#include "discovery/ProtectionManager.h"
#include "platform/ErrorValue.h"

#ifndef LUMORA_VERSION
// Used when the build defines no version of its own; --version prints it.
#define LUMORA_VERSION "0.0.0"
#endif

namespace modScan {

namespace {

// A whole decimal number in the 32-bit range, nothing else.
bool ParseInt32(const std::string& text, std::int32_t& value) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars accepts a '-' but not a '+', so a leading '+' is skipped here; "+" alone then
    // leaves nothing to parse and is refused by the first != last test.
    if (*first == '+') ++first;
    // Non-numeric and out-of-range text both come back through ec, and end == last refuses
    // trailing characters, so "80x" and "99999999999" both fail.
    auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && first != last;
}

// Unicode code points of windows-1252 bytes 0x80 to 0x9F; 0 where the code page has none.
constexpr std::uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes one to three bytes, so only code points below 0x10000 are covered; every value passed
// here is a single byte or a table entry, and all of these are below that. Example: 0xE9 gives
// 0xC3 0xA9.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string UsageLine() {
    return "usage: lumora-scan [--brand CODE] [--port N] [--wait SECONDS] [--product CODE] [--no-ext] "
           "[--limited | --host ADDRESS] [--help] [--version]";
}

// An option may be written --name=value or --name value, and only names that start with "--" are
// split at '='. The value is the next argument whatever it looks like, so "--brand --port" sets
// brand to "--port". A later option overwrites an earlier one. --limited and --host are tested
// against each other only after the whole list is read, and with neither of them the mode is
// Multicast.
bool ParseScanOptions(const std::vector<std::string>& args, ScanOptions& options, std::string& error) {
    // Reset first, so nothing set by an earlier call survives into this one.
    options = ScanOptions{};
    bool limited = false, direct = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool hasValue = false;
        if (name.rfind("--", 0) == 0) {
            if (const auto eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
                hasValue = true;
            }
        }
        const bool takesValue =
            name == "--brand" || name == "--port" || name == "--wait" || name == "--product" || name == "--host";
        if (takesValue && !hasValue) {
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            value = args[++i];
        } else if (!takesValue && hasValue) {
            error = "option " + name + " takes no value";
            return false;
        }

        if (name == "--brand") {
            options.brand = value;
        } else if (name == "--port") {
            if (!ParseInt32(value, options.port)) {
                error = "--port needs a whole number, not \"" + value + "\"";
                return false;
            }
        } else if (name == "--wait") {
            if (!ParseInt32(value, options.wait)) {
                error = "--wait needs a whole number of seconds, not \"" + value + "\"";
                return false;
            }
        } else if (name == "--product") {
            options.product = value;
        } else if (name == "--host") {
            if (value.empty()) {
                error = "--host needs an address";
                return false;
            }
            options.host = value;
            direct = true;
        } else if (name == "--no-ext") {
            options.extended = false;
        } else if (name == "--limited") {
            limited = true;
        } else if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--version") {
            options.version = true;
        } else {
            // The argument is reported as it was given, value included, so "--porx=5" shows up in
            // full.
            error = "unknown option \"" + args[i] + "\"";
            return false;
        }
    }
    if (limited && direct) {
        error = "--limited and --host exclude each other";
        return false;
    }
    // Direct can take precedence without a test of limited, because both flags together were
    // already refused above.
    options.mode = direct ? ScanMode::Direct : limited ? ScanMode::Limited : ScanMode::Multicast;
    return true;
}

// A backslash is doubled so that the escapes written here can be told apart from backslashes in
// the entry. Examples: 0x09 becomes \t; 0x81 has no table entry and becomes \x81; 0x93 takes its
// table entry; 0xE9 is taken as its own code point and written as two UTF-8 bytes.
std::string EscapeForTerminal(const std::string& entry) {
    std::string out;
    out.reserve(entry.size());
    char hex[8];
    for (const char ch : entry) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0 && kHighControls[c - 0x80] == 0)) {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else if (c >= 0x80 && c < 0xA0) {
            AppendUtf8(out, kHighControls[c - 0x80]);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

// terminal selects escaped output. Help is tested before version, so asking for both prints only
// the usage. Only ErrorValue exceptions become an exit status here.
int RunScan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal) {
    ScanOptions options;
    std::string problem;
    if (!ParseScanOptions(args, options, problem)) {
        err << "lumora-scan: " << problem << "\n" << UsageLine() << "\n";
        return EXIT_ERROR;
    }
    if (options.help) {
        out << UsageLine() << "\n"
            << "Finds the stations of the protection service and prints one entry per line.\n"
            << "Exit status: 0 something found, 1 nothing found, 2 error or bad option.\n";
        return EXIT_FOUND;
    }
    if (options.version) {
        out << "lumora-scan " << LUMORA_VERSION << "\n";
        return EXIT_FOUND;
    }
    try {
        ProtectionManager client;
        client.ProductCode(options.product);
        client.BroadcastEx(options.extended);
        std::vector<std::string> entries;
        switch (options.mode) {
        case ScanMode::Multicast: entries = client.MulticastBroadcast(options.brand, options.port, options.wait); break;
        case ScanMode::Limited: entries = client.LimitedBroadcast(options.brand, options.port, options.wait); break;
        case ScanMode::Direct: {
            // The library's direct variant takes its port as given; on the command line an omitted
            // --port means the brand's port, as for the other two modes.
            const std::int32_t port = options.port == -1 ? client.GetDefaultUDPPort(options.brand) : options.port;
            entries = client.DirectBroadcast(options.brand, options.host, port, options.wait);
            break;
        }
        }
        // Output that is not a terminal gets each entry byte for byte, so programs reading it see
        // the entries unchanged.
        for (const std::string& entry : entries) out << (terminal ? EscapeForTerminal(entry) : entry) << '\n';
        out.flush();
        // The status counts entries only: a search that ends without error but finds nothing gives
        // EXIT_NOTHING.
        return entries.empty() ? EXIT_NOTHING : EXIT_FOUND;
    } catch (const ErrorValue& e) {
        err << "lumora-scan: error " << e.Number << " (" << e.Source << "): " << e.Description << "\n";
        return EXIT_ERROR;
    }
}

}  // namespace modScan
