#pragma once
// A fixed adapter list in place of the system's, for as long as the object lives: installed on
// construction, the source it replaced put back on destruction. It counts the enumerations and can
// refuse them, so that a test sees how often and with what outcome the list was asked for.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/NetworkAdapters.h"

namespace testsupport {

class FixedAdapters : public platform::NetworkAdapterServices {
public:
    explicit FixedAdapters(std::vector<platform::AdapterConfiguration> list = {});
    ~FixedAdapters() override;
    FixedAdapters(const FixedAdapters&) = delete;
    FixedAdapters& operator=(const FixedAdapters&) = delete;

    std::vector<platform::AdapterConfiguration> IPEnabledAdapters() override;

    std::vector<platform::AdapterConfiguration> adapters;  // what the next enumeration lists
    std::optional<std::int32_t> failWith;                   // raised, as the enumeration's error, when set
    int calls = 0;                                          // enumerations so far

private:
    platform::NetworkAdapterServices* previous_ = nullptr;
};

// One loopback adapter: 127.0.0.1 with mask 255.255.255.255 gives 127.0.0.255, which stays on lo.
inline platform::AdapterConfiguration LoopbackAdapter() { return {"127.0.0.1", "255.255.255.255"}; }

}  // namespace testsupport
