/*
 * Checks the settings files of the programs in PROGRAMS, found in the application folder, and then
 * the key file, and collects the results as a list of findings. Each file gives one finding for
 * itself, then one for each key read, with the key's state, the value as read and any warnings.
 * CheckSettings runs a single Checker over the files in that order. The Checker reads each key the
 * way the programs do and warns where that reading differs from what the text seems to say; it
 * keeps an adapter list and a Winsock start-up that all keys share. ReportText and ReportJson
 * render the same findings, ExitStatus condenses them into one number, and RunCheckSettings is the
 * command-line entry that uses all three.
 */
#include "tools/scan/modCheckSettings.h"

#include <algorithm>
#include <ostream>

#include "adapters/modAdapterChoice.h"
#include "cipher/WipeBytes.h"
#include "cipher/modKeyMaterial.h"
#include "discovery/BrandTable.h"
#include "discovery/modDiscoverySettings.h"
#include "platform/CodePage.h"
#include "platform/Conversions.h"
#include "platform/ErrorValue.h"
#include "platform/FileSystem.h"
#include "platform/NetworkAdapters.h"
#include "platform/Profile.h"
#include "platform/ProfileCheck.h"
#include "platform/System.h"
#include "platform/Winsock.h"
#include "tools/scan/modScan.h"
#include "trace/Trace.h"

namespace modCheckSettings {

namespace {

// The programs whose settings files sit in the application folder.
constexpr const char* PROGRAMS[] = {"lumora", "lumora-scan"};
// As the adapter choice and the discovery settings read their lists.
constexpr std::size_t LIST_BUFFER = 4096;
// Values of a brand's lists, as the brand table reads them.
constexpr std::size_t KEY_VALUES = 32;
constexpr std::size_t IV_VALUES = 16;
// What Windows refuses in a file name, beside the control characters.
constexpr std::string_view REFUSED_IN_NAMES = "\\/:*?\"<>|";

// A value between quotes, as it was read but for control bytes, which are shown as \xNN so that
// each stays on its line; a backslash stays as it is, as paths are full of them.
std::string Quoted(const std::string& text) {
    // Control bytes are written as two uppercase hex digits: a tab, 0x09, is shown as \x09. Bytes
    // of 0x80 and above pass through as they are.
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string shown = "\"";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            shown += "\\x";
            shown += HEX[b >> 4];
            shown += HEX[b & 0xF];
        } else {
            shown += c;
        }
    }
    return shown + "\"";
}

// Whether the file has the key at all: a key that is there answers with its own value whatever
// the default, one that is not with the default.
bool HasKey(const platform::ProfileFile& file, const std::string& section, const std::string& key) {
    // A missing key returns whichever default it was given, so it matches both defaults. A present
    // key can match at most one of them, because the two defaults differ.
    return file.GetString(section, key, "\x01", 2) != "\x01" || file.GetString(section, key, "\x02", 2) != "\x02";
}

