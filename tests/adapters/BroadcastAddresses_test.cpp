// The broadcast address list over an injected adapter list: the octet rule, the enumeration and
// the status the discovery client relies on.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "adapters/modNetworkAdapter.h"
#include "platform/ErrorValue.h"
#include "platform/NetworkAdapters.h"
#include "support/FixedAdapters.h"

namespace {

using platform::AdapterConfiguration;

using testsupport::FixedAdapters;

struct AddressCase {
    const char* address;
    const char* mask;
    const char* broadcast;
};

class BroadcastAddressRule : public ::testing::TestWithParam<AddressCase> {};

TEST_P(BroadcastAddressRule, OneAdapterGivesItsBroadcastAddress) {
    const AddressCase& c = GetParam();
    FixedAdapters adapters(std::vector<AdapterConfiguration>{{c.address, c.mask}});
    std::vector<std::string> list;
    ASSERT_EQ(modNetworkAdapter::GetBroadcastAddresses(list), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], c.broadcast) << c.address << " / " << c.mask;
}

INSTANTIATE_TEST_SUITE_P(Masks, BroadcastAddressRule, ::testing::Values(
    AddressCase{"192.168.1.10", "255.255.255.0", "192.168.1.255"},
    AddressCase{"10.1.2.3", "255.255.0.0", "10.1.255.255"},
    AddressCase{"172.16.5.9", "255.0.0.0", "172.255.255.255"},
    AddressCase{"10.0.0.7", "255.0.0.0", "10.255.255.255"},
    // A partial octet keeps the network's own bits, so the stations of the network are reached.
    AddressCase{"10.0.3.5", "255.255.254.0", "10.0.3.255"},
    AddressCase{"10.0.2.5", "255.255.254.0", "10.0.3.255"},
    AddressCase{"10.0.5.5", "255.255.252.0", "10.0.7.255"},
    AddressCase{"10.20.130.1", "255.255.128.0", "10.20.255.255"},
    AddressCase{"10.20.30.1", "255.240.0.0", "10.31.255.255"},
    AddressCase{"192.168.1.10", "255.255.255.128", "192.168.1.127"},
    AddressCase{"192.168.1.200", "255.255.255.128", "192.168.1.255"},
    AddressCase{"192.168.1.66", "255.255.255.192", "192.168.1.127"},
    AddressCase{"192.168.1.9", "255.255.255.252", "192.168.1.11"},
    // A host mask still answers with the whole last octet.
    AddressCase{"192.168.1.10", "255.255.255.255", "192.168.1.255"},
    // Masks that do not start with a whole octet broadcast everywhere.
    AddressCase{"192.168.1.10", "128.0.0.0", "255.255.255.255"},
    AddressCase{"192.168.1.10", "254.0.0.0", "255.255.255.255"},
    AddressCase{"192.168.1.10", "0.0.0.0", "255.255.255.255"},
    // The address's own prefix is copied as written, not rebuilt from numbers.
    AddressCase{"010.001.2.3", "255.255.0.0", "010.001.255.255"}));

TEST(BroadcastAddresses, AdaptersKeepEnumerationOrderAndDuplicates) {
    FixedAdapters adapters({{"192.168.1.10", "255.255.255.0"},
                            {"10.0.0.7", "255.0.0.0"},
                            {"192.168.1.11", "255.255.255.0"}});
    std::vector<std::string> list;
    ASSERT_EQ(modNetworkAdapter::GetBroadcastAddresses(list), 0);
    EXPECT_EQ(list, (std::vector<std::string>{"192.168.1.255", "10.255.255.255", "192.168.1.255"}));
}

TEST(BroadcastAddresses, AdaptersWithoutAddressLeaveNoElement) {
    FixedAdapters adapters({{"0.0.0.0", "0.0.0.0"}, {"10.1.2.3", "255.255.0.0"}, {"0.0.0.0", "255.0.0.0"}});
    std::vector<std::string> list;
    ASSERT_EQ(modNetworkAdapter::GetBroadcastAddresses(list), 0);
    EXPECT_EQ(list, (std::vector<std::string>{"10.1.255.255"}));
}

TEST(BroadcastAddresses, NothingToStoreGivesMinusOneAndLeavesTheListAlone) {
    for (const auto& configs : {std::vector<AdapterConfiguration>{},
                                std::vector<AdapterConfiguration>{{"0.0.0.0", "255.255.255.0"}}}) {
        FixedAdapters adapters(configs);
        std::vector<std::string> list;
        EXPECT_EQ(modNetworkAdapter::GetBroadcastAddresses(list), -1);
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(adapters.calls, 1);
    }
}

