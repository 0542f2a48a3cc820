/*
 * Reads the ADAPTERS and SKIP lists of the settings file's DISCOVERY section and decides, for each
 * adapter, whether the discovery leaves it out. Lists are split on commas and trimmed. An entry
 * holding a "/" is parsed as an IPv4 network and matched against the adapter's address under the
 * network's mask. Any other entry is compared with the adapter's name without regard to case.
 * CheckEntry accepts exactly the entries that these parsers can read.
 */
#include "adapters/modAdapterChoice.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "platform/Conversions.h"
#include "platform/Profile.h"
#include "trace/Trace.h"

namespace modAdapterChoice {

namespace {

constexpr const char* SECTION = "DISCOVERY";
// A long list of names and networks is read whole: a cut would drop an entry or change the last one.
constexpr std::size_t kListBuffer = platform::PROFILE_WHOLE_VALUE;

std::string TrimBlanks(const std::string& text) { return std::string(platform::Trim(text, " \t")); }

// A whole decimal number of at most `digits` digits, nothing else.
std::optional<unsigned> Decimal(std::string_view text, std::size_t digits) {
    // The length limit keeps the value small enough that conversion cannot overflow. Requiring end
    // to reach the text's end refuses "1a", and from_chars itself refuses a sign or leading blank.
    if (text.empty() || text.size() > digits) return std::nullopt;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Dotted-decimal IPv4 text, four octets, nothing else.
std::optional<std::uint32_t> ParseAddress(std::string_view text) {
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k) {
        // The fourth octet takes the whole rest, so "1.2.3.4.5" leaves "4.5", which Decimal
        // refuses.
        const auto dot = k < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos) return std::nullopt;
        const auto octet = Decimal(text.substr(0, dot), 3);
        if (!octet || *octet > 255) return std::nullopt;
        value = (value << 8) | *octet;
        text.remove_prefix(k < 3 ? dot + 1 : dot);
    }
    return value;
}

struct Network {
    std::uint32_t address;
    std::uint32_t mask;
};

std::optional<Network> ParseNetwork(const std::string& entry) {
    const auto slash = entry.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const auto address = ParseAddress(std::string_view(entry).substr(0, slash));
    const auto prefix = Decimal(std::string_view(entry).substr(slash + 1), 2);
    if (!address || !prefix || *prefix > 32) return std::nullopt;
    // A prefix of 0 is handled apart because shifting a 32-bit value by 32 is undefined; /16 gives
    // 0xFFFF0000.
    const std::uint32_t mask = *prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - *prefix);
    return Network{*address, mask};
}

bool AnyMatches(const std::vector<std::string>& entries, const platform::AdapterConfiguration& adapter) {
    for (const auto& entry : entries)
        if (EntryMatches(entry, adapter)) return true;
    return false;
}

}  // namespace

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> entries;
    for (const std::string& field : platform::Split(text, ','))
        if (std::string entry = TrimBlanks(field); !entry.empty()) entries.push_back(std::move(entry));
    return entries;
}

bool CheckEntry(const std::string& entry, std::string& problem) {
    if (entry.find('/') != std::string::npos && !ParseNetwork(entry)) {
        problem = "\"" + entry + "\" is not an IPv4 network such as 10.78.0.0/16";
        return false;
    }
    if (TrimBlanks(entry).empty() || entry.find(',') != std::string::npos) {
        problem = "\"" + entry + "\" is not an adapter name";
        return false;
    }
    return true;
}

bool EntryMatches(const std::string& entry, const platform::AdapterConfiguration& adapter) {
    if (entry.find('/') == std::string::npos)
        return !entry.empty() && !adapter.Name.empty() && platform::CompareText(entry, adapter.Name) == 0;
    const auto network = ParseNetwork(entry);
    const auto address = ParseAddress(adapter.IpAddress);
    return network && address && (*address & network->mask) == (network->address & network->mask);
}

LeftOutBy LeftOut(const AdapterChoice& choice, const platform::AdapterConfiguration& adapter) {
    // ADAPTERS is checked first, so an adapter missing from a non-empty ADAPTERS list reports
    // Adapters even when SKIP also names it.
    if (!choice.Adapters.empty() && !AnyMatches(choice.Adapters, adapter)) return LeftOutBy::Adapters;
    if (AnyMatches(choice.Skip, adapter)) return LeftOutBy::Skip;
    return LeftOutBy::None;
}

AdapterChoice ReadAdapterChoice() {
    const platform::ProfileFile settings = Trace::OpenSettings();
    Trace::TraceUnreadFile("modAdapterChoice.ReadAdapterChoice()", settings);
    AdapterChoice choice;
    choice.Adapters = SplitList(settings.GetString(SECTION, "ADAPTERS", "", kListBuffer));
    choice.Skip = SplitList(settings.GetString(SECTION, "SKIP", "", kListBuffer));
    return choice;
}

}  // namespace modAdapterChoice
