// A faulty or hostile station for the flood harness (run.sh): it answers every discovery request
// with distinct answers of the largest datagram size, sent to the requester as fast as the system
// takes them, for a given time. Each answer is a well-formed entry with its own name, padded to
// the size, so that the client can drop none of them as a duplicate.
//
//   flood_station [--port 3600] [--seconds 3] [--size 65507]
//
// Prints "ready" once it listens, then one line per request when its flood ends:
//   flooded=N to=ADDRESS:PORT
// Exit status 0 on SIGTERM or SIGINT, 2 on a bad option or a socket that cannot be made.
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

struct Options {
    int port = 3600;
    int seconds = 3;
    int size = 65507;
};

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) return false;
        const int value = std::atoi(argv[++i]);
        if (name == "--port") o.port = value;
        else if (name == "--seconds") o.seconds = value;
        else if (name == "--size") o.size = value;
        else return false;
    }
    return o.port > 0 && o.port <= 65535 && o.seconds > 0 && o.size >= 64 && o.size <= 65507;
}

bool IsRequest(const std::string& text) {
    return text.ends_with("|CLIENT|FIND") || text.ends_with("|CLIENT|EXTFIND");
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::cerr << "usage: flood_station [--port N] [--seconds N] [--size 64..65507]\n";
        return 2;
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    const SOCKET s = socket(WS_AF_INET, WS_SOCK_DGRAM, WS_IPPROTO_UDP);
    if (s == INVALID_SOCKET || setsockopt(s, WS_SOL_SOCKET, WS_SO_REUSEADDR, 1) == SOCKET_ERROR ||
        bind(s, SockAddrIn{0, static_cast<std::uint16_t>(o.port)}) == SOCKET_ERROR) {
        std::cerr << "flood_station: no socket (Winsock error " << WSAGetLastError() << ")\n";
        return 2;
    }
    std::uint32_t nonBlocking = 1;
    ioctlsocket(s, WS_FIONBIO, &nonBlocking);
    // A client whose wait is over refuses the rest of the flood; that must not end it (Windows
    // would report each refusal as 10054 on the next send).
    (void)WSAIoctl(s, WS_SIO_UDP_CONNRESET, 0);
    std::cout << "ready" << std::endl;

    using Clock = std::chrono::steady_clock;
    std::vector<std::uint8_t> buffer(65536);
    std::vector<std::uint8_t> answer(static_cast<std::size_t>(o.size), 'x');
    unsigned long long counter = 0;
    while (!g_stop) {
        PollItem wait{s, true, false};
        if (PollSockets({&wait, 1}, 200) <= 0) continue;
        SockAddrIn from;
        const int got = recvfrom(s, buffer, 0, &from);
        if (got == SOCKET_ERROR || !IsRequest(std::string(buffer.begin(), buffer.begin() + got))) continue;

        long flooded = 0;
        const auto end = Clock::now() + std::chrono::seconds(o.seconds);
        while (!g_stop && Clock::now() < end) {
            // Distinct from every earlier one: the counter is the station's name.
            const std::string head = "KPS|SERVER|flood:3500|KORVAN|FLOOD-" + std::to_string(++counter) + "||";
            std::copy(head.begin(), head.end(), answer.begin());
            if (sendto(s, answer, 0, from) != SOCKET_ERROR) {
                ++flooded;
                continue;
            }
            if (WSAGetLastError() != WSAEWOULDBLOCK) break;
            PollItem room{s, false, true};
            PollSockets({&room, 1}, 10);
        }
        std::printf("flooded=%ld to=%s:%d\n", flooded, inet_ntoa(from.address).c_str(), from.port);
        std::fflush(stdout);
    }
    closesocket(s);
    return 0;
}
