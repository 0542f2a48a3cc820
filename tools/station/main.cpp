// lumora-station: a stand-in for the protection service, for tests, benchmarks, the demo and for
// administrators who check a network.
#include <csignal>
#include <iostream>

#include "Station.h"
#include "StationOptions.h"
#include "platform/ErrorValue.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
extern "C" void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    StationOptions options;
    std::string error;
    if (!ParseStationOptions(argc, argv, options, error)) {
        std::cerr << "lumora-station: " << error << "\n";
        return 2;
    }
    if (options.Help) {
        std::cout << StationUsage();
        return 0;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    try {
        Station station(options);
        station.Open();
        std::cerr << "lumora-station: listening";
        if (options.Udp) std::cerr << " udp " << options.Bind << ":" << station.UdpPort();
        if (options.Tcp) std::cerr << " tcp " << options.Bind << ":" << station.TcpPort();
        std::cerr << std::endl;
        std::cout << "ready" << std::endl;
        station.Serve(g_stop);
        std::cerr << station.Summary() << std::endl;
    } catch (const ErrorValue& e) {
        std::cerr << "lumora-station: error " << e.Number << " (" << e.Source << "): " << e.Description << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "lumora-station: " << e.what() << "\n";
        return 2;
    }
    return 0;
}
