// The settings reader with the trace settings' number rules and the size limit it shares with the
// key file reader. The input is the text of a settings
// file (written to a real file in a temporary folder); the trace keys are read from it as the trace
// start reads them and converted by the number rules. The raw input goes through the number rules
// too, since a value may hold any byte but a line break.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "cipher/modKeyMaterial.h"
#include "platform/Conversions.h"
#include "platform/Profile.h"
#include "trace/Trace.h"

namespace {

using fuzzsupport::FuzzInput;

const std::string& SettingsPath() {
    static const std::string path = (fuzzsupport::FuzzAppFolder().Path() / "lumora.inix").string();
    return path;
}

void WriteSettings(const std::string& text) {
    std::ofstream out(SettingsPath(), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    FUZZ_CHECK(out.good());
}

// The text followed by a comment line that brings the file to size bytes: no key changes.
std::string PaddedTo(const std::string& text, std::size_t size) {
    std::string padded = text + "\n;";
    if (padded.size() < size) padded.append(size - padded.size(), ';');
    return padded;
}

// The limit of the readers: a file of exactly PROFILE_FILE_LIMIT bytes reads as its text does;
// one byte more and it counts as missing, for the settings and for the key file alike.
void CheckSizeLimit(const std::string& text) {
    const char* const keys[] = {"LEVEL", "FOLDER"};
    std::string values[2];
    std::vector<std::uint8_t> list;
    modKeyMaterial::KeyListStatus listStatus;
    {
        const platform::ProfileFile file(SettingsPath());
        for (int i = 0; i < 2; ++i) values[i] = file.GetString("TRACE", keys[i], "\x01");
        listStatus = modKeyMaterial::ReadByteList("TRACE", "LEVEL", 1, list, file);
    }
    if (text.size() + 2 > platform::PROFILE_FILE_LIMIT) return;

    WriteSettings(PaddedTo(text, platform::PROFILE_FILE_LIMIT));
    {
        const platform::ProfileFile file(SettingsPath());
        FUZZ_CHECK(file.State() == platform::ProfileFileState::Read);
        for (int i = 0; i < 2; ++i) FUZZ_CHECK(file.GetString("TRACE", keys[i], "\x01") == values[i]);
        std::vector<std::uint8_t> again;
        FUZZ_CHECK(modKeyMaterial::ReadByteList("TRACE", "LEVEL", 1, again, file) == listStatus);
        FUZZ_CHECK(again == list);
    }
    WriteSettings(PaddedTo(text, platform::PROFILE_FILE_LIMIT + 1));
    {
        const platform::ProfileFile file(SettingsPath());
        FUZZ_CHECK(file.State() == platform::ProfileFileState::TooLarge);
        for (const char* key : keys) FUZZ_CHECK(file.GetString("TRACE", key, "\x01") == "\x01");
        std::vector<std::uint8_t> none;
        FUZZ_CHECK(modKeyMaterial::ReadByteList("TRACE", "LEVEL", 1, none, file) ==
                   modKeyMaterial::KeyListStatus::Missing);
        FUZZ_CHECK(none.empty());
    }
}

// True when the whole text is one decimal number: a sign, digits with an optional fraction, an
// optional exponent with digits.
bool WholeDecimal(const std::string& t) {
    std::size_t i = 0, digits = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (i < t.size() && t[i] == '.')
        for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) ++digits;
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == t.size();
}

void CheckNumberRules(const std::string& text) {
    const double value = platform::Val(text);
    FUZZ_CHECK(!std::isnan(value));

    // Where the text without its blanks is one whole decimal number, the C library reads the same
    // value (too large: infinite; too small for a normal double: zero or next to it).
    std::string compact;
    for (char ch : text)
        if (ch != ' ' && ch != '\t') compact += ch;
    if (WholeDecimal(compact)) {
        const double expected = std::strtod(compact.c_str(), nullptr);
        if (std::fabs(expected) < std::numeric_limits<double>::min())
            FUZZ_CHECK(std::fabs(value) < std::numeric_limits<double>::min());
        else
            FUZZ_CHECK(value == expected);
    }
    // A character that cannot continue a number ends it: appending one changes nothing.
    FUZZ_CHECK(platform::Val(text + "x") == value || (std::isnan(value)));

    const std::int32_t level = Trace::SettingAsInt32(text);
    const std::int16_t copies = Trace::SettingAsInt16(text);
    // Rounding to the nearest integer, halves to the even neighbour, then clamping.
    const double clamped32 = std::clamp(std::nearbyint(value), double(std::numeric_limits<std::int32_t>::min()),
                                        double(std::numeric_limits<std::int32_t>::max()));
    FUZZ_CHECK(level == static_cast<std::int32_t>(clamped32));
    // Both integer forms agree wherever the 16-bit range holds the value.
    FUZZ_CHECK(copies == static_cast<std::int16_t>(std::clamp<std::int32_t>(level, -32768, 32767)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    // First byte: the buffer size of one extra read; the rest is the file.
    const std::size_t bufferSize = in.Byte();
    const std::string text = in.Rest();
    WriteSettings(text);

    const char* const keys[] = {"LEVEL", "COPIES", "FOLDER", "FILE"};
    for (const char* key : keys) {
        const std::string value = platform::GetPrivateProfileString("TRACE", key, "\x01", SettingsPath());
        FUZZ_CHECK(value.size() <= 254);
        // Section and key names are matched without regard to case.
        std::string lower = key;
        for (char& ch : lower) ch = static_cast<char>(ch - 'A' + 'a');
        FUZZ_CHECK(platform::GetPrivateProfileString("trace", lower, "\x01", SettingsPath()) == value);
        // A smaller buffer gives a prefix of the same value.
        const std::string cut = platform::GetPrivateProfileString("TRACE", key, "\x01", SettingsPath(), bufferSize);
        FUZZ_CHECK(cut.size() + 1 <= std::max<std::size_t>(bufferSize, 1));
        FUZZ_CHECK(value.compare(0, cut.size(), cut) == 0);
        if (value != "\x01") CheckNumberRules(value);
    }
    // A section name no header can hold (it ends at its first "]") gives the default.
    FUZZ_CHECK(platform::GetPrivateProfileString("A]B", "LEVEL", "dflt", SettingsPath()) == "dflt");

    CheckNumberRules(text);
    CheckSizeLimit(text);
    return 0;
}
