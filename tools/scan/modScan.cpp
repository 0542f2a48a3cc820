/*
 * Runs lumora-scan: reads the command line, then finds the stations of the protection service
 * through a ProtectionManager and prints one line per entry, as text or as JSON. RunScan is the
 * entry point and sets the order of the steps. It hands --check-settings to modCheckSettings,
 * parses the options, checks the brand against the brand table, reports an unread settings file,
 * and then either lists the adapters or runs a search. For a search it lays the options over the
 * client's own adapter choice and discovery settings (ChoiceOf, SettingsOf) and warns before
 * sending. It sends in one of three modes, then writes the notes, dropped answers and key problems
 * on standard error, after the list. The exit status is EXIT_FOUND, EXIT_NOTHING or EXIT_ERROR.
 */
#include "tools/scan/modScan.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ostream>
#include <sstream>

#include "adapters/modAdapterChoice.h"
#include "adapters/modNetworkAdapter.h"
#include "cipher/modCrypter.h"
#include "cipher/modKeyMaterial.h"
#include "discovery/BrandTable.h"
#include "discovery/NameLookups.h"
#include "discovery/ProtectionManager.h"
#include "discovery/modDiscoverySettings.h"
#include "net/modEventSocket.h"
#include "platform/CodePage.h"
#include "platform/Conversions.h"
#include "platform/ErrorValue.h"
#include "platform/Profile.h"
#include "platform/ProfileCheck.h"
#include "platform/Winsock.h"
#include "tools/scan/modCheckSettings.h"
#include "trace/Trace.h"
#include "LumoraVersion.h"

namespace modScan {

namespace {

// A whole decimal number in the 32-bit range, nothing else.
bool ParseInt32(const std::string& text, std::int32_t& value) {
    // An empty text is refused before its first byte is read, so the pointer work below always has
    // at least one character to look at.
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars takes a leading minus but no plus, so a plus is stepped over by hand. With
    // "+" alone the pointers then meet, and the first != last test below refuses it.
    if (*first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    // All three checks must hold. "12a" stops early (end != last), "2147483648" gives
    // result_out_of_range, and "" or "+" parse nothing.
    return ec == std::errc() && end == last && first != last;
}

// The entries of an --interface or --skip-interface value (a comma-separated list is taken too).
bool AddInterfaceEntries(const std::string& option, const std::string& value, std::vector<std::string>& entries,
                         std::string& error) {
    // The error quotes the whole raw value when splitting it yields no entry at all.
    const auto list = modAdapterChoice::SplitList(value);
    if (list.empty()) {
        error = option + " needs an adapter name or an IPv4 network, not \"" + value + "\"";
        return false;
    }
    // Stops at the first entry CheckEntry refuses. Entries added before it stay in the vector, but
    // the parse fails as a whole anyway.
    for (const auto& entry : list) {
        std::string problem;
        if (!modAdapterChoice::CheckEntry(entry, problem)) {
            error = option + ": " + problem;
            return false;
        }
        entries.push_back(entry);
    }
    return true;
}

// The entries of an --also-host value (a comma-separated list is taken too).
bool AddHostEntries(const std::string& value, std::vector<std::string>& entries, std::string& error) {
    const auto list = modAdapterChoice::SplitList(value);
    if (list.empty()) {
        error = "--also-host needs a host name or address, not \"" + value + "\"";
        return false;
    }
    for (const auto& entry : list) {
        // The host is parsed only to check it. The raw text is what is kept, and SettingsOf parses
        // it again when the settings are built.
        modDiscoverySettings::NamedHost host;
        std::string problem;
        if (!modDiscoverySettings::ParseNamedHost(entry, host, problem)) {
            error = "--also-host: " + problem;
            return false;
        }
        entries.push_back(entry);
    }
    return true;
}

// A fresh table is loaded on each call. The codes keep the table's order, and RunScan uses that
// order both to look up --brand and to list the known codes in its error.
std::vector<std::string> KnownBrands() {
    BrandTable table;
    table.LoadBrandTable();
    std::vector<std::string> codes;
    for (std::size_t i = 0; i < table.Count(); ++i) codes.push_back(table.Item(i).ShortBrandCode);
    return codes;
}

// A text of the code page as a JSON string: decoded to Unicode, so that every reader takes it; the
// exact bytes travel beside it in hex (AppendHex).
void AppendJsonString(std::string& out, const std::string& text) {
    static constexpr char HEX[] = "0123456789abcdef";
    // The code-page text is turned into UTF-8 first, so the loop below walks whole UTF-8
    // characters rather than code-page bytes.
    const std::string utf8 = platform::AnsiToUtf8(text);
    out += '"';
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const platform::Utf8Char ch = platform::DecodeUtf8(std::string_view(utf8).substr(i));
        // A length of 0 from the decoder is taken as 1, so the loop always moves forward, even on
        // a byte that does not decode.
        const std::size_t n = ch.length ? ch.length : 1;
        // Quote and backslash are the only printable characters JSON requires to be escaped.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (ch.codePoint < 0x20 || (ch.codePoint >= 0x7F && ch.codePoint <= 0x9F)) {
            // Controls, C1 too (the code page's undefined bytes decode to them): never raw in a line.
            out += "\\u00";
            out += HEX[ch.codePoint >> 4];
            out += HEX[ch.codePoint & 0xF];
        } else {
            // Any other character is copied as its n UTF-8 bytes, taken straight from the
            // converted text.
            out.append(utf8, i, n);
        }
        i += n;
    }
    out += '"';
}

// Two lower-case hex digits per byte with no separator, so "A\n" becomes "410a". The result is
// always twice the entry's length.
void AppendHex(std::string& out, const std::string& bytes) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    for (const char c : bytes) {
        out += HEX[static_cast<unsigned char>(c) >> 4];
        out += HEX[static_cast<unsigned char>(c) & 0xF];
    }
    out += '"';
}

