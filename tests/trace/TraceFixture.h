#pragma once
// Shared set-up for the trace suites: a temporary application folder with a fixed clock, a
// documents folder inside it, and the module state reset before and after each test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "support/TempAppFolder.h"
#include "support/TraceReader.h"
#include "trace/Trace.h"

namespace tracetest {

inline platform::DateTime At(int h, int m, int s, int ms = 0) { return {2024, 3, 7, h, m, s, ms}; }

// A clock that hands out the given times in order and then keeps the last one; the UTC clock
// may be set apart to show which clock each field comes from.
class ScriptedClock : public testsupport::TempAppFolder {
public:
    std::deque<platform::DateTime> localTimes;
    std::optional<platform::DateTime> utc;
    std::optional<bool> nt6;

    platform::DateTime LocalTime() override {
        if (localTimes.empty()) return TempAppFolder::LocalTime();
        platform::DateTime t = localTimes.front();
        if (localTimes.size() > 1) localTimes.pop_front();
        return t;
    }
    platform::DateTime SystemTime() override { return utc ? *utc : TempAppFolder::SystemTime(); }
    bool IsNT6OrLater() override { return nt6 ? *nt6 : TempAppFolder::IsNT6OrLater(); }
    // Sleeps are not slept: they move a clock of their own, which the waits read.
    void Sleep(std::uint32_t milliseconds) override { slept += std::chrono::milliseconds(milliseconds); }
    std::chrono::steady_clock::time_point Now() override { return start_ + slept; }
    std::chrono::milliseconds slept{0};

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

class TraceTest : public ::testing::Test {
protected:
    TraceTest() {
        Trace::ResetForTests();
        app.clock = At(9, 5, 3, 7);
        app.admin = false;
        std::filesystem::create_directories(app.Path() / "docs");
        app.documents = (app.Path() / "docs").string();
    }
    ~TraceTest() override { Trace::ResetForTests(); }

    void Settings(const std::string& lines) const { app.WriteFile("lumora.inix", "[TRACE]\r\n" + lines); }
    // Settings for a fixed-name file "run.logx" in <app>/logs.
    void FixedFileSettings(int level) const {
        std::filesystem::create_directories(app.Path() / "logs");
        Settings("LEVEL=" + std::to_string(level) + "\r\nCOPIES=0\r\nFOLDER=" + (app.Path() / "logs").string() +
                 "\r\nFILE=run\r\n");
    }
    std::filesystem::path FixedFile() const { return app.Path() / "logs" / "run.logx"; }

    static std::string Bytes(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void Overwrite(const std::filesystem::path& p, const std::string& bytes) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // xmllint's verdict on a file; empty when it is accepted.
    static std::string XmlLint(const std::filesystem::path& p) {
        const std::string out = p.string() + ".lint";
        const int rc = std::system(("xmllint --noout '" + p.string() + "' >'" + out + "' 2>&1").c_str());
        std::string message = Bytes(out);
        std::filesystem::remove(out);
        return rc == 0 ? std::string() : "xmllint: " + std::to_string(rc) + " " + message;
    }
    static std::string XPath(const std::filesystem::path& p, const std::string& expr) {
        const std::string out = p.string() + ".xpath";
        std::system(("xmllint --xpath '" + expr + "' '" + p.string() + "' >'" + out + "' 2>&1").c_str());
        std::string text = Bytes(out);
        std::filesystem::remove(out);
        if (!text.empty() && text.back() == '\n') text.pop_back();  // some versions end the result with a line
        return text;
    }

    ScriptedClock app;
};

}  // namespace tracetest
