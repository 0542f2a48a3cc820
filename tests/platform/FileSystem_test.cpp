// The file steps of the shell and trace modules in folders named outside Latin-1 and outside the
// ANSI code page. Under Wine this runs the wide calls: the C++ library's own narrow conversion, or
// the A calls, would reach another name (or none) in every one of these folders. What the program
// made is looked at through the standard library's UTF-8 paths, which name the same folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "platform/System.h"
#include "support/TempAppFolder.h"

namespace fs = std::filesystem;

namespace {

const char8_t* const FOLDER_NAMES[] = {u8"Listino \u20ac", u8"\u0152conomia", u8"Contabilit\u00e0", u8"\u03a9mega"};

std::string Text(const std::u8string& utf8) { return std::string(utf8.begin(), utf8.end()); }

TEST(FileSystem, EveryStepReachesAFolderNamedInAnyScript) {
    for (const char8_t* name : FOLDER_NAMES) {
        SCOPED_TRACE(Text(name));
        testsupport::TempAppFolder app;
        const fs::path native = app.Path() / fs::path(std::u8string(name));
        const std::string folder = app.PathText() + "/" + Text(name);

        ASSERT_TRUE(platform::MakeFolder(folder));
        EXPECT_TRUE(fs::is_directory(native));
        EXPECT_EQ(platform::KindOfPath(folder), platform::PathKind::Folder);
        EXPECT_FALSE(platform::MakeFolder(folder)) << "there already";

        const std::string file = folder + "/Lumora.sel";
        {
            platform::FileHandle handle;
            ASSERT_TRUE(handle.Create(file));
            ASSERT_TRUE(handle.WriteAt(0, "OLD"));
            ASSERT_TRUE(handle.Close());
        }
        EXPECT_EQ(fs::file_size(native / "Lumora.sel"), 3u);
        EXPECT_EQ(platform::KindOfPath(file), platform::PathKind::File);

        fs::permissions(native / "Lumora.sel", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        EXPECT_TRUE(platform::HasAttributes(file)) << "read-only";
        EXPECT_TRUE(platform::ClearAttributes(file));
        EXPECT_FALSE(platform::HasAttributes(file));

        const std::string copy = folder + "/Lumora - Copy (1).sel";
        std::ofstream(native / "Lumora - Copy (1).sel", std::ios::binary) << "older copy";
        {
            platform::FileHandle handle;
            ASSERT_TRUE(handle.OpenExisting(file));
            EXPECT_TRUE(handle.MoveTo(copy)) << "over an existing copy";
        }
        EXPECT_EQ(fs::file_size(native / "Lumora - Copy (1).sel"), 3u);
        EXPECT_FALSE(fs::exists(native / "Lumora.sel"));
        {
            platform::FileHandle handle;
            EXPECT_FALSE(handle.OpenExisting(file)) << "never created";
        }
        EXPECT_FALSE(fs::exists(native / "Lumora.sel"));
        EXPECT_TRUE(platform::RemoveFile(copy));
        EXPECT_EQ(platform::KindOfPath(file), platform::PathKind::Missing);
        EXPECT_FALSE(platform::RemoveFile(file)) << "nothing left to remove";

        {
            platform::FileHandle handle;
            ASSERT_TRUE(handle.Create(folder + "/lumora.inix"));
            ASSERT_TRUE(handle.WriteAt(0, "[TRACE]\r\nLEVEL=3\r\n"));
        }
        EXPECT_EQ(platform::GetPrivateProfileString("TRACE", "LEVEL", "0", folder + "/lumora.inix", 255), "3");

        const fs::path before = fs::current_path();
        fs::current_path(native);
        const std::string current = platform::System().CurrentDirectory();
        fs::current_path(before);
        EXPECT_TRUE(fs::equivalent(fs::path(std::u8string(current.begin(), current.end())), native)) << current;
    }
}

// The forms of a path that are only shown: in the ANSI code page for texts of that code page (the
// trace header), in windows-1252 with the system's separator for the program's messages.
TEST(FileSystem, ShownPathsTakeTheCodePageOfTheirText) {
    const std::string path = "C:/Lumora/" + Text(u8"\u03a9mega \u20ac \u00e0");
#ifdef _WIN32
    EXPECT_EQ(platform::PathForDisplay(path), "C:\\Lumora\\?mega \x80 \xE0");
    // The system may give a near letter where the code page has none ("O" for the omega under
    // Wine), so a character without one is asked: the ANSI code page of the tests is 1252.
    EXPECT_EQ(platform::PathInAnsi("C:/Lumora/" + Text(u8"\u4e2d \u20ac \u00e0")), "C:/Lumora/? \x80 \xE0");
    EXPECT_EQ(platform::PathFromAnsi("C:/Listino \x80"), "C:/Listino " + Text(u8"\u20ac"));
#else
    EXPECT_EQ(platform::PathForDisplay(path), "C:/Lumora/?mega \x80 \xE0");
    EXPECT_EQ(platform::PathInAnsi(path), path) << "the stand-in's code page reads bytes as they are";
    EXPECT_EQ(platform::PathFromAnsi("C:/Listino \x80"), "C:/Listino \x80");
#endif
}

}  // namespace
