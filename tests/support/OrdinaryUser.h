#pragma once
// File permissions do not stop root, and root is who runs the tests on our machines. Faults such
// as a read-only file or folder are therefore played in a child process that has become an
// ordinary user (nobody); the test then looks at what the child left behind.
//
//   testsupport::HandOverToOrdinaryUser(app.Path());
//   auto outcome = testsupport::RunAsOrdinaryUser([&] { ...; return std::string(); });
//   if (!outcome.switched) GTEST_SKIP() << outcome.problem;
//   EXPECT_FALSE(outcome.crashed) << outcome.problem;
#include <filesystem>
#include <functional>
#include <string>

namespace testsupport {

// The ordinary user (and group) the child becomes.
inline constexpr unsigned ORDINARY_ID = 65534;

struct ChildOutcome {
    bool switched = false;  // the body ran as an ordinary user (in a child, or here when not root)
    bool crashed = false;   // the child ended by a signal or without its report
    std::string report;     // what the body returned
    std::string problem;    // why the body did not run, or how the child ended
};

// Gives the folder and everything in it to the ordinary user, so that it may write there until a
// test takes that right away. Does nothing when this process is not root. false on a failure.
bool HandOverToOrdinaryUser(const std::filesystem::path& folder);

// Runs body where file permissions bind: in a forked child switched to the ordinary user when this
// process is root, in this process otherwise. The child's exceptions become its report.
ChildOutcome RunAsOrdinaryUser(const std::function<std::string()>& body);

}  // namespace testsupport
