#pragma once
// Stand-in for the adapter configurations the management interface reports: every interface that
// is up, not loopback and has an IPv4 address, with its name and its first IPv4 address and mask as
// dotted text, in interface-index order. Tests swap the source for their own list through SetNetworkAdapters().
#include <string>
#include <vector>

namespace platform {

// One IP-enabled adapter: index 0 of its address and of its subnet arrays, and the name a user
// knows it by (the interface name on Linux, the connection name on Windows), which the adapter
// choice of the settings matches.
struct AdapterConfiguration {
    std::string IpAddress;
    std::string IpSubNet;
    std::string Name = {};
};

class NetworkAdapterServices {
public:
    virtual ~NetworkAdapterServices() = default;
    // The IP-enabled adapters in enumeration order. A failure of the enumeration itself is raised
    // as an ErrorValue whose number is neither 0 nor -1.
    virtual std::vector<AdapterConfiguration> IPEnabledAdapters();
};

// Number raised when the system will not list its interfaces (the generic failure code).
inline constexpr int ADAPTER_ENUM_FAILED = static_cast<int>(0x80004005u);

// The source in force; the real one unless a test installed its own.
NetworkAdapterServices& NetworkAdapters();
// Installs a replacement (not owned); nullptr restores the real source. Returns the previous one.
NetworkAdapterServices* SetNetworkAdapters(NetworkAdapterServices* replacement);

}  // namespace platform