// An empty address stands for no address. EntryJson relies on this to write null in "from" and
// "broadcast" for the local station.
void AppendJsonOrNull(std::string& out, const std::string& text) {
    if (text.empty()) out += "null";
    else AppendJsonString(out, text);
}

// The label names whichever source ChoiceOf took the list from: the command-line option when it
// was given, otherwise the settings key.
const char* LeftOutText(modAdapterChoice::LeftOutBy by, const ScanOptions& options) {
    switch (by) {
    case modAdapterChoice::LeftOutBy::None: return "asked";
    case modAdapterChoice::LeftOutBy::Adapters:
        return options.interfaces.empty() ? "left out by ADAPTERS" : "left out by --interface";
    case modAdapterChoice::LeftOutBy::Skip:
        return options.skipInterfaces.empty() ? "left out by SKIP" : "left out by --skip-interface";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

// The settings' one wait and named stations, with what the options give taking their place.
modDiscoverySettings::DiscoverySettings SettingsOf(const ScanOptions& options,
                                                  modDiscoverySettings::DiscoverySettings settings) {
    // --one-wait can only switch the single wait on. Without the option, ONE_WAIT from the
    // settings stands as read.
    if (options.oneWait) settings.OneWait = true;
    if (!options.alsoHosts.empty()) {
        // HOSTS is replaced as a whole, not added to. An entry that fails to parse here is
        // skipped; AddHostEntries has already refused such entries during parsing.
        settings.Hosts.clear();
        for (const auto& entry : options.alsoHosts) {
            modDiscoverySettings::NamedHost host;
            std::string problem;
            if (modDiscoverySettings::ParseNamedHost(entry, host, problem)) settings.Hosts.push_back(host);
        }
    }
    return settings;
}

// The settings' choice, with each list the options give taking the place of the settings' one.
modAdapterChoice::AdapterChoice ChoiceOf(const ScanOptions& options, modAdapterChoice::AdapterChoice settings) {
    // Each list is replaced only when its own option was given. So --interface alone keeps the
    // settings' SKIP list, and --skip-interface alone keeps ADAPTERS.
    if (!options.interfaces.empty()) settings.Adapters = options.interfaces;
    if (!options.skipInterfaces.empty()) settings.Skip = options.skipInterfaces;
    return settings;
}

// Entries that name no adapter are the usual reason for an unexpected listing or an empty search.
void WarnUnmatchedEntries(const ScanOptions& options, const modAdapterChoice::AdapterChoice& choice,
                          const std::vector<modNetworkAdapter::AdapterListing>& listing, std::ostream& err) {
    // An entry is reported only when no adapter in the listing matches it. The listing includes
    // left-out adapters, so an entry that matches a skipped adapter raises no warning.
    auto warn = [&](const char* what, const std::vector<std::string>& entries) {
        for (const auto& entry : entries) {
            bool matched = false;
            for (const auto& item : listing) matched = matched || modAdapterChoice::EntryMatches(entry, item.Adapter);
            if (!matched)
                err << "lumora-scan: " << what << " entry \"" << platform::LineText(entry) << "\" matches no adapter\n";
        }
    };
    // The label follows the same rule as LeftOutText and ChoiceOf: the option when it was given,
    // otherwise the settings key.
    warn(options.interfaces.empty() ? "ADAPTERS" : "--interface", choice.Adapters);
    warn(options.skipInterfaces.empty() ? "SKIP" : "--skip-interface", choice.Skip);
}

// Before a search over the adapters: what of the choice names nothing, and whether any adapter is
// left to ask, so that an empty result is never silent.
// namedStations: how many stations are asked by name; with some, an empty adapter list still sends.
void WarnAboutAdapters(const ScanOptions& options, const modAdapterChoice::AdapterChoice& choice,
                       std::size_t namedStations, std::ostream& err) {
    std::vector<modNetworkAdapter::AdapterListing> listing;
    // When the adapters cannot be listed, this function writes nothing; the error is left to the
    // search.
    if (modNetworkAdapter::ListAdapters(choice, listing) != 0) return;  // the search itself reports it
    WarnUnmatchedEntries(options, choice, listing, err);
    std::size_t asked = 0;
    // An adapter counts as asked only when it is not left out and has a broadcast address to send
    // to.
    for (const auto& item : listing)
        if (item.LeftOut == modAdapterChoice::LeftOutBy::None && !item.BroadcastAddress.empty()) ++asked;
    // Example: two adapters, both skipped, and no HOSTS: "no adapter left to ask (2 adapters, all
    // left out by the adapter choice): no request is sent".
    const char* const outcome = namedStations == 0 ? "no request is sent" : "only the named stations are asked";
    if (listing.empty())
        err << "lumora-scan: no network adapter with an IPv4 address: " << outcome << "\n";
    else if (asked == 0)
        err << "lumora-scan: no adapter left to ask (" << listing.size()
            << (listing.size() == 1 ? " adapter, left out" : " adapters, all left out")
            << " by the adapter choice): " << outcome << "\n";
}

// terminal picks TerminalText over LineText for adapter names. The status is EXIT_FOUND when any
// adapter is not left out; the broadcast address is not checked here.
int ListInterfaces(const ScanOptions& options, std::ostream& out, std::ostream& err, bool terminal) {
    // The choice is merged exactly as for a search, so the listing shows what a search with the
    // same options would do.
    const auto choice = ChoiceOf(options, modAdapterChoice::ReadAdapterChoice());
    std::vector<modNetworkAdapter::AdapterListing> listing;
    if (const auto status = modNetworkAdapter::ListAdapters(choice, listing); status != 0) {
        err << "lumora-scan: error " << status << ": the network adapters cannot be listed\n";
        return EXIT_ERROR;
    }
    bool anyAsked = false;
    for (const auto& item : listing) {
        anyAsked = anyAsked || item.LeftOut == modAdapterChoice::LeftOutBy::None;
        const std::string name =
            terminal ? platform::TerminalText(item.Adapter.Name) : platform::LineText(item.Adapter.Name);
        out << name << '\t' << item.Adapter.IpAddress << '\t' << item.Adapter.IpSubNet << '\t'
            << (item.BroadcastAddress.empty() ? "-" : item.BroadcastAddress) << '\t'
            << LeftOutText(item.LeftOut, options) << '\n';
    }
    // Unmatched entries are reported after the listing has gone to out, on standard error, so the
    // tab-separated output stays parseable.
    WarnUnmatchedEntries(options, choice, listing, err);
    out.flush();
    return anyAsked ? EXIT_FOUND : EXIT_NOTHING;
}

// A settings file that is there and yet not read leaves every setting at its default: said before
// the search, since a mistyped value in a readable one is said too.
void SayUnreadSettings(std::ostream& err) {
    // An empty reason means there is nothing to report, and then nothing is written.
    const platform::ProfileFile settings = Trace::OpenSettings();
    if (const std::string why = platform::WhyProfileFileNotRead(settings); !why.empty())
        err << "lumora-scan: the settings file " << platform::LineText(platform::PathForDisplay(settings.Path())) << ' '
            << why << ": not used, every setting takes its default\n";
}

// The progress line on a terminal's standard error: redrawn at every step, wiped at the end. A
// console that does not follow escape sequences gets the same line, written over with blanks.
class ProgressLine {
public:
    // With style None, Show draws nothing and shown_ stays 0, so Clear and the destructor write
    // nothing either.
    ProgressLine(std::ostream& err, ProgressStyle style) : err_(err), style_(style) {}
    // Wiping in the destructor clears the line even when an ErrorValue leaves RunScan's try block,
    // before the catch writes its message.
    ~ProgressLine() { Clear(); }
    // Copying is removed: two copies would share one stream and would each wipe the same line.
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Show(const DiscoveryProgress& p) {
        if (style_ == ProgressStyle::None) return;
        std::ostringstream line;
        // Index counts from 0 and is shown from 1. For example, Index 0 and Count 3 give "1 of 3".
        if (p.Stage == DiscoveryProgress::Step::Exchange)
            line << "lumora-scan: asking " << p.Address << " (" << p.Index + 1 << " of " << p.Count << ", " << p.Wait
                 << " s)...";
        else
            line << "lumora-scan: asking the local station...";
        const std::string text = line.str();
        if (style_ == ProgressStyle::Escapes) {
            // "\r" returns to the start of the line and ESC[K erases to its end, so the new text
            // never shows leftovers of a longer line.
            err_ << "\r\x1b[K" << text;
        } else {
            err_ << '\r' << text;
            // Without escapes, blanks cover the old tail. If the longest line drawn was 50
            // characters and this one is 42, 8 spaces are written after it.
            if (text.size() < shown_) err_ << std::string(shown_ - text.size(), ' ');
        }
        err_.flush();
        // shown_ keeps the longest length drawn so far, not the last one, because a short line
        // written over a long one still leaves the long one's width to blank.
        shown_ = std::max(shown_, text.size());
    }
    void Clear() {
        if (shown_ == 0) return;
        // Carriage return, blanks across the widest line, then another carriage return, so the
        // cursor ends at column 0 of an empty line.
        if (style_ == ProgressStyle::Escapes) err_ << "\r\x1b[K";
        else err_ << '\r' << std::string(shown_, ' ') << '\r';
        err_.flush();
        // The reset makes a second Clear do nothing, such as the destructor's after RunScan's own
        // Clear.
        shown_ = 0;
    }

private:
    std::ostream& err_;
    ProgressStyle style_;
    std::size_t shown_ = 0;  // the longest line drawn: what a plain console must blank out
};

}  // namespace

// RunScan prints this after every parse error and after an unknown brand.
std::string UsageLine() {
    return "usage: lumora-scan [--brand CODE] [--port N] [--wait SECONDS] [--product CODE] [--no-ext] "
           "[--limited | --host ADDRESS] [--interface NAME|CIDR]... [--skip-interface NAME|CIDR]... "
           "[--one-wait] [--also-host HOST[:PORT]]... [--json] "
           "[--list-interfaces] [--check-settings] [--help] [--version]";
}

std::string HelpText() {
    return UsageLine() +
           "\n"
           "Finds the stations of the protection service on the networks of this machine and prints one\n"
           "entry per line, sorted, exactly as the stations sent them but for control bytes: a line\n"
           "feed, carriage return, NUL, escape or any other byte below 0x20, and 0x7F, is written as\n"
           "\\xNN (two upper-case hex digits) and a backslash as \\\\, so each entry stays on one line.\n"
           "On a terminal the entries are shown as windows-1252 text. It broadcasts: use it only on\n"
           "networks you look after.\n"
           "\n"
           "  --brand CODE            short brand code of the request and its ports (KPS); one of the\n"
           "                          brand table's codes, letter case as written\n"
           "  --port N                UDP port of the stations, 1 to 65535 (the brand's own)\n"
           "  --wait SECONDS          how long to collect answers after each request, 0 or more (2)\n"
           "  --product CODE          product code of the query to the local station (QUINTA)\n"
           "  --no-ext                plain FIND request and plain local entry (EXTFIND)\n"
           "  --limited               one request to 255.255.255.255 instead of one per adapter\n"
           "  --host ADDRESS          one request to this address or host name only\n"
           "  --interface NAME|CIDR   ask only this adapter: its name, or a network such as\n"
           "                          10.78.0.0/16 that holds its address; repeatable; replaces\n"
           "                          ADAPTERS of the settings file (every adapter)\n"
           "  --skip-interface NAME|CIDR\n"
           "                          do not ask this adapter; repeatable; replaces SKIP of the\n"
           "                          settings file (none)\n"
           "  --one-wait              send every request first (each adapter's, each --also-host's),\n"
           "                          then wait once for all answers: the list comes after one wait,\n"
           "                          not one per adapter; answers of every adapter arrive together\n"
           "                          (ONE_WAIT=1 of the settings file; one wait per adapter)\n"
           "  --also-host HOST[:PORT] after the broadcasts, ask this station directly too: a host\n"
           "                          name or an IPv4 address, on PORT or the --port one; reaches\n"
           "                          stations behind a router; repeatable; replaces HOSTS of the\n"
           "                          settings file (none). A name that does not resolve, or a\n"
           "                          request that cannot be sent (with --one-wait each request\n"
           "                          takes a socket of its own for the wait, so the descriptor\n"
           "                          limit bounds them), is named on standard error and that\n"
           "                          station is not asked; with --interface naming no adapter,\n"
           "                          only these are asked\n"
           "  --list-interfaces       print each adapter (name, address, mask, broadcast address,\n"
           "                          asked or left out and why), tab-separated, and send nothing\n"
           "  --json                  one JSON object per entry and line, same order: \"entry\" and\n"
           "                          \"fields\" (split at |) decoded from the code page, \"hex\" (the\n"
           "                          entry's exact bytes), \"from\" (the address that answered) and\n"
           "                          \"broadcast\" (the address asked); both null for the local station\n"
           "  --check-settings        send nothing: read lumora.inix, lumora-scan.inix and\n"
           "                          Lumora.keys beside the program as the programs read them and\n"
           "                          print each key: its value as read and whether it is the\n"
           "                          default (for the key file only present, missing or malformed,\n"
           "                          never a value), with a warning for each value that will not\n"
           "                          work as meant (an inline \"; comment\", a missing folder, ...);\n"
           "                          with --json one object per file and key. A HOSTS name is only\n"
           "                          resolved. Exit 0 no warning, 2 warnings, 1 no file read\n"
           "  --help                  this text\n"
           "  --version               the program's version\n"
           "\n"
           "Settings file lumora-scan.inix beside the program: section DISCOVERY, ADAPTERS and SKIP,\n"
           "comma-separated names or networks, ONE_WAIT=1, HOSTS comma-separated HOST[:PORT];\n"
           "section TRACE for the trace file.\n"
           "While it waits, a progress line is shown on standard error when that is a terminal.\n"
           "\n"
           "Exit status: 0 something found (--list-interfaces: an adapter would be asked),\n"
           "1 nothing found (no adapter would be asked), 2 error or bad option.\n";
}

bool ParseScanOptions(const std::vector<std::string>& args, ScanOptions& options, std::string& error) {
    // Options are reset on every call. An omitted --port keeps the default, which RunScan reads as
    // -1.
    options = ScanOptions{};
    // --limited and --host are only recorded during the loop. The mode is decided after it, once
    // every option has been seen.
    bool limited = false, direct = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool hasValue = false;
        // Only names starting with "--" are split at '='. "-h=x" stays whole and is rejected as an
        // unknown option. "--brand=" gives an empty value that the brand check refuses.
        if (name.rfind("--", 0) == 0) {
            if (const auto eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
                hasValue = true;
            }
        }
        const bool takesValue = name == "--brand" || name == "--port" || name == "--wait" || name == "--product" ||
                                name == "--host" || name == "--interface" || name == "--skip-interface" ||
                                name == "--also-host";
        // The next argument is taken as the value whatever it looks like: "--brand --json" sets
        // the brand to "--json". A value-taking option in last place is an error.
        if (takesValue && !hasValue) {
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            value = args[++i];
        } else if (!takesValue && hasValue) {
            error = "option " + name + " takes no value, not \"" + value + "\"";
            return false;
        }

        if (name == "--brand") {
            if (value.empty()) {
                error = "--brand needs a brand code";
                return false;
            }
            options.brand = value;
        } else if (name == "--port") {
            // ParseInt32 refuses text such as "80x". The range check then refuses 0 and anything
            // above 65535.
            if (!ParseInt32(value, options.port) || options.port < 1 || options.port > 65535) {
                error = "--port needs a port number from 1 to 65535, not \"" + value + "\"";
                return false;
            }
        } else if (name == "--wait") {
            // 0 is accepted: a wait of no seconds.
            if (!ParseInt32(value, options.wait) || options.wait < 0) {
                error = "--wait needs a whole number of seconds, 0 or more, not \"" + value + "\"";
                return false;
            }
        } else if (name == "--product") {
            // The product is taken as given, and may be empty.
            options.product = value;
        } else if (name == "--host") {
            if (value.empty()) {
                error = "--host needs an address";
                return false;
            }
            // A repeated --host keeps the last address.
            options.host = value;
            direct = true;
        } else if (name == "--interface") {
            // Repeated --interface options add to the same list, as does a comma-separated value.
            if (!AddInterfaceEntries(name, value, options.interfaces, error)) return false;
        } else if (name == "--skip-interface") {
            if (!AddInterfaceEntries(name, value, options.skipInterfaces, error)) return false;
        } else if (name == "--one-wait") {
            options.oneWait = true;
        } else if (name == "--also-host") {
            if (!AddHostEntries(value, options.alsoHosts, error)) return false;
        } else if (name == "--list-interfaces") {
            options.listInterfaces = true;
        } else if (name == "--json") {
            options.json = true;
        } else if (name == "--no-ext") {
            options.extended = false;
        } else if (name == "--limited") {
            limited = true;
        } else if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--version") {
            options.version = true;
        } else {
            // The message quotes args[i] as typed, including any "=value" part.
            error = "unknown option \"" + args[i] + "\"";
            return false;
        }
    }
    // These checks run after the loop, so the order in which the options are written on the line
    // does not matter.
    if (limited && direct) {
        error = "--limited and --host exclude each other";
        return false;
    }
    // The adapter choice decides which adapters get a request of their own; the other two forms
    // send one request whatever the adapters, so a choice there would be silently ignored.
    if ((limited || direct) && (!options.interfaces.empty() || !options.skipInterfaces.empty())) {
        error = std::string("--interface and --skip-interface choose adapters, which ") +
                (limited ? "--limited" : "--host") + " does not use";
        return false;
    }
    // Both widen the broadcast to every adapter; the other two forms send one request only.
    if ((limited || direct) && (options.oneWait || !options.alsoHosts.empty())) {
        error = std::string(options.oneWait ? "--one-wait" : "--also-host") +
                " widens the broadcast to every adapter, which " + (limited ? "--limited" : "--host") +
                " does not use";
        return false;
    }
    if ((limited || direct) && options.listInterfaces) {
        error = std::string("--list-interfaces lists the adapters, which ") + (limited ? "--limited" : "--host") +
                " does not use";
        return false;
    }
    // --host wins over --limited here, but the check above has already refused the two together.
    options.mode = direct ? ScanMode::Direct : limited ? ScanMode::Limited : ScanMode::Multicast;
    return true;
}

