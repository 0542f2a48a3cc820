#pragma once
// Module modNetworkAdapter: the directed broadcast address of every IP-enabled adapter, for the
// discovery client to send its request to.
#include <cstdint>
#include <string>
#include <vector>

#include "adapters/modAdapterChoice.h"

namespace modNetworkAdapter {

// Fills `addresses` (the caller passes it empty) with one broadcast address per adapter that the
// choice leaves in, in enumeration order. Returns 0 when at least one address was stored, -1 when
// none was, or the number of the failure that stopped the enumeration; the caller uses the list
// only on 0. Each entry of the choice that names no adapter is traced (level 2).
std::int32_t GetBroadcastAddresses(std::vector<std::string>& addresses,
                                   const modAdapterChoice::AdapterChoice& choice = {});

// One adapter as a user is shown it: its configuration, its broadcast address (empty when the
// octet rule cannot cut its texts) and whether the choice leaves it out.
struct AdapterListing {
    platform::AdapterConfiguration Adapter;
    std::string BroadcastAddress;
    modAdapterChoice::LeftOutBy LeftOut = modAdapterChoice::LeftOutBy::None;
};

// Every adapter with an address, in enumeration order, whether the choice leaves it out or not.
// Returns 0, or the number of the failure of the enumeration (nothing listed then).
std::int32_t ListAdapters(const modAdapterChoice::AdapterChoice& choice, std::vector<AdapterListing>& listing);

// The broadcast address of one adapter from its address and mask texts (dotted decimal). Raises
// an ErrorValue (runtime 5 or 13) for texts it cannot cut into octets.
std::string GetBroadcastAddress(const std::string& ipAddress, const std::string& subnetMask);

}  // namespace modNetworkAdapter
