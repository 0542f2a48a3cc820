#include "tools/scan/modScan.h"

#include <charconv>
#include <cstdio>
#include <ostream>

#include "discovery/ProtectionManager.h"
#include "platform/CodePage.h"
#include "platform/ErrorValue.h"

#ifndef LUMORA_VERSION
#define LUMORA_VERSION "0.0.0"
#endif

namespace modScan {

namespace {

// A whole decimal number in the 32-bit range, nothing else.
bool ParseInt32(const std::string& text, std::int32_t& value) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (*first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && first != last;
}

}  // namespace

std::string UsageLine() {
    return "usage: lumora-scan [--brand CODE] [--port N] [--wait SECONDS] [--product CODE] [--no-ext] "
           "[--limited | --host ADDRESS] [--help] [--version]";
}

bool ParseScanOptions(const std::vector<std::string>& args, ScanOptions& options, std::string& error) {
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
            error = "unknown option \"" + args[i] + "\"";
            return false;
        }
    }
    if (limited && direct) {
        error = "--limited and --host exclude each other";
        return false;
    }
    options.mode = direct ? ScanMode::Direct : limited ? ScanMode::Limited : ScanMode::Multicast;
    return true;
}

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
        for (const std::string& entry : entries) out << (terminal ? platform::TerminalText(entry) : entry) << '\n';
        out.flush();
        // The list is whole but for these: said apart from it, so that scripts reading it see no change.
        if (const std::size_t dropped = client.DroppedReplies(); dropped > 0)
            err << "lumora-scan: " << dropped << (dropped == 1 ? " answer" : " answers")
                << " dropped: more than one discovery keeps\n";
        return entries.empty() ? EXIT_NOTHING : EXIT_FOUND;
    } catch (const ErrorValue& e) {
        err << "lumora-scan: error " << e.Number << " (" << e.Source << "): " << e.Description << "\n";
        return EXIT_ERROR;
    }
}

}  // namespace modScan
