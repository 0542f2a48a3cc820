#pragma once
// DiscoveryProgress: a step of a broadcast operation, for a caller that shows how far the search
// has come. A header of its own, with nothing of the client's sockets behind it, so that a window
// drawing the progress brings in no platform header beside the system's own.
#include <cstddef>
#include <cstdint>
#include <string>

struct DiscoveryProgress {
    enum class Step { Exchange, LocalProbe };
    Step Stage = Step::Exchange;
    std::size_t Index = 0;  // the exchange about to start, from 0 (LocalProbe: the number of exchanges)
    std::size_t Count = 0;  // exchanges of this operation
    std::string Address;    // where the exchange sends its request (one wait: every address, ", " between)
    std::int32_t Wait = 0;  // seconds each exchange waits
};
