#pragma once
// Shared set-up of the fault suites: a temporary application folder with a fixed computer name, a
// key file of our own, tracing at level 6 into <app>/logs/run.logx, and an adapter list of the
// tests' own (empty: nothing is ever broadcast to a real network).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "discovery/ProtectionManager.h"
#include "discovery/ProtectionManagerTesting.h"
#include "platform/NetworkAdapters.h"
#include "support/TempAppFolder.h"
#include "support/TraceReader.h"
#include "trace/Trace.h"

namespace faulttest {

namespace fs = std::filesystem;

inline const char* const COMPUTER = "STATION-7";

// Retries of the file helpers are counted, not slept.
class AppFolder : public testsupport::TempAppFolder {
public:
    std::vector<std::uint32_t> sleeps;
    void Sleep(std::uint32_t milliseconds) override { sleeps.push_back(milliseconds); }
};

class NoAdapters : public platform::NetworkAdapterServices {
public:
    std::vector<platform::AdapterConfiguration> IPEnabledAdapters() override { return {}; }
};

// Byte values "a,b,c,..." for a key file.
inline std::string KeyList(int count, int seed) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        if (i) s += ",";
        s += std::to_string((seed + i * 37) % 256);
    }
    return s;
}

inline std::string GoodKeyFile() {
    return "[CIPHER]\r\nIV=00112233445566778899AABBCCDDEEFF\r\n"
           "KEY=000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\r\n"
           "[KPS]\r\nKEY=" + KeyList(32, 5) + "\r\nIV=" + KeyList(16, 200) + "\r\n";
}

inline std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void Overwrite(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class FaultTest : public ::testing::Test {
protected:
    FaultTest() {
        Trace::ResetForTests();
        app.computerName = COMPUTER;
        app.admin = false;
        app.WriteFile("Lumora.keys", GoodKeyFile());
        fs::create_directories(LogFolder());
        TraceSettings(LogFolder().string());
        previousAdapters = platform::SetNetworkAdapters(&adapters);
    }
    ~FaultTest() override {
        platform::SetNetworkAdapters(previousAdapters);
        Trace::ResetForTests();
    }

    fs::path LogFolder() const { return app.Path() / "logs"; }
    fs::path TraceFile() const { return LogFolder() / "run.logx"; }
    void TraceSettings(const std::string& folder, int level = 6) const {
        app.WriteFile("lumora.inix", "[TRACE]\r\nLEVEL=" + std::to_string(level) + "\r\nCOPIES=0\r\nFOLDER=" + folder +
                                         "\r\nFILE=run\r\n");
    }

    std::vector<testsupport::TraceItem> Items() const {
        if (!fs::exists(TraceFile())) return {};
        return testsupport::ReadTraceItems(TraceFile());
    }
    std::vector<testsupport::TraceItem> ItemsOf(const std::string& source) const {
        return testsupport::ItemsOf(Items(), source);
    }
    bool HasItem(int level, const std::string& source, const std::string& text) const {
        return testsupport::HasItem(Items(), level, source, text);
    }

    AppFolder app;
    NoAdapters adapters;
    platform::NetworkAdapterServices* previousAdapters = nullptr;
};

}  // namespace faulttest
