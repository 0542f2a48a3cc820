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
#include "support/FixedAdapters.h"
#include "support/KeyFile.h"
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
        testsupport::TestKeyFile().WriteTo(app);
        fs::create_directories(LogFolder());
        TraceSettings(LogFolder().string());
    }
    ~FaultTest() override {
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
    testsupport::FixedAdapters adapters;  // none: nothing is ever broadcast
};

}  // namespace faulttest
