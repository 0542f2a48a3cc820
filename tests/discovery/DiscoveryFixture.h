#pragma once
// Shared set-up of the discovery client suites: a temporary application folder with a fixed
// computer name, a key file of our own, tracing at a chosen level into a fixed file, and a fixed
// adapter list (loopback only, never a real network).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cipher/modCrypter.h"
#include "discovery/BrandTable.h"
#include "discovery/ExtendedQuery.h"
#include "discovery/ProtectionManager.h"
#include "discovery/ProtectionManagerTesting.h"
#include "support/FixedAdapters.h"
#include "support/KeyFile.h"
#include "support/LoopbackPeer.h"
#include "support/TempAppFolder.h"
#include "support/TraceReader.h"
#include "trace/Trace.h"

namespace discoverytest {

using testsupport::LoopbackTcpPeer;
using testsupport::LoopbackUdpPeer;
using testsupport::TraceItem;

using testsupport::LoopbackAdapter;

inline const char* const COMPUTER = "STATION-7";

class DiscoveryTest : public ::testing::Test {
protected:
    explicit DiscoveryTest(int traceLevel = 6) {
        Trace::ResetForTests();
        app.computerName = COMPUTER;
        // Key material for KPS and MPS made up for the tests, not the shipped file's.
        testsupport::TestKeyFile(true).WriteTo(app);
        std::filesystem::create_directories(app.Path() / "logs");
        if (traceLevel > 0)
            app.WriteFile("lumora.inix", "[TRACE]\r\nLEVEL=" + std::to_string(traceLevel) + "\r\nCOPIES=0\r\nFOLDER=" +
                                             (app.Path() / "logs").string() + "\r\nFILE=run\r\n");
    }
    ~DiscoveryTest() override {
        Trace::ResetForTests();
    }

    // The items written so far; none before the first client started tracing.
    std::vector<TraceItem> Items() const {
        const auto file = app.Path() / "logs" / "run.logx";
        if (!std::filesystem::exists(file)) return {};
        return testsupport::ReadTraceItems(file);
    }

    // The items of one source, in order.
    std::vector<TraceItem> ItemsOf(const std::string& source) const { return testsupport::ItemsOf(Items(), source); }

    bool HasItem(int level, const std::string& source, const std::string& text) const {
        return testsupport::HasItem(Items(), level, source, text);
    }

    // The key texts a station of the brand holds (read from the same key file).
    static std::string KeyOf(const std::string& brand) {
        BrandTable table;
        table.LoadBrandTable();
        return table.GetBrandKeyHex(brand);
    }
    static std::string IvOf(const std::string& brand) {
        BrandTable table;
        table.LoadBrandTable();
        return table.GetBrandIvHex(brand);
    }

    // The extended query on its own, over the brand table of the suite's key file, with tracing
    // started as a client starts it.
    ExtendedQuery& Query() {
        Trace::InitTrace(0, "", "", -1);
        brands.LoadBrandTable();
        queries.push_back(std::make_unique<ExtendedQuery>(brands));
        return *queries.back();
    }

    testsupport::TempAppFolder app{"lumora"};
    testsupport::FixedAdapters adapterList;  // the adapters the client sees: set by each test
    BrandTable brands;
    std::vector<std::unique_ptr<ExtendedQuery>> queries;  // after the table they read
};

// Encryption as a station of the brand does it, with the brand's key texts.
inline std::string Encrypt(const std::string& plain, const std::string& iv, const std::string& key) {
    modCrypter::ByteArray out;
    EXPECT_EQ(modCrypter::EncryptPayload(modCrypter::TextToBytes(plain), out, iv, key, false), 0);
    return modCrypter::BytesToText(out);
}

inline bool Decrypt(const std::string& cipher, const std::string& iv, const std::string& key, std::string& plain) {
    modCrypter::ByteArray out;
    if (modCrypter::DecryptPayload(modCrypter::TextToBytes(cipher), out, iv, key, false) != 0) return false;
    plain = modCrypter::BytesToText(out);
    return true;
}

}  // namespace discoverytest
