// The real adapter source of this machine: whatever interfaces it has, it lists only IPv4 ones
// that are not loopback, each once, with a mask that is a run of leading ones. The same cases run
// against both backends: the interface list of Linux, and the system's list under Wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "adapters/modNetworkAdapter.h"
#include "platform/NetworkAdapters.h"
#include "platform/Winsock.h"

namespace {

// Dotted text to a value whose first byte is the most significant.
bool ParseIPv4(const std::string& text, std::uint32_t& value) {
    const std::uint32_t a = platform::inet_addr(text);
    if (a == platform::INADDR_NONE_VALUE && text != "255.255.255.255") return false;
    const auto* b = reinterpret_cast<const unsigned char*>(&a);
    value = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    return true;
}

TEST(NetworkAdaptersSource, ListsUsableIPv4AdaptersOnly) {
    const auto adapters = platform::NetworkAdapters().IPEnabledAdapters();
    std::set<std::string> seen;
    for (const auto& a : adapters) {
        std::uint32_t address = 0, mask = 0;
        ASSERT_TRUE(ParseIPv4(a.IpAddress, address)) << a.IpAddress;
        ASSERT_TRUE(ParseIPv4(a.IpSubNet, mask)) << a.IpSubNet;
        EXPECT_NE(address >> 24, 127u) << "loopback listed: " << a.IpAddress;
        const std::uint32_t hostBits = ~mask;
        EXPECT_EQ(hostBits & (hostBits + 1), 0u) << "mask is not contiguous: " << a.IpSubNet;
        EXPECT_TRUE(seen.insert(a.IpAddress).second) << "listed twice: " << a.IpAddress;
    }
}

// With the real source, each broadcast address lies inside its adapter's own network.
TEST(NetworkAdaptersSource, BroadcastAddressesCoverTheirNetworks) {
    const auto adapters = platform::NetworkAdapters().IPEnabledAdapters();
    std::vector<std::string> list;
    const auto status = modNetworkAdapter::GetBroadcastAddresses(list);
    std::size_t expected = 0;
    for (const auto& a : adapters) expected += a.IpAddress != "0.0.0.0";
    if (expected == 0) {
        EXPECT_EQ(status, -1);
        GTEST_SKIP() << "this machine has no IPv4 adapter besides loopback";
    }
    ASSERT_EQ(status, 0);
    ASSERT_EQ(list.size(), expected);
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        std::uint32_t address = 0, mask = 0, broadcast = 0;
        ASSERT_TRUE(ParseIPv4(adapters[i].IpAddress, address));
        ASSERT_TRUE(ParseIPv4(adapters[i].IpSubNet, mask));
        ASSERT_TRUE(ParseIPv4(list[i], broadcast));
        if ((mask >> 24) == 255 && mask != 0xFFFFFFFFu) {
            EXPECT_EQ(broadcast, address | ~mask) << adapters[i].IpAddress;
        }
    }
}

// Inside the end-to-end lab the adapters are known: the lab scenario names them, in the order
// they must come, as "address mask name" triples separated by ",".
TEST(NetworkAdaptersSource, MatchesTheAdaptersOfTheLab) {
    const char* expected = std::getenv("LUMORA_EXPECTED_ADAPTERS");
    if (!expected) GTEST_SKIP() << "runs inside the end-to-end lab";
    std::string listed;
    for (const auto& a : platform::NetworkAdapters().IPEnabledAdapters()) {
        if (!listed.empty()) listed += ',';
        listed += a.IpAddress + " " + a.IpSubNet + " " + a.Name;
    }
    EXPECT_EQ(listed, expected);
}

TEST(NetworkAdaptersSource, SetterInstallsAndRestores) {
    struct Empty : platform::NetworkAdapterServices {
        std::vector<platform::AdapterConfiguration> IPEnabledAdapters() override { return {{"1.2.3.4", "255.0.0.0"}}; }
    } replacement;
    platform::NetworkAdapterServices& real = platform::NetworkAdapters();
    EXPECT_EQ(platform::SetNetworkAdapters(&replacement), nullptr);
    EXPECT_EQ(&platform::NetworkAdapters(), &replacement);
    EXPECT_EQ(platform::SetNetworkAdapters(nullptr), &replacement);
    EXPECT_EQ(&platform::NetworkAdapters(), &real);
}

}  // namespace
