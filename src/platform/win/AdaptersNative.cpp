// GetAdaptersAddresses rather than GetAdaptersInfo: it gives the connection's name (FriendlyName)
// beside the IPv4 addresses and their prefix lengths, and the state of each adapter.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <vector>

#include "platform/win/Native.h"

namespace platform::win {

namespace {

// Reads the four bytes in memory order, which for a network-order address is the dotted order.
std::string Dotted(std::uint32_t networkOrder) {
    const auto* b = reinterpret_cast<const unsigned char*>(&networkOrder);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

// A null, empty or unconvertible text gives an empty string. The first call counts the terminating
// NUL in n, so the string is one shorter and the second call writes that NUL into the slot
// std::string keeps past its end.
std::string Ansi(const wchar_t* text) {
    if (!text || !*text) return {};
    const int n = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n - 1), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::string MaskOf(unsigned prefix) {
    const std::uint32_t hostOrder = prefix == 0 ? 0u : prefix >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - prefix)) - 1u);
    return Dotted(::htonl(hostOrder));
}

}  // namespace

// Only a failed system call returns false with a message; no adapters at all is still success with
// an empty list.
bool ListAdapters(std::vector<Adapter>& adapters, std::string& error) {
    adapters.clear();
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    // On ERROR_BUFFER_OVERFLOW the call writes the size it needs into size, so the next pass
    // resizes to it; the retries cover adapters added between calls.
    for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        rc = ::GetAdaptersAddresses(AF_INET, flags, nullptr,
                                    reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    // ERROR_NO_DATA means no IPv4 adapter exists, so the cleared list is returned as success.
    if (rc == ERROR_NO_DATA) return true;
    if (rc != NO_ERROR) {
        error = "The network adapters cannot be listed (system error " + std::to_string(rc) + ")";
        return false;
    }
    for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next) {
        // Loopback adapters and those not up are skipped.
        if (a->IfType == IF_TYPE_SOFTWARE_LOOPBACK || a->OperStatus != IfOperStatusUp) continue;
        for (const IP_ADAPTER_UNICAST_ADDRESS* u = a->FirstUnicastAddress; u; u = u->Next) {
            const sockaddr* sa = u->Address.lpSockaddr;
            if (!sa || sa->sa_family != AF_INET) continue;
            const auto* sin = reinterpret_cast<const sockaddr_in*>(sa);
            adapters.push_back(Adapter{Ansi(a->FriendlyName), Dotted(sin->sin_addr.s_addr), MaskOf(u->OnLinkPrefixLength)});
            break;  // only the first IPv4 address of an adapter counts
        }
    }
    return true;
}

}  // namespace platform::win