// Gives the reason the local station could not be asked, or an empty text when LocalKeyProblem is
// 0. The checks run from the most basic up: the file unreadable, then not read, then the brand's
// key malformed, then a bad default IV or KEY. The last case is no usable key at all.
std::string KeyProblemText(const ProtectionManager& client) {
    const std::int32_t problem = client.LocalKeyProblem();
    if (problem == 0) return {};
    const std::string path = modKeyMaterial::KeyFilePath();
    const platform::ProfileFile keys(path);
    // A file that is there but cannot be read is not "missing": the reason is what helps.
    if (const std::string why = platform::WhyProfileFileNotRead(keys); !why.empty())
        return "the key file " + path + " " + why;
    // A state other than Read, such as a missing file, is named by its state text.
    if (keys.State() != platform::ProfileFileState::Read)
        return "the key file " + path + " " + platform::ProfileFileStateText(keys.State());
    if (client.KeyStatus() == BrandKeyStatus::Malformed)
        return "the key of brand " + client.ShortBrandCode() + " in " + path + " is malformed";
    if (problem == modCrypter::CRYPT_ERR_BAD_IV) return "the default IV (section CIPHER) in " + path + " is malformed";
    if (problem == modCrypter::CRYPT_ERR_BAD_KEY) return "the default KEY (section CIPHER) in " + path + " is malformed";
    return path + " holds no key for brand " + client.ShortBrandCode() + " and no default (section CIPHER)";
}

