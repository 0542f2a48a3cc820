/*
 * Lists IPv4 interfaces that are up and not loopback, one entry per interface name, using
 * getifaddrs. Alias labels fold into their interface, and only that interface's first usable
 * address is kept. The result is ordered by kernel interface index, with interfaces of unknown
 * index last in the order first seen. A failure of getifaddrs throws an ErrorValue carrying the
 * system's error text.
 */
#include "platform/NetworkAdapters.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "platform/ErrorValue.h"

namespace platform {

namespace {

// Reads the address as IPv4 only; the caller has already filtered to AF_INET. An empty string
// means inet_ntop failed.
std::string Dotted(const sockaddr* address) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) return {};
    return text;
}

// An address label such as "eth0:1" belongs to the interface "eth0".
std::string InterfaceName(const char* label) {
    // A null label gives an empty name.
    std::string name = label ? label : "";
    const auto colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(0, colon);
}

}  // namespace

std::vector<AdapterConfiguration> NetworkAdapterServices::IPEnabledAdapters() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        // errno is saved before anything else can overwrite it.
        const int err = errno;
        throw ErrorValue(ADAPTER_ENUM_FAILED, "platform.NetworkAdapters",
                         std::string("The network interfaces cannot be listed: ") + std::strerror(err));
    }

    struct Found {
        unsigned index;
        std::size_t seen;  // first-seen order, for interfaces whose index cannot be read
        AdapterConfiguration config;
    };
    std::map<std::string, Found> byName;
    std::size_t seen = 0;
    for (const ifaddrs* it = list; it; it = it->ifa_next) {
        // IPv6 and link-layer entries, and entries with no address, are skipped.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK)) continue;
        const std::string name = InterfaceName(it->ifa_name);
        if (byName.count(name)) continue;  // only the first address of an adapter counts
        AdapterConfiguration config;
        config.IpAddress = Dotted(it->ifa_addr);
        config.IpSubNet = it->ifa_netmask ? Dotted(it->ifa_netmask) : std::string("0.0.0.0");
        // An address that cannot be printed is skipped without claiming the name, so a later
        // address of the same interface can still be used.
        if (config.IpAddress.empty()) continue;
        config.Name = name;
        unsigned index = if_nametoindex(name.c_str());
        if (index == 0) index = ~0u;  // unknown index: after the known ones, in the order seen
        byName.emplace(name, Found{index, seen++, std::move(config)});
    }
    // Freed before sorting; every value used later has already been copied into strings.
    freeifaddrs(list);

    std::vector<Found> ordered;
    ordered.reserve(byName.size());
    for (auto& [name, found] : byName) ordered.push_back(std::move(found));
    // Worked example: eth1 with index 3, eth0 with index 2, and tun0 with unknown index seen first
    // come out as eth0, eth1, tun0.
    std::sort(ordered.begin(), ordered.end(), [](const Found& a, const Found& b) {
        if (a.index != b.index) return a.index < b.index;
        return a.seen < b.seen;
    });
    std::vector<AdapterConfiguration> result;
    result.reserve(ordered.size());
    for (auto& f : ordered) result.push_back(std::move(f.config));
    return result;
}

}  // namespace platform