TEST(BroadcastAddresses, EnumerationFailureReturnsItsNumber) {
    FixedAdapters adapters(std::vector<AdapterConfiguration>{{"192.168.1.10", "255.255.255.0"}});
    adapters.failWith = platform::ADAPTER_ENUM_FAILED;
    std::vector<std::string> list;
    const auto status = modNetworkAdapter::GetBroadcastAddresses(list);
    EXPECT_EQ(status, platform::ADAPTER_ENUM_FAILED);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1);
    EXPECT_TRUE(list.empty());
}

std::string Dotted(std::uint32_t v) {
    return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 255) + "." + std::to_string((v >> 8) & 255) +
           "." + std::to_string(v & 255);
}

// For every network whose mask starts with a whole octet (and is not a single host), the address
// is the network's own broadcast address: all host bits set, network bits kept.
TEST(BroadcastAddressProperty, EqualsHostBitsSetForPrefixesFrom8To31) {
    std::mt19937 random(20240307);
    for (int prefix = 8; prefix <= 31; ++prefix) {
        const std::uint32_t mask = ~0u << (32 - prefix);
        for (int n = 0; n < 50; ++n) {
            const std::uint32_t address = static_cast<std::uint32_t>(random());
            EXPECT_EQ(modNetworkAdapter::GetBroadcastAddress(Dotted(address), Dotted(mask)), Dotted(address | ~mask))
                << Dotted(address) << " /" << prefix;
        }
    }
}

// Whatever the texts, the routine gives a text or raises an ErrorValue, nothing else.
TEST(BroadcastAddressProperty, ArbitraryTextsGiveTextOrErrorValue) {
    std::mt19937 random(7);
    const std::string alphabet = "0123456789.....255x -:";
    auto text = [&] {
        std::string t(random() % 20, ' ');
        for (char& c : t) c = alphabet[random() % alphabet.size()];
        return t;
    };
    for (int n = 0; n < 5000; ++n) {
        const std::string address = text(), mask = n % 2 ? text() : "255." + text();
        try {
            (void)modNetworkAdapter::GetBroadcastAddress(address, mask);
        } catch (const ErrorValue& e) {
            EXPECT_TRUE(e.Number == 5 || e.Number == 6 || e.Number == 13) << e.Number;
        } catch (...) {
            ADD_FAILURE() << "not an ErrorValue for [" << address << "] / [" << mask << "]";
        }
    }
}

struct BadCase {
    const char* address;
    const char* mask;
    int number;
};

class BroadcastAddressFailure : public ::testing::TestWithParam<BadCase> {};

// A text that cannot be cut into octets stops the routine with a runtime error; what was stored
// before stays, with the element being built left empty.
TEST_P(BroadcastAddressFailure, StopsWithRuntimeErrorAndKeepsEarlierElements) {
    const BadCase& c = GetParam();
    FixedAdapters adapters({{"192.168.1.10", "255.255.255.0"}, {c.address, c.mask}, {"10.0.0.1", "255.0.0.0"}});
    std::vector<std::string> list;
    EXPECT_EQ(modNetworkAdapter::GetBroadcastAddresses(list), c.number) << c.address << " / " << c.mask;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], "192.168.1.255");
    EXPECT_EQ(list[1], "");

    try {
        modNetworkAdapter::GetBroadcastAddress(c.address, c.mask);
        ADD_FAILURE() << "no error for " << c.address << " / " << c.mask;
    } catch (const ErrorValue& e) {
        EXPECT_EQ(e.Number, c.number);
        EXPECT_EQ(e.Description, RuntimeErrorText(c.number));
        EXPECT_FALSE(e.Source.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, BroadcastAddressFailure, ::testing::Values(
    BadCase{"fe80::1", "64", 5},            // a prefix length instead of a mask
    BadCase{"192.168.1.10", "64", 5},
    BadCase{"192.168.1.10", "255.255.255", 5},
    BadCase{"192.168", "255.255.255.0", 5},
    BadCase{"", "", 5},
    BadCase{"10.0.x.5", "255.255.254.0", 13},  // a partial octet needs the address's number
    BadCase{"10.0.999.5", "255.255.254.0", 6}));

}  // namespace
