#include "discovery/modDiscoverySettings.h"

#include <charconv>

#include "adapters/modAdapterChoice.h"
#include "platform/Conversions.h"
#include "platform/Profile.h"
#include "trace/Trace.h"

namespace modDiscoverySettings {

namespace {

constexpr const char* SECTION = "DISCOVERY";
constexpr const char* SOURCE = "modDiscoverySettings.ReadDiscoverySettings()";
// A long list of stations is read whole: a cut would drop a station or change the last one's port.
constexpr std::size_t kListBuffer = platform::PROFILE_WHOLE_VALUE;

}  // namespace

bool ParseNamedHost(const std::string& entry, NamedHost& host, std::string& problem) {
    host = NamedHost{};
    std::string name = entry;
    // The last ":" parts the port from the host: an IPv4 address or a host name holds none.
    if (const auto colon = entry.rfind(':'); colon != std::string::npos) {
        name = entry.substr(0, colon);
        const std::string port = entry.substr(colon + 1);
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
            problem = "\"" + entry + "\": the port must be a whole number from 1 to 65535";
            return false;
        }
        host.Port = static_cast<std::int32_t>(value);
    }
    if (name.empty() || name.find_first_of(" \t,:") != std::string::npos) {
        problem = "\"" + entry + "\" is not a host name or address with an optional :port";
        return false;
    }
    host.Host = name;
    return true;
}

std::string NamedHostText(const NamedHost& host) {
    return host.Port == 0 ? host.Host : host.Host + ":" + std::to_string(host.Port);
}

DiscoverySettings ReadDiscoverySettings() {
    // The adapter choice, read from the same file beside this, already traces a file it could not read.
    const platform::ProfileFile file = Trace::OpenSettings();
    DiscoverySettings settings;
    const std::string value = file.GetString(SECTION, "ONE_WAIT", "", kListBuffer);
    const std::string oneWait(platform::Trim(value, " \t"));
    if (oneWait == "1") settings.OneWait = true;
    else if (!oneWait.empty() && oneWait != "0")
        Trace::WriteTrace(2, SOURCE, "ONE_WAIT: [" + oneWait + "] is neither 0 nor 1; one wait per adapter");
    for (const auto& entry :
         modAdapterChoice::SplitList(file.GetString(SECTION, "HOSTS", "", kListBuffer))) {
        NamedHost host;
        std::string problem;
        if (ParseNamedHost(entry, host, problem)) settings.Hosts.push_back(std::move(host));
        else Trace::WriteTrace(2, SOURCE, "HOSTS: " + problem + "; left out");
    }
    return settings;
}

}  // namespace modDiscoverySettings