// A whole decimal number, an optional sign in front, nothing else.
bool IsWholeNumber(std::string_view text) {
    // A sign alone, "-" for example, leaves nothing after it and fails. Callers trim blanks first,
    // because a blank counts as a non-digit here.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Both the length and the digits must fit: 32 digits for an IV, 64 for a key, upper or lower case.
bool IsHexOf(const std::string& text, std::size_t digits) {
    return text.size() == digits && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Neither reader knows inline comments: a ";" after blanks is part of the value, and with it the
// blanks before it.
void WarnInlineComment(const std::string& key, const std::string& value, std::vector<std::string>& warnings) {
    // Each ';' is tested in turn, and one at the start or right after a non-blank is skipped, so
    // "a;b" raises no warning. For "3 ; debug" the ';' at index 2 follows a blank, and the warning
    // quotes "; debug". Only the first such ';' is reported.
    for (std::size_t at = value.find(';'); at != std::string::npos; at = value.find(';', at + 1)) {
        if (at == 0 || (value[at - 1] != ' ' && value[at - 1] != '\t')) continue;
        warnings.push_back(key + ": " + Quoted(value.substr(at)) +
                           " after blanks is part of the value, not a comment: the value is read as " +
                           Quoted(value) + "; put a comment on a line of its own");
        return;
    }
}

// The value is compared as a double, so text far outside the range of long is still judged
// correctly. A value fails when it is not a whole number, as "2.5" is not, or when it lies outside
// low..high. readAs is the value the program actually uses, and the warning quotes it.
void WarnNumber(const std::string& key, const std::string& value, long low, long high, long readAs,
                const std::string& meaning, std::vector<std::string>& warnings) {
    const std::string text(platform::Trim(value, " \t"));
    // The number as written: the program clamps one out of its type's range.
    const double written = platform::Val(text);
    const bool inRange = IsWholeNumber(text) && written >= static_cast<double>(low) && written <= static_cast<double>(high);
    if (inRange) return;
    warnings.push_back(key + ": " + Quoted(value) + " is not a whole number from " + std::to_string(low) + " to " +
                       std::to_string(high) + "; it is read as " + std::to_string(readAs) + meaning);
}

// Gathers findings into report as each file is checked. It also holds two shared resources: the
// adapter list, tried at most once, and Winsock, started at the first name lookup and cleaned up
// by the destructor.
class Checker {
public:
    Report report;

    // The order of findings is fixed: the file line, then the TRACE keys LEVEL, COPIES, FOLDER and
    // FILE, then the DISCOVERY keys ADAPTERS, SKIP, ONE_WAIT and HOSTS. Every key gets a finding
    // even when the file could not be read; such a key is marked "default".
    void SettingsFile(const std::string& path) {
        const platform::ProfileFile file(path);
        FileLine(file, false);
        TraceKey("LEVEL", "0", file, [&](const std::string& value, bool set, auto& warnings) {
            if (!set) return;
            const std::int32_t level = Trace::SettingAsInt32(value);
            // Only a key actually present in the file is judged, and a value read as 0 adds the
            // note that tracing is off.
            WarnNumber("LEVEL", value, 0, 6, level, level == 0 ? " (tracing off)" : "", warnings);
        });
        TraceKey("COPIES", "-1", file, [&](const std::string& value, bool set, auto& warnings) {
            // The range ends at 32767 because the value is read as a 16-bit number.
            if (set) WarnNumber("COPIES", value, -1, 32767, Trace::SettingAsInt16(value), "", warnings);
        });
        // FOLDER is tested even when left at its default, but an empty value skips the test.
        TraceKey("FOLDER", "", file, [&](const std::string& value, bool, auto& warnings) {
            if (value.empty()) return;
            std::string folder = platform::PathFromAnsi(value);
            while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
            const platform::PathKind kind = platform::KindOfPath(folder);
            if (kind == platform::PathKind::Missing)
                warnings.push_back("FOLDER: the folder " + Quoted(value) +
                                   " does not exist: no trace is written (a folder named here is not made)");
            else if (kind == platform::PathKind::File)
                warnings.push_back("FOLDER: " + Quoted(value) + " is a file, not a folder: no trace is written");
            else if (!platform::FolderTakesNewFiles(folder))
                warnings.push_back("FOLDER: the folder " + Quoted(value) + " cannot be written: no trace is written");
        });
        // Only the first refused character is reported. Bytes of 0x80 and above are neither
        // control characters nor refused, so they pass.
        TraceKey("FILE", "", file, [&](const std::string& value, bool, auto& warnings) {
            for (const char c : value) {
                const bool control = static_cast<unsigned char>(c) < 0x20;
                if (!control && REFUSED_IN_NAMES.find(c) == std::string_view::npos) continue;
                const std::string shown = control ? "a control character" : std::string("\"") + c + "\"";
                warnings.push_back("FILE: " + Quoted(value) + " holds " + shown +
                                   ", which Windows refuses in a file name" +
                                   (c == ':' ? " (a \":\" makes an alternate data stream of another file)" : "") +
                                   ": no trace, or one where nobody looks");
                return;
            }
        });
        DiscoveryKey("ADAPTERS", file, [&](const std::string& value, auto& warnings) { AdapterEntries("ADAPTERS", value, warnings); });
        DiscoveryKey("SKIP", file, [&](const std::string& value, auto& warnings) { AdapterEntries("SKIP", value, warnings); });
        DiscoveryKey("ONE_WAIT", file, [&](const std::string& value, auto& warnings) {
            const std::string text(platform::Trim(value, " \t"));
            // An empty value, "0" and "1" are accepted once blanks are trimmed; any other value
            // gets one wait per adapter.
            if (!text.empty() && text != "0" && text != "1")
                warnings.push_back("ONE_WAIT: " + Quoted(value) + " is neither 0 nor 1: one wait per adapter");
        });
        DiscoveryKey("HOSTS", file, [&](const std::string& value, auto& warnings) {
            for (const auto& entry : modAdapterChoice::SplitList(value)) {
                modDiscoverySettings::NamedHost host;
                std::string problem;
                // An entry that cannot be parsed is reported with the parser's own text and is not
                // looked up.
                if (!modDiscoverySettings::ParseNamedHost(entry, host, problem)) {
                    warnings.push_back("HOSTS: " + platform::LineText(problem) + ": not asked");
                    continue;
                }
                if (const int error = Resolve(host.Host); error != 0)
                    warnings.push_back("HOSTS: " + Quoted(host.Host) + " does not resolve (error " +
                                       std::to_string(error) + "): not asked");
            }
        });
    }

    // A key file that could not be read gives only its file line and no key findings. The default
    // IV and KEY of section CIPHER are checked first, then the KEY and the IV of each brand in the
    // table.
    void KeyFile(const std::string& path) {
        const platform::ProfileFile keys(path);
        if (!FileLine(keys, true)) return;
        for (const char* key : {"IV", "KEY"}) {
            std::string hex = std::string(key) == "IV" ? modKeyMaterial::DefaultIvHex(keys) : modKeyMaterial::DefaultKeyHex(keys);
            const std::size_t digits = std::string(key) == "IV" ? 32 : 64;
            Finding f = KeyFinding(keys.Path(), modKeyMaterial::CIPHER_SECTION, key);
            // An empty value counts as missing. Any other value must be exactly the right number
            // of hex digits, or it is malformed.
            f.State = hex.empty() ? "missing" : IsHexOf(hex, digits) ? "present" : "malformed";
            if (f.State == "malformed")
                f.Warnings.push_back(std::string("the default ") + key + " of section CIPHER is not " +
                                     std::to_string(digits) + " hexadecimal digits: a brand without its own " +
                                     "cannot be asked for its products");
            // The key text is wiped once its state is known, and only the state goes into the
            // report.
            modCrypter::WipeBytes(hex);
            report.Findings.push_back(std::move(f));
        }
        BrandTable table;
        // The brand table is loaded from the key file's own path, so the brands checked are the
        // ones that file lists.
        table.LoadBrandTable(path);
        for (std::size_t i = 0; i < table.Count(); ++i) {
            const std::string brand = table.Item(i).ShortBrandCode;
            for (const auto& [key, count] : {std::pair<const char*, std::size_t>{"KEY", KEY_VALUES}, {"IV", IV_VALUES}}) {
                std::vector<std::uint8_t> values;
                const auto status = modKeyMaterial::ReadByteList(brand, key, count, values, keys);
                // The byte values are wiped right after they are read, because only the status
                // they produced is reported.
                modCrypter::WipeBytes(values);
                Finding f = KeyFinding(keys.Path(), brand, key);
                switch (status) {
                case modKeyMaterial::KeyListStatus::Loaded: f.State = "present"; break;
                case modKeyMaterial::KeyListStatus::Missing:
                    f.State = "missing";
                    f.Warnings.push_back("brand " + brand + " has no " + key +
                                         ": the products of its local station are asked with the defaults of section "
                                         "CIPHER, or not at all");
                    break;
                case modKeyMaterial::KeyListStatus::Malformed:
                    f.State = "malformed";
                    f.Warnings.push_back(std::string(key) + " of brand " + brand + " is not " + std::to_string(count) +
                                         " whole numbers from 0 to 255 separated by commas");
                    break;
                }
                report.Findings.push_back(std::move(f));
            }
        }
    }

    // Runs only when WSAStartup succeeded in Resolve, so each cleanup matches exactly one
    // start-up.
    ~Checker() {
        if (winsockStarted_) platform::WSACleanup();
    }

private:
    // The line of the file itself; true when its keys were read.
    bool FileLine(const platform::ProfileFile& file, bool keyFile) {
        Finding f;
        f.File = file.Path();
        const std::string why = platform::WhyProfileFileNotRead(file);
        const bool read = file.State() == platform::ProfileFileState::Read && why.empty();
        if (read) {
            f.State = "read";
            report.AnyRead = true;
            // The byte order mark is read from the file on disk, apart from the parsed keys.
            const auto mark = platform::ExamineProfileFile(file.Path()).mark;
            if (mark == platform::TextMark::Utf8)
                f.Warnings.push_back("starts with a UTF-8 byte order mark: older versions of the programs lose "
                                     "the section on its first line; save it as ANSI text");
            else if (mark == platform::TextMark::Utf16Le)
                f.Warnings.push_back("is saved as UTF-16 (\"Unicode\"): older versions of the programs may not "
                                     "read it at all; save it as ANSI text");
        } else if (why.empty()) {
            f.State = "missing";
            if (keyFile)
                f.Warnings.push_back("is missing: the local station's products cannot be asked");
        } else {
            f.State = "not read";
            f.Warnings.push_back(why + (keyFile ? ": counted as missing, the local station's products cannot be asked"
                                                : ": counted as missing, every setting takes its default"));
        }
        report.Findings.push_back(std::move(f));
        return read;
    }

    // A key finding leaves Value empty, so the text report shows no " = " and the JSON value is
    // null.
    static Finding KeyFinding(const std::string& path, const std::string& section, const std::string& key) {
        Finding f;
        f.File = path;
        f.Section = section;
        f.Key = key;
        return f;
    }

    template <typename Check>
    void Setting(const platform::ProfileFile& file, const std::string& section, const std::string& key,
                 const std::string& value, Check check) {
        Finding f;
        f.File = file.Path();
        f.Section = section;
        f.Key = key;
        // A key counts as set only when the file was read and holds the key. The inline-comment
        // warning applies only to set values, while check always runs and receives the flag.
        const bool set = file.State() == platform::ProfileFileState::Read && HasKey(file, section, key);
        f.State = set ? "set" : "default";
        f.Value = value;
        if (set) WarnInlineComment(key, value, f.Warnings);
        check(value, set, f.Warnings);
        report.Findings.push_back(std::move(f));
    }

    template <typename Check>
    void TraceKey(const std::string& key, const std::string& defaultValue, const platform::ProfileFile& file, Check check) {
        // The value is the one the trace reader returns, default included, so a key that is absent
        // is judged at its default.
        Setting(file, "TRACE", key, Trace::ReadTraceSetting(file, key, defaultValue), check);
    }

    template <typename Check>
    void DiscoveryKey(const std::string& key, const platform::ProfileFile& file, Check check) {
        // Discovery checks ignore the set flag, so an absent key is judged by its empty default
        // value.
        Setting(file, "DISCOVERY", key, file.GetString("DISCOVERY", key, "", LIST_BUFFER),
                [&](const std::string& value, bool, auto& warnings) { check(value, warnings); });
    }

    // An entry's syntax is checked first; the adapters are listed only when a well-formed entry
    // needs them. If listing fails, one warning is added and the other entries of this key are
    // left unchecked.
    void AdapterEntries(const std::string& key, const std::string& value, std::vector<std::string>& warnings) {
        for (const auto& entry : modAdapterChoice::SplitList(value)) {
            std::string problem;
            if (!modAdapterChoice::CheckEntry(entry, problem)) {
                warnings.push_back(key + ": " + platform::LineText(problem) + ": it names no adapter");
                continue;
            }
            const auto* adapters = Adapters(warnings);
            if (!adapters) return;
            const bool named = std::any_of(adapters->begin(), adapters->end(), [&](const auto& adapter) {
                return modAdapterChoice::EntryMatches(entry, adapter);
            });
            if (!named) warnings.push_back(key + ": " + Quoted(entry) + " names no adapter of this machine");
        }
    }

    // The adapters, listed once; nullptr (and a warning) when they cannot be listed.
    const std::vector<platform::AdapterConfiguration>* Adapters(std::vector<std::string>& warnings) {
        // Success and failure are both cached, so the machine's adapters are listed at most once
        // however many entries ask for them.
        if (!adapters_ && adaptersError_.empty()) {
            try {
                adapters_ = platform::NetworkAdapters().IPEnabledAdapters();
            } catch (const ErrorValue& e) {
                adaptersError_ = "the network adapters cannot be listed (error " + std::to_string(e.Number) +
                                 "): the entries are not checked";
            }
        }
        if (!adapters_) warnings.push_back(adaptersError_);
        return adapters_ ? &*adapters_ : nullptr;
    }

    // 0 when the name (or dotted address) resolves, else the resolver's error number.
    int Resolve(const std::string& name) {
        // Winsock is started lazily at the first lookup. If start-up fails, the flag stays false
        // and the next call tries again.
        if (!winsockStarted_) winsockStarted_ = platform::WSAStartup(0x0202) == 0;
        std::vector<std::uint32_t> addresses;
        if (platform::gethostbyname(name, addresses) == 0 && !addresses.empty()) return 0;
        const int error = platform::WSAGetLastError();
        // When the resolver reports error 0, WSAHOST_NOT_FOUND is returned in its place, so a
        // failed lookup never returns 0.
        return error != 0 ? error : static_cast<int>(platform::WSAHOST_NOT_FOUND);
    }

    // Empty until the first successful listing.
    std::optional<std::vector<platform::AdapterConfiguration>> adapters_;
    // Set when listing failed, and repeated as the warning each later time the adapters are asked
    // for.
    std::string adaptersError_;
    // Set only when start-up succeeded; the destructor relies on it.
    bool winsockStarted_ = false;
};

// Counts the warnings across every finding, the file lines included.
std::size_t WarningCount(const Report& report) {
    std::size_t n = 0;
    for (const auto& f : report.Findings) n += f.Warnings.size();
    return n;
}

}  // namespace

Report CheckSettings() {
    const std::string folder = platform::System().ApplicationFolder();
    Checker checker;
    // Each settings file is the program's name plus ".inix" in the application folder, for example
    // "lumora-scan.inix".
    for (const char* program : PROGRAMS) checker.SettingsFile(folder + "/" + program + ".inix");
    checker.KeyFile(modKeyMaterial::KeyFilePath());
    // The report is moved out before checker is destroyed, so the destructor's Winsock cleanup
    // comes after all checks.
    return std::move(checker.report);
}

int ExitStatus(const Report& report) {
    // A report with no file read gives CHECK_NOTHING_READ, whatever its warnings.
    if (!report.AnyRead) return CHECK_NOTHING_READ;
    return WarningCount(report) == 0 ? CHECK_CLEAN : CHECK_WARNINGS;
}

std::string ReportText(const Report& report) {
    std::string text;
    for (const auto& f : report.Findings) {
        // A finding with no key is a file line and is not indented; key lines are indented two
        // spaces and their warnings four.
        if (f.Key.empty()) {
            text += platform::PathForDisplay(f.File) + ": " + f.State + "\n";
        } else {
            text += "  [" + f.Section + "] " + f.Key;
            if (f.Value) text += " = " + Quoted(*f.Value);
            text += " (" + f.State + ")\n";
        }
        for (const auto& warning : f.Warnings) text += (f.Key.empty() ? "  warning: " : "    warning: ") + warning + "\n";
    }
    const std::size_t warnings = WarningCount(report);
    if (!report.AnyRead) text += "no file could be read\n";
    // The summary agrees in number: "1 warning", "3 warnings", and "no warnings" for none.
    text += warnings == 0 ? std::string("no warnings\n")
                          : std::to_string(warnings) + (warnings == 1 ? " warning\n" : " warnings\n");
    return text;
}

std::string ReportJson(const Report& report) {
    std::string json;
    // An empty section or key becomes null, so a file line carries nulls in place of empty
    // strings.
    auto textOrNull = [](const std::string& text) { return text.empty() ? std::string("null") : modScan::JsonString(text); };
    for (const auto& f : report.Findings) {
        json += "{\"file\":" + modScan::JsonString(platform::PathForDisplay(f.File));
        json += ",\"section\":" + textOrNull(f.Section);
        json += ",\"key\":" + textOrNull(f.Key);
        json += ",\"state\":" + modScan::JsonString(f.State);
        json += ",\"value\":" + (f.Value ? modScan::JsonString(*f.Value) : std::string("null"));
        json += ",\"warnings\":[";
        for (std::size_t i = 0; i < f.Warnings.size(); ++i) json += (i ? "," : "") + modScan::JsonString(f.Warnings[i]);
        // Each finding is a JSON object on a line of its own, with no enclosing array.
        json += "]}\n";
    }
    return json;
}

int RunCheckSettings(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool json = false;
    for (const auto& arg : args) {
        // Both "--json" and "--check-settings" may appear any number of times; any other argument
        // ends the run with the scan tool's error status.
        if (arg == "--json") json = true;
        else if (arg != "--check-settings") {
            err << "lumora-scan: --check-settings takes only --json, not \"" << platform::LineText(arg) << "\"\n"
                << modScan::UsageLine() << "\n";
            return modScan::EXIT_ERROR;
        }
    }
    const Report report = CheckSettings();
    out << (json ? ReportJson(report) : ReportText(report));
    out.flush();
    return ExitStatus(report);
}

}  // namespace modCheckSettings
