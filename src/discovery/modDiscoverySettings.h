#pragma once
// Module modDiscoverySettings: two ways a site widens the discovery, chosen in the program's
// settings file, section "DISCOVERY" (beside ADAPTERS and SKIP):
//
//   ONE_WAIT=1                          send every request first, then wait once for all answers
//   HOSTS=srv-a, 10.30.0.5:3601         ask these stations directly too, after the broadcasts
//
// Without them the discovery waits after each adapter's request in turn and asks no station by
// name. A HOSTS entry is a host name or a dotted IPv4 address with an optional ":port"; without
// one it is asked on the operation's UDP port (the brand's, unless the caller chose another).
#include <cstdint>
#include <string>
#include <vector>

namespace modDiscoverySettings {

struct NamedHost {
    std::string Host;       // a name or a dotted address, resolved when it is asked
    std::int32_t Port = 0;  // 0: the operation's port
};

struct DiscoverySettings {
    bool OneWait = false;
    std::vector<NamedHost> Hosts;
};

// One HOSTS entry (blanks around it already removed). false with what is wrong: an empty host, a
// blank or comma inside it, or a port that is not a whole number from 1 to 65535.
bool ParseNamedHost(const std::string& entry, NamedHost& host, std::string& problem);

// The entry as written back: the host, and ":port" when it has its own.
std::string NamedHostText(const NamedHost& host);

// The settings of the settings file. A value that cannot be used (ONE_WAIT other than 0 or 1, a
// bad HOSTS entry) is traced at level 2 and left out, as if it were not there.
DiscoverySettings ReadDiscoverySettings();

}  // namespace modDiscoverySettings
