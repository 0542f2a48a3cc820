/*
 * Checks the rule that turns a host name into a computer name (first label, cut to 15 characters,
 * upper-cased in the code page), both on fixed cases and against the name this machine reports.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/System.h"
#include "platform/Winsock.h"
#include "support/LoopbackPeer.h"

namespace {

TEST(ComputerName, IsTheFirstLabelOfTheHostNameCutAndUpperCased) {
    struct Case {
        std::string host, name;
    };
    const Case cases[] = {
        {"vm", "VM"},
        {"MiXeD-42", "MIXED-42"},
        {"ws01.corp.example", "WS01"},
        {"abcdefghijklmno", "ABCDEFGHIJKLMNO"},               // 15: whole
        {"abcdefghijklmnop", "ABCDEFGHIJKLMNO"},              // 16: cut
        {"averyveryverylonghostname.corp", "AVERYVERYVERYLO"},
        {"short.averyveryverylongdomain", "SHORT"},
        {"citt\xE0", "CITT\xC0"},                             // the code page's upper case
        {".leading", ""},
        {"", ""},
    };
    // The cut comes after the first label is taken: "short.averyveryverylongdomain" gives "SHORT",
    // and ".leading" has an empty first label, so an empty name.
    for (const auto& c : cases) EXPECT_EQ(platform::ComputerNameOfHost(c.host), c.name) << c.host;
}

// The stand-in's rule, held against the system's own name for this machine under Wine.
TEST(ComputerName, OfThisMachineFollowsItsHostName) {
    // The host name is read through Winsock, which is started first.
    testsupport::WinsockStarted winsock;
    const std::string host = platform::GetHostNameText();
    ASSERT_FALSE(host.empty());
    EXPECT_EQ(platform::System().ComputerName(), platform::ComputerNameOfHost(host)) << host;
}

}  // namespace