std::string JsonString(const std::string& text) {
    std::string json;
    AppendJsonString(json, text);
    return json;
}

// Builds one output line for --json. Example: the entry "A|B" gives fields ["A","B"] and hex
// "417c42", with from and broadcast null when they are empty.
std::string EntryJson(const std::string& entry, const std::string& from, const std::string& broadcast) {
    std::string json = "{\"entry\":";
    AppendJsonString(json, entry);
    json += ",\"fields\":[";
    // An empty entry still reads as one empty field, like the text of any entry with no "|".
    const auto fields = entry.empty() ? std::vector<std::string>(1) : platform::Split(entry, '|');
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) json += ',';
        AppendJsonString(json, fields[i]);
    }
    json += "],\"hex\":";
    AppendHex(json, entry);
    json += ",\"from\":";
    AppendJsonOrNull(json, from);
    json += ",\"broadcast\":";
    AppendJsonOrNull(json, broadcast);
    json += '}';
    return json;
}

// Example: with answerSeconds 3, a multicast search with --wait 5 warns, and --wait 2 does not. An
// answerSeconds of 0 or less, --host, or --list-interfaces never warn.
std::string WaitWarning(const ScanOptions& options, int answerSeconds) {
    if (answerSeconds <= 0 || options.wait <= answerSeconds || options.mode == ScanMode::Direct ||
        options.listInterfaces)
        return {};
    return "lumora-scan: warning: the firewall lets answers to a broadcast in for " + std::to_string(answerSeconds) +
           " seconds only: later answers are lost unless an inbound rule admits them (README.txt, \"Windows "
           "Firewall\")";
}

