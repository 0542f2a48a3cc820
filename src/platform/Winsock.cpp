// The rules of the address texts and the host look-ups, the same over either backend: texts are
// read up to their first NUL as the C calls read them, the empty host name is the local host, a
// dotted address needs no look-up, and tests answer look-ups from a table of their own.
#include "platform/Winsock.h"

#include <utility>

#include "platform/Backend.h"

namespace platform {

namespace {

HostLookup g_hostLookup;

int Fail(int winsockError) {
    WSASetLastError(winsockError);
    return SOCKET_ERROR;
}

// Text up to the first NUL, as the C calls see it.
std::string CText(std::string_view text) {
    const auto nul = text.find('\0');
    return std::string(nul == std::string_view::npos ? text : text.substr(0, nul));
}

// The limited broadcast is an address though its value is the one that says "no address".
bool IsDottedAddress(const std::string& text) {
    return !text.empty() && (backend::ParseAddress(text) != INADDR_NONE_VALUE || text == "255.255.255.255");
}

// The system's resolver over IPv4, each address once.
int LookUpIPv4(const std::string& name, std::vector<std::uint32_t>& addresses) {
    std::vector<std::string> texts;
    if (const int rc = backend::LookUpTexts(name, "", WS_AF_INET, false, texts)) return rc;
    for (const std::string& text : texts) addresses.push_back(backend::ParseAddress(text));
    return 0;
}

}  // namespace

std::string GetHostNameText() {
    char name[256] = {};
    if (gethostname(std::span<char>(name, sizeof name)) != 0) return {};
    return name;
}

std::uint32_t inet_addr(std::string_view text) {
    const std::string c = CText(text);
    if (c.empty()) return INADDR_NONE_VALUE;
    return backend::ParseAddress(c);
}

std::string inet_ntoa(std::uint32_t address) {
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

// A text that is no address is refused, never taken for the value inet_addr gives it, which is the
// limited broadcast: nothing is sent.
int sendto(SOCKET s, std::span<const std::uint8_t> bytes, int flags, std::string_view ip, int port) {
    const std::string text = CText(ip);
    if (!IsDottedAddress(text)) return Fail(WSAEINVAL);
    if (port < 0 || port > 65535) return Fail(WSAEINVAL);
    return sendto(s, bytes, flags, SockAddrIn{backend::ParseAddress(text), static_cast<std::uint16_t>(port)});
}

int recvfrom(SOCKET s, std::span<std::uint8_t> buffer, int flags, std::string& fromIp, int& fromPort) {
    SockAddrIn from;
    const int r = recvfrom(s, buffer, flags, &from);
    if (r != SOCKET_ERROR || WSAGetLastError() == WSAEMSGSIZE) {
        fromIp = inet_ntoa(from.address);
        fromPort = from.port;
    }
    return r;
}

int gethostbyname(std::string_view name, std::vector<std::uint32_t>& addresses) {
    addresses.clear();
    const std::string host = CText(name);
    if (IsDottedAddress(host)) {
        addresses.push_back(backend::ParseAddress(host));
        return 0;
    }
    // The empty name is the local host.
    const std::string looked = host.empty() ? GetHostNameText() : host;
    if (looked.empty()) return Fail(WSANO_DATA);
    int rc = g_hostLookup ? g_hostLookup(looked, addresses) : LookUpIPv4(looked, addresses);
    if (rc == 0 && addresses.empty()) rc = WSANO_DATA;
    if (rc != 0) {
        addresses.clear();
        return Fail(rc);
    }
    return 0;
}

int GetAddressTexts(std::string_view host, std::string_view port, int family, int flags,
                    std::vector<std::string>& texts) {
    texts.clear();
    const std::string h = CText(host);
    const std::string p = CText(port);
    if (g_hostLookup && family == WS_AF_INET && !h.empty() && !IsDottedAddress(h)) {
        std::vector<std::uint32_t> addresses;
        if (int rc = g_hostLookup(h, addresses)) return rc;
        for (std::uint32_t a : addresses) texts.push_back(inet_ntoa(a));
        return 0;
    }
    return backend::LookUpTexts(h, p, family, (flags & WS_AI_PASSIVE) != 0, texts);
}

HostLookup SetHostLookup(HostLookup lookup) { return std::exchange(g_hostLookup, std::move(lookup)); }

}  // namespace platform
