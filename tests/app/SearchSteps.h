#pragma once
// The steps of a search as its thread reports them, for the tests that feed a progress by hand,
// and the clock they are reported on.
#include <cstddef>
#include <cstdint>

#include "app/modSearchProgress.h"
#include "discovery/DiscoveryProgress.h"

namespace searchsteps {

using Clock = modSearchProgress::SearchProgress::Clock;

// The exchange `index` (from 0) of `count`, each waiting `wait` seconds, sent to `address`.
inline DiscoveryProgress Exchange(std::size_t index, std::size_t count, std::int32_t wait, const char* address) {
    return DiscoveryProgress{DiscoveryProgress::Step::Exchange, index, count, address, wait};
}
// The local probe after `count` exchanges of `wait` seconds.
inline DiscoveryProgress Probe(std::size_t count, std::int32_t wait) {
    return DiscoveryProgress{DiscoveryProgress::Step::LocalProbe, count, count, "127.0.0.1", wait};
}

}  // namespace searchsteps
