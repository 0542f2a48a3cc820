// Raw positioned file access under the trace writer.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/FileHandle.h"
#include "support/TempAppFolder.h"

namespace {

// One handle is opened, closed and opened again on the same path, so the test checks both its
// reuse after Close and what each way of opening does to existing content.
TEST(FileHandle, PositionedReadsAndWrites) {
    testsupport::TempAppFolder app;
    const std::string path = (app.Path() / "f.bin").string();
    platform::FileHandle file;
    ASSERT_TRUE(file.OpenReadWrite(path)) << "created when missing";
    EXPECT_EQ(file.Length(), 0);
    ASSERT_TRUE(file.WriteAt(0, "hello world"));
    // "there!" overwrites "world" from offset 6 and runs one byte past it: 6 + 6 = 12, so the
    // length grows from 11 to 12.
    ASSERT_TRUE(file.WriteAt(6, "there!"));
    EXPECT_EQ(file.Length(), 12);
    char buf[8] = {};
    EXPECT_EQ(file.ReadAt(6, buf, 6), 6);
    EXPECT_EQ(std::string(buf, 6), "there!");
    // From offset 10 only 2 of the 12 bytes remain, so the read returns 2 though 8 were asked.
    EXPECT_EQ(file.ReadAt(10, buf, 8), 2) << "short read at the end";
    EXPECT_EQ(file.ReadAt(-1, buf, 1), -1);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(app.ReadFile("f.bin"), "hello there!");

    ASSERT_TRUE(file.OpenReadWrite(path));
    EXPECT_EQ(file.Length(), 12) << "opening keeps the content";
    ASSERT_TRUE(file.Create(path));
    EXPECT_EQ(file.Length(), 0) << "creating empties it";
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(app.ReadFile("f.bin"), "");
}

TEST(FileHandle, FailuresAreResultsNotCrashes) {
    testsupport::TempAppFolder app;
    platform::FileHandle file;
    // The parent folder "missing" does not exist, and OpenReadWrite is expected to fail rather
    // than make it.
    EXPECT_FALSE(file.OpenReadWrite((app.Path() / "missing" / "f").string()));
    EXPECT_FALSE(file.Create(app.PathText()));
    EXPECT_FALSE(file.IsOpen());
    char c;
    EXPECT_EQ(file.Length(), -1);
    EXPECT_EQ(file.ReadAt(0, &c, 1), -1);
    EXPECT_FALSE(file.WriteAt(0, "x"));
    // Close on a handle that never opened still returns true.
    EXPECT_TRUE(file.Close());
}

}  // namespace
