// The guard of one copy per application folder: who sees whose guard, and that it goes with its
// holder, a holder that dies included. The same table on both backends: the lock file on Linux,
// the named mutex under Wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/SingleInstance.h"
#include "support/TempAppFolder.h"

#ifndef _WIN32
#include <sys/stat.h>

#include "platform/ChildProcess.h"
#endif

namespace {

using State = platform::SingleInstance::State;
namespace fs = std::filesystem;

// The program's form of a path: "/" between the parts, on Windows too.
std::string Folder(const fs::path& path) { return path.generic_string(); }

TEST(SingleInstance, OneHolderPerFolderUntilItLetsGo) {
    testsupport::TempAppFolder one;
    testsupport::TempAppFolder other;
    const std::string folder = Folder(one.Path());

    std::optional<platform::SingleInstance> first(std::in_place, folder);
    EXPECT_EQ(first->GetState(), State::First);
    {
        platform::SingleInstance second(folder);
        EXPECT_EQ(second.GetState(), State::AlreadyRunning) << "the same folder, asked again";
        platform::SingleInstance elsewhere(Folder(other.Path()));
        EXPECT_EQ(elsewhere.GetState(), State::First) << "another folder has a guard of its own";
    }
    EXPECT_EQ(platform::SingleInstance(folder).GetState(), State::AlreadyRunning)
        << "a copy that found the guard taken leaves it with its holder";
    first.reset();
    EXPECT_EQ(platform::SingleInstance(folder).GetState(), State::First) << "released with its holder";
}

TEST(SingleInstance, OneFolderByAnotherNameIsTheSameFolder) {
    testsupport::TempAppFolder app;
    const fs::path sub = app.Path() / "App";
    fs::create_directory(sub);
    platform::SingleInstance first(Folder(sub));
    ASSERT_EQ(first.GetState(), State::First);
#ifdef _WIN32
    // Windows names files without regard to case, and a trailing separator names the same folder.
    for (const std::string& other : {Folder(app.Path() / "APP"), Folder(app.Path() / "app") + "/"}) {
#else
    std::error_code ec;
    fs::create_directory_symlink(sub, app.Path() / "link", ec);
    ASSERT_FALSE(ec) << ec.message();
    for (const std::string& other : {Folder(app.Path() / "link"), Folder(app.Path() / "." / "App")}) {
#endif
        SCOPED_TRACE(other);
        EXPECT_EQ(platform::SingleInstance(other).GetState(), State::AlreadyRunning);
    }
}

#ifndef _WIN32
// Another process: it sees this one's guard; and the guard of one that crashes goes with it.
TEST(SingleInstance, TheGuardIsSeenAcrossProcessesAndGoesWithAHolderThatDies) {
    testsupport::TempAppFolder app;
    const std::string folder = Folder(app.Path());
    const auto stateInChild = [&] {
        return platform::RunInChildProcess([&] { return static_cast<int>(platform::SingleInstance(folder).GetState()); });
    };
    {
        platform::SingleInstance held(folder);
        ASSERT_EQ(held.GetState(), State::First);
        EXPECT_EQ(stateInChild(), static_cast<int>(State::AlreadyRunning));
    }
    EXPECT_EQ(stateInChild(), static_cast<int>(State::First));
    // A holder killed by a signal, its guard never released by itself.
    EXPECT_EQ(platform::RunInChildProcess([&]() -> int {
                  platform::SingleInstance crashing(folder);
                  if (crashing.GetState() != State::First) return 1;
                  std::abort();
              }),
              -1);
    EXPECT_EQ(platform::SingleInstance(folder).GetState(), State::First);
}

// The lock file is never opened through a link or a pipe put in its place, and no guard means the
// start goes on as before: better two copies than none.
TEST(SingleInstance, ALockFileThatIsNotAPlainFileGivesNoGuard) {
    testsupport::TempAppFolder app;
    testsupport::TempAppFolder elsewhere;
    const fs::path target = elsewhere.WriteFile("secret", "kept");
    fs::permissions(target, fs::perms::owner_read);
    struct Case {
        const char* name;
        void (*make)(const fs::path& lock, const fs::path& target);
    } cases[] = {
        {"a link to a file", [](const fs::path& lock, const fs::path& t) { fs::create_symlink(t, lock); }},
        {"a dangling link", [](const fs::path& lock, const fs::path& t) { fs::create_symlink(t.string() + "-none", lock); }},
        {"a folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }},
        {"a pipe, which must not hold the start", [](const fs::path& lock, const fs::path&) { ::mkfifo(lock.c_str(), 0644); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path lock = app.Path() / "Lumora.lock";
        fs::remove_all(lock);
        c.make(lock, target);
        EXPECT_EQ(platform::SingleInstance(Folder(app.Path())).GetState(), State::Unguarded);
        EXPECT_EQ(elsewhere.ReadFile("secret"), "kept");
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read);
        EXPECT_FALSE(fs::exists(target.string() + "-none"));
    }
}
#endif

}  // namespace
