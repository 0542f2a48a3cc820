#pragma once
// Module modNetworkAdapter: the directed broadcast address of every IP-enabled adapter, for the
// discovery client to send its request to.
#include <cstdint>
#include <string>
#include <vector>

namespace modNetworkAdapter {

// Fills `addresses` (the caller passes it empty) with one broadcast address per adapter, in
// enumeration order. Returns 0 when at least one address was stored, -1 when none was, or the
// number of the failure that stopped the enumeration; the caller uses the list only on 0.
std::int32_t GetBroadcastAddresses(std::vector<std::string>& addresses);

// The broadcast address of one adapter from its address and mask texts (dotted decimal). Raises
// an ErrorValue (runtime 5 or 13) for texts it cannot cut into octets.
std::string GetBroadcastAddress(const std::string& ipAddress, const std::string& subnetMask);

}  // namespace modNetworkAdapter
