// A listener for the end-to-end tests: it binds one UDP address and port and prints every datagram
// it receives, one line each: sender address, sender port, length, payload in hex, and the time of
// arrival in milliseconds of the system clock (comparable between listeners). Bound to a broadcast address it sees only datagrams sent to that address.
// Prints "ready" once bound; ends on SIGINT or SIGTERM, or after --count datagrams.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/Winsock.h"

using namespace platform;

namespace {
volatile std::sig_atomic_t g_stop = 0;
extern "C" void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    std::string address = "0.0.0.0";
    int port = 0;
    long count = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--bind") address = argv[i + 1];
        else if (opt == "--port") port = std::atoi(argv[i + 1]);
        else if (opt == "--count") count = std::atol(argv[i + 1]);
        else {
            std::cerr << "udp_listener: unknown option " << opt << "\n";
            return 2;
        }
    }
    if (port <= 0 || port > 65535) {
        std::cerr << "usage: udp_listener --bind ADDRESS --port N [--count N]\n";
        return 2;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    const SOCKET s = socket(WS_AF_INET, WS_SOCK_DGRAM, WS_IPPROTO_UDP);
    if (s == INVALID_SOCKET ||
        bind(s, SockAddrIn{inet_addr(address), static_cast<std::uint16_t>(port)}) == SOCKET_ERROR) {
        std::cerr << "udp_listener: cannot bind " << address << ":" << port << " (Winsock error "
                  << WSAGetLastError() << ")\n";
        return 2;
    }
    std::uint32_t nonBlocking = 1;
    ioctlsocket(s, WS_FIONBIO, &nonBlocking);
    std::cout << "ready" << std::endl;

    std::vector<std::uint8_t> buffer(65536);
    long seen = 0;
    while (!g_stop && (count < 0 || seen < count)) {
        PollItem item{s, true, false};
        PollSockets(std::span<PollItem>(&item, 1), 200);
        for (;;) {
            std::string fromIp;
            int fromPort = 0;
            const int got = recvfrom(s, buffer, 0, fromIp, fromPort);
            if (got == SOCKET_ERROR) break;
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch()).count();
            std::string hex;
            char digits[3];
            for (int k = 0; k < got; ++k) {
                std::snprintf(digits, sizeof digits, "%02x", buffer[static_cast<std::size_t>(k)]);
                hex += digits;
            }
            std::cout << fromIp << ' ' << fromPort << ' ' << got << ' ' << (hex.empty() ? "-" : hex) << ' ' << ms
                      << std::endl;
            ++seen;
        }
    }
    closesocket(s);
    return 0;
}
