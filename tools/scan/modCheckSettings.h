#pragma once
// lumora-scan --check-settings: the settings files beside the programs (lumora.inix,
// lumora-scan.inix) and the key file, read as the programs read them, key by key: the value as
// read, whether it is the default, and a warning for each value that will not work as it was
// probably meant. It sends nothing: a HOSTS name is only resolved.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace modCheckSettings {

// One line of the report: a file (Section and Key empty) or one key of it.
struct Finding {
    std::string File;     // the file's path
    std::string Section;  // "" for the file itself
    std::string Key;
    // A file: "read", "missing" or "not read"; a setting: "set" or "default"; a value of the key
    // file: "present", "missing" or "malformed".
    std::string State;
    std::optional<std::string> Value;  // a setting's value as read; never a value of the key file
    std::vector<std::string> Warnings;
};

struct Report {
    std::vector<Finding> Findings;
    bool AnyRead = false;  // at least one of the files was read
};

// Exit statuses of the check.
inline constexpr int CHECK_CLEAN = 0;
inline constexpr int CHECK_NOTHING_READ = 1;
inline constexpr int CHECK_WARNINGS = 2;

// The files of the application folder, checked.
Report CheckSettings();

int ExitStatus(const Report& report);
// The report for a person: a line a file, an indented line a key, its warnings below it, and a
// last line with the count of warnings.
std::string ReportText(const Report& report);
// One JSON object a file and a key, one a line: "file", "section" and "key" (null for the file
// itself), "state", "value" (null where there is none to show) and "warnings" (an array of texts).
std::string ReportJson(const Report& report);

// The option itself: args are lumora-scan's, holding --check-settings and at most --json.
int RunCheckSettings(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace modCheckSettings
