// The system's adapter list: each adapter that is up, not loopback and has an IPv4 address, with
// its first IPv4 address and mask, in the system's order. Adapters without IPv4 are left out rather
// than failing the whole list.
#include "platform/NetworkAdapters.h"

#include "platform/ErrorValue.h"
#include "platform/win/Native.h"

namespace platform {

std::vector<AdapterConfiguration> NetworkAdapterServices::IPEnabledAdapters() {
    std::vector<win::Adapter> found;
    std::string error;
    if (!win::ListAdapters(found, error)) throw ErrorValue(ADAPTER_ENUM_FAILED, "platform.NetworkAdapters", error);
    std::vector<AdapterConfiguration> result;
    result.reserve(found.size());
    for (auto& a : found)
        result.push_back(AdapterConfiguration{std::move(a.address), std::move(a.mask), std::move(a.name)});
    return result;
}

}  // namespace platform
