// The floor the discovery client is measured against: one UDP socket, one discovery request, then
// a plain loop of recvfrom until the line has been quiet for a while. No message loop, no events,
// no collection: whatever the client costs on top of this is its own.
//
//   raw_receiver --host ADDRESS [--port 3600] [--request TEXT] [--quiet-ms 500] [--max-ms 20000]
//
// Prints one line: received=N distinct=D first_ms=F last_ms=L rate=R (datagrams per second
// between the first and the last, 0 below two datagrams). Exit status 0, or 2 on a bad option or
// a socket that cannot be made.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/Winsock.h"

using namespace platform;

namespace {

struct Options {
    std::string host;
    int port = 3600;
    std::string request = "KPS|CLIENT|FIND";
    int quietMs = 500;
    int maxMs = 20000;
};

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (name == "--host") o.host = value;
        else if (name == "--port") o.port = std::atoi(value.c_str());
        else if (name == "--request") o.request = value;
        else if (name == "--quiet-ms") o.quietMs = std::atoi(value.c_str());
        else if (name == "--max-ms") o.maxMs = std::atoi(value.c_str());
        else return false;
    }
    return !o.host.empty() && o.port > 0 && o.port <= 65535 && o.quietMs > 0 && o.maxMs > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::cerr << "usage: raw_receiver --host ADDRESS [--port N] [--request TEXT] [--quiet-ms N] [--max-ms N]\n";
        return 2;
    }
    const SOCKET s = socket(WS_AF_INET, WS_SOCK_DGRAM, WS_IPPROTO_UDP);
    if (s == INVALID_SOCKET || setsockopt(s, WS_SOL_SOCKET, WS_SO_BROADCAST, 1) == SOCKET_ERROR ||
        bind(s, SockAddrIn{0, 0}) == SOCKET_ERROR) {
        std::cerr << "raw_receiver: no socket (Winsock error " << WSAGetLastError() << ")\n";
        return 2;
    }
    std::uint32_t nonBlocking = 1;
    ioctlsocket(s, WS_FIONBIO, &nonBlocking);

    const std::vector<std::uint8_t> request(o.request.begin(), o.request.end());
    if (sendto(s, request, 0, o.host, o.port) == SOCKET_ERROR) {
        std::cerr << "raw_receiver: request not sent (Winsock error " << WSAGetLastError() << ")\n";
        closesocket(s);
        return 2;
    }

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    Clock::time_point first{}, last{};
    long received = 0;
    std::unordered_set<std::string> distinct;
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
        const auto now = Clock::now();
        const auto limit = received == 0 ? start + std::chrono::milliseconds(o.maxMs)
                                         : last + std::chrono::milliseconds(o.quietMs);
        if (now >= limit || now >= start + std::chrono::milliseconds(o.maxMs)) break;
        PollItem item{s, true, false};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - now).count();
        if (PollSockets(std::span<PollItem>(&item, 1), static_cast<int>(left)) <= 0) continue;
        for (;;) {
            SockAddrIn from;
            const int got = recvfrom(s, buffer, 0, &from);
            if (got == SOCKET_ERROR) break;
            last = Clock::now();
            if (received++ == 0) first = last;
            distinct.emplace(buffer.begin(), buffer.begin() + got);
        }
    }
    closesocket(s);

    const auto ms = [&](Clock::time_point t) {
        return received == 0 ? 0.0 : std::chrono::duration<double, std::milli>(t - start).count();
    };
    const double span = std::chrono::duration<double>(last - first).count();
    const double rate = received >= 2 && span > 0 ? static_cast<double>(received - 1) / span : 0.0;
    std::printf("received=%ld distinct=%zu first_ms=%.3f last_ms=%.3f rate=%.0f\n", received, distinct.size(),
                ms(first), ms(last), rate);
    return 0;
}
