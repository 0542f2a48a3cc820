// The broadcast address rule, one adapter at a time and over an injected adapter list. Input:
// pairs of address and mask texts (one-byte length each).
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "adapters/modNetworkAdapter.h"
#include "platform/ErrorValue.h"
#include "platform/NetworkAdapters.h"
#include "support/FixedAdapters.h"

namespace {

using fuzzsupport::FuzzInput;

// The octets of a dotted-quad text written without leading zeros, or false.
bool Canonical(const std::string& text, int (&octets)[4]) {
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t start = pos;
        int value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3)
            value = value * 10 + (text[pos++] - '0');
        if (pos == start || value > 255 || (pos - start > 1 && text[start] == '0')) return false;
        octets[i] = value;
        if (i < 3) {
            if (pos >= text.size() || text[pos] != '.') return false;
            ++pos;
        }
    }
    return pos == text.size();
}

struct Outcome {
    bool raised = false;
    std::int32_t number = 0;
    std::string address;
};

Outcome Compute(const std::string& address, const std::string& mask) {
    Outcome o;
    try {
        o.address = modNetworkAdapter::GetBroadcastAddress(address, mask);
    } catch (const ErrorValue& e) {
        o.raised = true;
        o.number = e.Number;
    }
    return o;
}

void CheckOne(const std::string& address, const std::string& mask, const Outcome& o) {
    if (o.raised) {
        // Only the text operations' own failures.
        FUZZ_CHECK(o.number == 5 || o.number == 6 || o.number == 13);
        return;
    }
    if (mask == "0.0.0.0") {
        FUZZ_CHECK(o.address == "255.255.255.255");
        return;
    }
    int a[4], m[4], r[4];
    if (!Canonical(address, a) || !Canonical(mask, m)) return;
    // Well-formed texts give a well-formed address. A "255" among the first three mask octets
    // takes the address as written up to there, earlier octets included; behind the last such
    // octet every host bit is set, and the network bits of a partial octet are kept only when the
    // mask starts with a whole "255".
    FUZZ_CHECK(Canonical(o.address, r));
    int kept = -1;
    for (int i = 0; i < 3; ++i)
        if (m[i] == 255) kept = i;
    for (int i = 0; i < 4; ++i) {
        if (i <= kept) {
            FUZZ_CHECK(r[i] == a[i]);
        } else if (m[0] == 255 && m[i] != 255) {
            FUZZ_CHECK((r[i] & m[i]) == (a[i] & m[i]));
            FUZZ_CHECK((r[i] | m[i]) == 255);
        } else {
            FUZZ_CHECK(r[i] == 255);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    testsupport::FixedAdapters list;  // in place of the system's until the input is done
    std::vector<Outcome> outcomes;
    while (!in.Empty() && list.adapters.size() < 16) {
        std::string address = in.ShortChunk();
        std::string mask = in.ShortChunk();
        outcomes.push_back(Compute(address, mask));
        CheckOne(address, mask, outcomes.back());
        list.adapters.push_back({std::move(address), std::move(mask)});
    }

    // The list over the same adapters: the per-adapter results in order, skipping adapters
    // without an address, up to the first failure, whose number is the status.
    std::vector<std::string> addresses;
    const std::int32_t status = modNetworkAdapter::GetBroadcastAddresses(addresses);

    std::int32_t expectedStatus = -1;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < list.adapters.size(); ++i) {
        if (list.adapters[i].IpAddress == "0.0.0.0") continue;
        if (outcomes[i].raised) {
            expectedStatus = outcomes[i].number;
            break;
        }
        expected.push_back(outcomes[i].address);
        expectedStatus = 0;
    }
    FUZZ_CHECK(status == expectedStatus);
    if (status == 0) FUZZ_CHECK(addresses == expected);
    if (status == -1) FUZZ_CHECK(addresses.empty());
    return 0;
}