int RunScan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal,
            ProgressStyle progress) {
    // A mode of its own, which reads the files and sends nothing: it takes no other option.
    if (std::find(args.begin(), args.end(), "--check-settings") != args.end())
        return modCheckSettings::RunCheckSettings(args, out, err);
    ScanOptions options;
    std::string problem;
    if (!ParseScanOptions(args, options, problem)) {
        err << "lumora-scan: " << problem << "\n" << UsageLine() << "\n";
        return EXIT_ERROR;
    }
    // --help is answered before --version, so with both only the help is printed. Both exit with
    // EXIT_FOUND.
    if (options.help) {
        out << HelpText();
        return EXIT_FOUND;
    }
    if (options.version) {
        out << "lumora-scan " << LUMORA_VERSION_TEXT << "\n";
        return EXIT_FOUND;
    }
    // Every code is added to the list, even after a match, because the list is needed only for the
    // error text.
    if (!options.brand.empty()) {
        const auto known = KnownBrands();
        bool found = false;
        std::string list;
        for (const auto& code : known) {
            // The match uses platform::CompareText rather than ==.
            found = found || platform::CompareText(code, options.brand) == 0;
            list += (list.empty() ? "" : ", ") + code;
        }
        if (!found) {
            err << "lumora-scan: unknown brand \"" << options.brand << "\"; the known brands are " << list << "\n"
                << UsageLine() << "\n";
            return EXIT_ERROR;
        }
    }
    // Said before --list-interfaces too, since the listing also depends on ADAPTERS and SKIP in
    // that file.
    SayUnreadSettings(err);
    if (options.listInterfaces) return ListInterfaces(options, out, err, terminal);
    if (const std::string warning = WaitWarning(options, platform::BroadcastAnswerSeconds()); !warning.empty())
        err << warning << "\n";
    // Everything from the client's construction to the final status is inside the try, so an
    // ErrorValue thrown anywhere there becomes the error line and EXIT_ERROR.
    try {
        ProtectionManager client;
        // Asked after the client is built; a problem starting the trace only turns tracing off and
        // does not stop the search.
        if (const std::string why = Trace::TraceStartProblem(); !why.empty())
            err << "lumora-scan: tracing is off: " << platform::LineText(why) << "\n";
        client.ProductCode(options.product);
        client.BroadcastEx(options.extended);
        // Each setter gets back the client's own settings with the options laid over them. They
        // must run before the send, which uses the client's values.
        client.AdapterChoice(ChoiceOf(options, client.AdapterChoice()));
        client.DiscoverySettings(SettingsOf(options, client.DiscoverySettings()));
        // Only the per-adapter mode uses the adapter choice, so only that mode is warned about it.
        // Named stations still count, because they are asked even when no adapter is.
        if (options.mode == ScanMode::Multicast)
            WarnAboutAdapters(options, client.AdapterChoice(), client.DiscoverySettings().Hosts.size(), err);
        // The line is declared after the warnings, so those are written in full before any
        // progress is drawn. The callback below holds it by reference and runs only within this
        // block.
        ProgressLine line(err, progress);
        client.OnProgress = [&line](const DiscoveryProgress& p) { line.Show(p); };
        std::vector<std::string> entries;
        switch (options.mode) {
        case ScanMode::Multicast: entries = client.MulticastBroadcast(options.brand, options.port, options.wait); break;
        case ScanMode::Limited: entries = client.LimitedBroadcast(options.brand, options.port, options.wait); break;
        case ScanMode::Direct: {
            // A host that is no address is looked up first, so that a name nobody knows is said as
            // such; the send would only report an invalid argument.
            if (const std::string note = NameLookups::ReadingNote(options.host); !note.empty())
                err << "lumora-scan: --host " << platform::LineText(options.host) << " " << note << " and asked there\n";
            // An empty address means the lookup failed. Found.Error is shown with its description,
            // and nothing is sent.
            if (const NameLookups::Result found = NameLookups({options.host}).Get(0); found.Address.empty()) {
                err << "lumora-scan: --host " << platform::LineText(options.host)
                    << ": no such host: the name does not resolve to an IPv4 address (" << found.Error << " - "
                    << modEventSocket::GetErrorDescription(found.Error) << ")\n";
                return EXIT_ERROR;
            }
            // The library's direct variant takes its port as given; on the command line an omitted
            // --port means the brand's port, as for the other two modes.
            const std::int32_t port = options.port == -1 ? client.GetDefaultUDPPort(options.brand) : options.port;
            entries = client.DirectBroadcast(options.brand, options.host, port, options.wait);
            break;
        }
        }
        // The progress line is wiped before anything goes to out, so no entry is written onto it
        // on a shared terminal.
        line.Clear();
        if (options.json) {
            // JSON output comes from SortedReplies, which keep each entry's sender and broadcast
            // address. The text output prints the entries list.
            for (const SortedReply& reply : client.SortedReplies())
                out << EntryJson(reply.Text, reply.Origin.From, reply.Origin.Broadcast) << '\n';
        } else {
            // One line per entry, whatever bytes a station put in it.
            for (const std::string& entry : entries)
                out << (terminal ? platform::TerminalText(entry) : platform::LineText(entry)) << '\n';
        }
        // out is flushed before anything more goes to err.
        out.flush();
        // The list is whole but for these: said apart from it, so that scripts reading it see no change.
        for (const std::string& note : client.StationNotes()) err << "lumora-scan: " << platform::LineText(note) << "\n";
        if (const std::size_t dropped = client.DroppedReplies(); dropped > 0) {
            const std::size_t senders = client.DroppedSenders();
            // When senders reaches DROPPED_SENDERS_COUNTED the count is shown as a lower bound,
            // for example "5 answers from at least N distinct senders were dropped".
            err << "lumora-scan: " << dropped << (dropped == 1 ? " answer" : " answers") << " from "
                << (senders >= ReplyCollection::DROPPED_SENDERS_COUNTED ? "at least " : "") << senders
                << (senders == 1 ? " sender" : " distinct senders") << (dropped == 1 ? " was" : " were")
                << " dropped, not listed: this discovery had already stored as many answers as it keeps (a flood"
                << " of answers, or of forged senders, fills it up), so a station may be missing from the list\n";
        }
        if (const std::string why = KeyProblemText(client); !why.empty())
            err << "lumora-scan: the local station's products could not be asked: " << platform::LineText(why) << "\n";
        // EXIT_NOTHING when no entry was found, even when notes, drops or a key problem were
        // reported.
        return entries.empty() ? EXIT_NOTHING : EXIT_FOUND;
    } catch (const ErrorValue& e) {
        err << "lumora-scan: error " << e.Number << " (" << e.Source << "): " << e.Description << "\n";
        return EXIT_ERROR;
    }
}

}  // namespace modScan
