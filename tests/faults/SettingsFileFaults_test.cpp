// A settings or key file that is there and yet not read (too large, a folder, no read permission):
// lumora-scan names it and says why, rather than running on the defaults without a word or calling
// the file missing. Permissions are played as an ordinary user, since root reads every file.
#include "FaultFixture.h"

#include <cstddef>
#include <functional>
#include <iterator>
#include <sstream>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Winsock.h"

#include "support/LoopbackPeer.h"
#include "support/OrdinaryUser.h"
#include "tools/scan/modCheckSettings.h"
#include "tools/scan/modScan.h"

using namespace faulttest;
using testsupport::LoopbackTcpPeer;

class SettingsFileFaultTest : public FaultTest {
protected:
    fs::path Settings() const { return app.Path() / "lumora.inix"; }
};

TEST_F(SettingsFileFaultTest, ASettingsFileThatIsNotReadIsNamedWithWhy) {
    const std::string p = Settings().string();
    const std::string settings = "[DISCOVERY]\r\nSKIP=eth9\r\n";
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string said;  // "" for nothing about the file
    } cases[] = {
        {"65,537 bytes", [&] { Overwrite(Settings(), settings + ";" + std::string(65536 - settings.size(), 'x')); },
         "lumora-scan: the settings file " + p +
             " is larger than the limit of 65536 bytes: 65537 bytes: not used, every setting takes its default\n"},
        {"a folder", [&] { fs::create_directories(Settings()); },
         "lumora-scan: the settings file " + p + " is a folder, not a regular file: not used, every setting takes its default\n"},
        {"no read permission", [&] { Overwrite(Settings(), settings); fs::permissions(Settings(), fs::perms::none); },
         "lumora-scan: the settings file " + p + " cannot be read (no read permission): not used, every setting takes its default\n"},
        {"readable, with an entry naming nothing", [&] { Overwrite(Settings(), settings); }, ""},
    };
    adapters.adapters = {{"127.0.0.1", "255.255.255.255", "lo-narrow"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Settings());
        c.make();
        ASSERT_TRUE(testsupport::HandOverToOrdinaryUser(app.Path()));
        if (c.name == std::string("no read permission")) fs::permissions(Settings(), fs::perms::none);
        const auto outcome = testsupport::RunAsOrdinaryUser([&]() -> std::string {
            std::ostringstream out, err;
            modScan::RunScan({"--list-interfaces"}, out, err, false);  // sends nothing
            return err.str();
        });
        if (!outcome.switched) GTEST_SKIP() << outcome.problem;
        ASSERT_FALSE(outcome.crashed) << outcome.problem;
        if (c.said.empty()) {
            EXPECT_EQ(outcome.report.find("settings file"), std::string::npos) << outcome.report;
            // The file was read: its entry is the one warned about.
            EXPECT_NE(outcome.report.find("SKIP entry \"eth9\" matches no adapter"), std::string::npos) << outcome.report;
        } else {
            EXPECT_NE(outcome.report.find(c.said), std::string::npos) << outcome.report;
        }
    }
}

// A key file that cannot be read is not "missing" when the local station's products could not be
// asked for, and the check of the settings says the same, with a trace folder it cannot write.
TEST_F(SettingsFileFaultTest, AnUnreadableKeyFileAndAFolderThatCannotBeWrittenAreSaidSo) {
    const fs::path keys = app.Path() / "Lumora.keys";
    const fs::path locked = app.Path() / "locked";
    fs::create_directories(locked);
    Overwrite(Settings(), "[TRACE]\r\nLEVEL=0\r\nFOLDER=" + locked.string() + "\r\n");
    ASSERT_TRUE(testsupport::HandOverToOrdinaryUser(app.Path()));
    fs::permissions(keys, fs::perms::none);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);

    LoopbackTcpPeer station({LoopbackTcpPeer::Mode::Answer, [](const std::string&) { return std::string("INFO;1;2;3;4;ALFA|x|y"); }});
    const auto outcome = testsupport::RunAsOrdinaryUser([&]() -> std::string {
        ProtectionManager pm;
        pm.ProductCode("QUINTA");
        pm.BroadcastEx(true);
        ProtectionManagerAccess::ProbeLocalServer(pm, "KPS", "127.0.0.1:" + std::to_string(station.Port()));
        std::ostringstream out, err;
        const int status = modScan::RunScan({"--check-settings"}, out, err, false);
        return modScan::KeyProblemText(pm) + "\n" + std::to_string(status) + "\n" + out.str();
    });
    if (!outcome.switched) GTEST_SKIP() << outcome.problem;
    ASSERT_FALSE(outcome.crashed) << outcome.problem;
    const std::string& report = outcome.report;
    EXPECT_EQ(report.rfind("the key file " + keys.string() + " cannot be read (no read permission)\n2\n", 0), 0u) << report;
    for (const std::string& said : std::vector<std::string>
         {keys.string() + ": not read\n  warning: cannot be read (no read permission): counted as missing",
          "FOLDER: the folder \"" + locked.string() + "\" cannot be written: no trace is written"})
        EXPECT_NE(report.find(said), std::string::npos) << said << " not in:\n" << report;
}

// The check sends nothing: run in a child that is killed the moment it opens an IPv4 or IPv6
// socket, it ends with its own status. A HOSTS name is resolved through the tests' fixed table, as
// a name server would be asked only through such a socket.
TEST_F(SettingsFileFaultTest, TheCheckOpensNoNetworkSocket) {
    Overwrite(Settings(), "[TRACE]\r\nLEVEL=3\r\nFOLDER=" + LogFolder().string() +
                              "   ; comment\r\n[DISCOVERY]\r\nADAPTERS=eth0\r\nHOSTS=station.test, 10.1.2.3:3601\r\n");
    const platform::HostLookup previous = platform::SetHostLookup([](std::string_view, std::vector<std::uint32_t>& addresses) {
        addresses.push_back(platform::inet_addr("10.1.2.4"));
        return 0;
    });
    // AF_INET and AF_INET6, which the socket headers of this side would name.
    constexpr std::uint32_t IPV4 = 2, IPV6 = 10;
    const sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPV4, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPV6, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    auto runGuarded = [&](const std::function<int()>& body) {
        const pid_t child = ::fork();
        if (child == 0) {
            sock_fprog program{static_cast<unsigned short>(std::size(filter)), const_cast<sock_filter*>(filter)};
            if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
                ::_exit(100);
            ::_exit(body());
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return status;
    };
    // The guard itself: a socket of the kind ends the child.
    const int guarded = runGuarded([] { return ::syscall(SYS_socket, 2, 2, 0) >= 0 ? 0 : 1; });
    ASSERT_TRUE(WIFSIGNALED(guarded)) << "the guard does not stop a socket: " << guarded;

    const int status = runGuarded([] {
        std::ostringstream out, err;
        return modScan::RunScan({"--check-settings"}, out, err, false);
    });
    platform::SetHostLookup(previous);
    ASSERT_TRUE(WIFEXITED(status)) << "the check was stopped, signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), modCheckSettings::CHECK_WARNINGS);
}
