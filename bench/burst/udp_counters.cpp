// Watches the UDP counters of the network namespace it runs in while a receiver drains a burst,
// so that the discovery client and the raw receiver are timed the same way from outside.
// InDatagrams grows when a program reads a datagram (a peek does not count), RcvbufErrors when a
// datagram arrives at a full receive buffer and is thrown away.
//
//   udp_counters [--period-us 200]
//
// Prints "ready" after its first sample, then samples until SIGTERM or SIGINT, and prints one line:
//   delivered=N dropped=D dropped_while_draining=W first_ms=F last_ms=L rate=R
// first_ms is the last sample before reading began, last_ms the sample where it ended (both since
// ready); rate = delivered / (last - first) in datagrams per second, 0 when nothing was read.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;
extern "C" void OnSignal(int) { g_stop = 1; }

struct Counters {
    long long inDatagrams = 0;
    long long rcvbufErrors = 0;
};

// The two "Udp:" lines of /proc/net/snmp: names, then values in the same order.
bool ReadCounters(Counters& c) {
    std::ifstream in("/proc/net/snmp");
    std::string line, names, values;
    while (std::getline(in, line)) {
        if (line.rfind("Udp: ", 0) != 0) continue;
        if (names.empty()) names = line;
        else {
            values = line;
            break;
        }
    }
    if (values.empty()) return false;
    std::istringstream n(names), v(values);
    std::string name, value;
    bool haveIn = false, haveErrors = false;
    while (n >> name && v >> value) {
        if (name == "InDatagrams") c.inDatagrams = std::atoll(value.c_str()), haveIn = true;
        else if (name == "RcvbufErrors") c.rcvbufErrors = std::atoll(value.c_str()), haveErrors = true;
    }
    return haveIn && haveErrors;
}

}  // namespace

int main(int argc, char** argv) {
    long periodUs = 200;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--period-us") periodUs = std::atol(argv[i + 1]);
        else {
            std::cerr << "usage: udp_counters [--period-us N]\n";
            return 2;
        }
    }
    if (periodUs <= 0) periodUs = 200;
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);

    using Clock = std::chrono::steady_clock;
    Counters base;
    if (!ReadCounters(base)) {
        std::cerr << "udp_counters: /proc/net/snmp has no UDP counters\n";
        return 2;
    }
    const auto start = Clock::now();
    std::cout << "ready" << std::endl;

    Counters now = base, previous = base;
    Clock::time_point previousAt = start, firstAt{}, lastAt{};
    long long droppedWhileDraining = 0;
    bool reading = false;
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::microseconds(periodUs));
        const auto at = Clock::now();
        if (!ReadCounters(now)) break;
        if (now.inDatagrams != previous.inDatagrams) {
            if (!reading) firstAt = previousAt, reading = true;
            lastAt = at;
            droppedWhileDraining = now.rcvbufErrors - base.rcvbufErrors;
        }
        previous = now;
        previousAt = at;
    }
    const long long delivered = now.inDatagrams - base.inDatagrams;
    const long long dropped = now.rcvbufErrors - base.rcvbufErrors;
    const auto ms = [&](Clock::time_point t) {
        return reading ? std::chrono::duration<double, std::milli>(t - start).count() : 0.0;
    };
    const double span = reading ? std::chrono::duration<double>(lastAt - firstAt).count() : 0.0;
    const double rate = span > 0 ? static_cast<double>(delivered) / span : 0.0;
    std::printf("delivered=%lld dropped=%lld dropped_while_draining=%lld first_ms=%.3f last_ms=%.3f rate=%.0f\n",
                delivered, dropped, droppedWhileDraining, ms(firstAt), ms(lastAt), rate);
    return 0;
}
