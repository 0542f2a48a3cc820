#include "adapters/modNetworkAdapter.h"

#include <string_view>

#include "platform/ErrorValue.h"
#include "platform/NetworkAdapters.h"
#include "trace/Trace.h"

namespace modNetworkAdapter {

namespace {

constexpr const char* SOURCE = "modNetworkAdapter.GetBroadcastAddresses";

// Position of the next "." at or after `from`; cutting a text at a "." that is not there is the
// classic invalid-argument failure.
std::size_t NextDot(const std::string& text, std::size_t from) {
    const auto dot = text.find('.', from);
    if (dot == std::string::npos) throw ErrorValue::Runtime(5, SOURCE);
    return dot;
}

// A whole number written in decimal digits only, or -1.
int OctetValue(std::string_view text) {
    if (text.empty() || text.size() > 3) return -1;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The octet for a mask octet that keeps only part of the address: the address's own network bits
// with every host bit set. Only masks that start with a whole "255" octet get it; anything else
// keeps the plain "255" of the textual rule.
std::string PartialOctet(std::string_view addressOctet, std::string_view maskOctet, bool maskStartsWhole) {
    const int mask = OctetValue(maskOctet);
    if (!maskStartsWhole || mask <= 0 || mask >= 255) return "255";
    const int address = OctetValue(addressOctet);
    if (address < 0) throw ErrorValue::Runtime(13, SOURCE);
    if (address > 255) throw ErrorValue::Runtime(6, SOURCE);
    return std::to_string(address | (255 - mask));
}

// A site that names an adapter it does not have (a typing error, an adapter that is gone) gets
// to know why nothing is asked there, without stopping the discovery.
void TraceUnmatchedEntries(const modAdapterChoice::AdapterChoice& choice,
                           const std::vector<platform::AdapterConfiguration>& adapters) {
    auto traceList = [&adapters](const char* key, const std::vector<std::string>& entries) {
        for (const auto& entry : entries) {
            std::string problem;
            if (!modAdapterChoice::CheckEntry(entry, problem)) {
                Trace::WriteTrace(2, SOURCE, std::string(key) + ": " + problem);
                continue;
            }
            bool matched = false;
            for (const auto& adapter : adapters) matched = matched || modAdapterChoice::EntryMatches(entry, adapter);
            if (!matched) Trace::WriteTrace(2, SOURCE, std::string(key) + ": [" + entry + "] matches no adapter");
        }
    };
    traceList("ADAPTERS", choice.Adapters);
    traceList("SKIP", choice.Skip);
}

}  // namespace

std::string GetBroadcastAddress(const std::string& ipAddress, const std::string& subnetMask) {
    if (subnetMask == "0.0.0.0") return "255.255.255.255";

    std::string result;
    std::size_t addressStart = 0, maskStart = 0;
    bool maskStartsWhole = false;
    for (int k = 1; k <= 3; ++k) {
        const std::size_t maskDot = NextDot(subnetMask, maskStart);
        const std::size_t addressDot = NextDot(ipAddress, addressStart);
        const std::string_view maskOctet(subnetMask.data() + maskStart, maskDot - maskStart);
        const std::string_view addressOctet(ipAddress.data() + addressStart, addressDot - addressStart);
        if (k == 1) maskStartsWhole = maskOctet == "255";
        if (maskOctet == "255") {
            // The whole prefix of the address as written, up to this octet.
            result = ipAddress.substr(0, addressDot);
        } else {
            if (!result.empty()) result += '.';
            result += PartialOctet(addressOctet, maskOctet, maskStartsWhole);
        }
        maskStart = maskDot + 1;
        addressStart = addressDot + 1;
    }
    // The last octet is always host part unless a partial mask octet keeps some of its bits.
    result += '.';
    result += PartialOctet(std::string_view(ipAddress).substr(addressStart),
                           std::string_view(subnetMask).substr(maskStart), maskStartsWhole);
    return result;
}

std::int32_t GetBroadcastAddresses(std::vector<std::string>& addresses,
                                   const modAdapterChoice::AdapterChoice& choice) {
    std::int32_t status = -1;
    std::size_t n = 0;
    try {
        const auto adapters = platform::NetworkAdapters().IPEnabledAdapters();
        if (!choice.Empty()) TraceUnmatchedEntries(choice, adapters);
        for (const auto& adapter : adapters) {
            if (adapter.IpAddress == "0.0.0.0") continue;  // an adapter without an address
            if (modAdapterChoice::LeftOut(choice, adapter) != modAdapterChoice::LeftOutBy::None) continue;
            addresses.resize(n + 1);
            addresses[n] = GetBroadcastAddress(adapter.IpAddress, adapter.IpSubNet);
            ++n;
            status = 0;
        }
    } catch (const ErrorValue& e) {
        status = e.Number;
    } catch (...) {
        status = PendingError().Number;
    }
    return status;
}

std::int32_t ListAdapters(const modAdapterChoice::AdapterChoice& choice, std::vector<AdapterListing>& listing) {
    try {
        for (const auto& adapter : platform::NetworkAdapters().IPEnabledAdapters()) {
            if (adapter.IpAddress == "0.0.0.0") continue;
            AdapterListing item{adapter, {}, modAdapterChoice::LeftOut(choice, adapter)};
            try {
                item.BroadcastAddress = GetBroadcastAddress(adapter.IpAddress, adapter.IpSubNet);
            } catch (const ErrorValue&) {
                // Shown without one; the discovery itself stops on such an adapter.
            }
            listing.push_back(std::move(item));
        }
    } catch (const ErrorValue& e) {
        listing.clear();
        return e.Number;
    }
    return 0;
}

}  // namespace modNetworkAdapter
