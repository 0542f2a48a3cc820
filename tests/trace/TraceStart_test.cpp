// Starting the trace: settings, the default folder, file names and the rotation of older copies.
#include "TraceFixture.h"

#include "platform/TestHooks.h"

namespace tracetest {
namespace {

namespace fs = std::filesystem;

// A path as text with "/" between its parts: the program joins with "/" on every system, and the
// system's own separator may stand before that (Windows).
std::string Generic(const fs::path& p) { return p.generic_string(); }

class TraceStart : public TraceTest {
protected:
    std::vector<std::string> FilesIn(const fs::path& folder) const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path LogX() const { return app.Path() / "docs" / "LogX"; }
    // A later start of the program: same machine, fresh process state.
    static void NewProcess() { Trace::ResetForTests(); }
};

TEST_F(TraceStart, NoSettingsFileLeavesTracingOff) {
    EXPECT_FALSE(Trace::InitTrace(0, "", "", -1));
    EXPECT_EQ(Trace::TraceLevel(), 0);
    EXPECT_EQ(Trace::TraceFileName(), "");
    EXPECT_EQ(Trace::TraceStartTime().Year, 0);
    EXPECT_EQ(FilesIn(app.Path()), (std::vector<std::string>{"docs"}));
    EXPECT_TRUE(FilesIn(app.Path() / "docs").empty()) << "no LogX folder";
}

struct OffCase {
    const char* settings;
};

class TraceStaysOff : public TraceStart, public ::testing::WithParamInterface<OffCase> {};

TEST_P(TraceStaysOff, LevelThatReadsAsZero) {
    Settings(GetParam().settings);
    EXPECT_FALSE(Trace::InitTrace(6, "", "", -1));
    EXPECT_EQ(Trace::TraceLevel(), 0);
    EXPECT_TRUE(FilesIn(app.Path() / "docs").empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TraceStaysOff,
                         ::testing::Values(OffCase{"LEVEL=abc\r\n"}, OffCase{"LEVEL=0\r\n"}, OffCase{"LEVEL=\r\n"},
                                           OffCase{"LEVEL=0.4\r\n"}, OffCase{"level = - 0 . 3\r\n"}));

TEST_F(TraceStart, LevelAloneMakesTimeStampedFileInDocumentsLogX) {
    Settings("LEVEL=6\r\n");
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    EXPECT_EQ(Trace::TraceLevel(), 6);
    EXPECT_EQ(Trace::TraceCopies(), -1);
    EXPECT_EQ(Generic(Trace::TraceFileName()), Generic(LogX() / "lumora-20240307T090503.logx"));
    EXPECT_EQ(FilesIn(LogX()), (std::vector<std::string>{"lumora-20240307T090503.logx"}));
    const auto trace = testsupport::ReadTrace(Trace::TraceFileName());
    ASSERT_TRUE(trace.ok) << trace.error;
    EXPECT_TRUE(trace.items.empty());
    EXPECT_EQ(trace.header.at("date"), "2024/03/07");
    EXPECT_EQ(trace.header.at("time"), "09:05:03");
    EXPECT_EQ(Trace::TraceStartTime().Second, 3);
}

TEST_F(TraceStart, ArgumentsAreTheDefaultsOfMissingKeys) {
    const fs::path folder = app.Path() / "mine";
    fs::create_directory(folder);
    ASSERT_TRUE(Trace::InitTrace(3, "  " + folder.string() + "  ", "  own  ", 0));
    EXPECT_EQ(Trace::TraceLevel(), 3);
    EXPECT_EQ(Trace::TraceCopies(), 0);
    EXPECT_EQ(Generic(Trace::TraceFileName()), Generic(folder / "own.logx"));
    EXPECT_TRUE(fs::exists(folder / "own.logx"));
}

TEST_F(TraceStart, NoDocumentsFolderPutsLogXInTheApplicationFolder) {
    app.documents.reset();
    Settings("LEVEL=2\r\nCOPIES=0\r\n");
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    EXPECT_EQ(Generic(Trace::TraceFileName()), Generic(app.Path() / "LogX" / "lumora.logx"));
    EXPECT_TRUE(fs::exists(app.Path() / "LogX" / "lumora.logx"));
}

TEST_F(TraceStart, DefaultLogFolder) {
    // Created one level only, and kept when it is there.
    EXPECT_EQ(Generic(Trace::DefaultLogFolder()), Generic(LogX()));
    EXPECT_TRUE(fs::is_directory(LogX()));
    EXPECT_EQ(Generic(Trace::DefaultLogFolder()), Generic(LogX()));

    app.documents = "  " + (app.Path() / "docs").string() + "/  ";
    EXPECT_EQ(Generic(Trace::DefaultLogFolder()), Generic(LogX())) << "blanks trimmed, no doubled separator";

    // A file in the way: the process's current directory is used instead.
    app.documents = (app.Path() / "other").string();
    fs::create_directory(app.Path() / "other");
    app.WriteFile("other/LogX", "not a folder");
    EXPECT_EQ(Trace::DefaultLogFolder(), app.CurrentDirectory());

    // A documents folder that is gone: LogX cannot be made below it either.
    app.documents = (app.Path() / "gone").string();
    EXPECT_EQ(Trace::DefaultLogFolder(), app.CurrentDirectory());
    EXPECT_FALSE(fs::exists(app.Path() / "gone"));
}

struct NameCase {
    const char* folderSuffix;  // appended to <app>/logs in FOLDER
    const char* file;
    int copies;
    const char* expected;  // name inside <app>/logs
};

class TraceFileNames : public TraceStart, public ::testing::WithParamInterface<NameCase> {};

TEST_P(TraceFileNames, NameFromFolderFileAndCopies) {
    fs::create_directory(app.Path() / "logs");
    Settings(std::string("LEVEL=1\r\nCOPIES=") + std::to_string(GetParam().copies) + "\r\nFOLDER=" +
             (app.Path() / "logs").string() + GetParam().folderSuffix + "\r\nFILE=" + GetParam().file + "\r\n");
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    EXPECT_EQ(Generic(Trace::TraceFileName()), Generic(app.Path() / "logs" / GetParam().expected));
    EXPECT_EQ(FilesIn(app.Path() / "logs"), (std::vector<std::string>{GetParam().expected}));
}

INSTANTIATE_TEST_SUITE_P(Cases, TraceFileNames,
                         ::testing::Values(NameCase{"", "name.LOGX", 0, "name.logx"},
                                           NameCase{"/", "name.LOGX", -1, "name-20240307T090503.logx"},
                                           NameCase{"", "name.LogX", 5, "name.logx"},
                                           NameCase{"", "trace.log", 0, "trace.log.logx"},
                                           NameCase{"/", "", 0, "lumora.logx"},
                                           NameCase{"", ".logx", 0, ".logx"}));

TEST_F(TraceStart, StartsWithinOneSecondTakeTheDashZeroName) {
    Settings("LEVEL=1\r\n");
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    EXPECT_EQ(fs::path(Trace::TraceFileName()).filename(), "lumora-20240307T090503.logx");

    NewProcess();
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    EXPECT_EQ(fs::path(Trace::TraceFileName()).filename(), "lumora-20240307T090503-0.logx");

    // A third start in that second retries until the clock moves on, then takes "-0" of that time.
    NewProcess();
    app.clock.reset();
    app.localTimes = {At(9, 5, 3), At(9, 5, 3), At(9, 5, 3), At(9, 5, 4)};
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    EXPECT_EQ(fs::path(Trace::TraceFileName()).filename(), "lumora-20240307T090504-0.logx");
    EXPECT_EQ(FilesIn(LogX()), (std::vector<std::string>{"lumora-20240307T090503-0.logx",
                                                         "lumora-20240307T090503.logx",
                                                         "lumora-20240307T090504-0.logx"}));
}

TEST_F(TraceStart, ClockThatNeverMovesGivesUpInsteadOfHanging) {
    Settings("LEVEL=1\r\n");
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    NewProcess();
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    const std::string second = Bytes(Trace::TraceFileName());
    NewProcess();
    EXPECT_FALSE(Trace::InitTrace(0, "", "", -1));
    EXPECT_EQ(FilesIn(LogX()).size(), 2u);
    EXPECT_EQ(Bytes(LogX() / "lumora-20240307T090503-0.logx"), second) << "an existing trace is not emptied";
}

// With the "-0" names of the coming seconds taken as well (another program, a careless copy), the
// search for a name gives up a second after it began, and says why: the program goes on without a
// trace instead of holding its start back.
TEST_F(TraceStart, NameSearchGivesUpWithinASecondAndSaysWhy) {
    Settings("LEVEL=1\r\n");
    fs::create_directories(LogX());
    app.clock.reset();
    for (int s = 3; s < 60; ++s) {
        app.localTimes.push_back(At(9, 5, s));
        const std::string stamp = "lumora-20240307T0905" + std::string(s < 10 ? "0" : "") + std::to_string(s);
        app.WriteFile("docs/LogX/" + stamp + ".logx", "taken");
        app.WriteFile("docs/LogX/" + stamp + "-0.logx", "taken");
    }
    EXPECT_FALSE(Trace::InitTrace(0, "", "", -1));
    EXPECT_LE(app.slept, std::chrono::milliseconds(1000));
    EXPECT_GE(app.slept, std::chrono::milliseconds(900)) << "the search lasts its second";
    EXPECT_NE(Trace::TraceStartProblem().find("was taken"), std::string::npos) << Trace::TraceStartProblem();
    EXPECT_EQ(Trace::TraceFileName(), "");

    NewProcess();
    EXPECT_EQ(Trace::TraceStartProblem(), "");
}

struct RotationCase {
    int copies;
    std::vector<std::string> before;  // names (in <app>/logs) that exist before the start
    std::map<std::string, std::string> after;  // name -> former name whose content it holds ("" = new trace)
};

class TraceRotation : public TraceStart, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(TraceRotation, OlderCopiesShiftUp) {
    const fs::path logs = app.Path() / "logs";
    fs::create_directory(logs);
    for (const auto& name : GetParam().before) app.WriteFile("logs/" + name, "content of " + name);
    Settings("LEVEL=1\r\nCOPIES=" + std::to_string(GetParam().copies) + "\r\nFOLDER=" + logs.string() + "\r\n");
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));

    std::vector<std::string> expectedNames;
    for (const auto& [name, from] : GetParam().after) {
        expectedNames.push_back(name);
        if (from.empty()) {
            EXPECT_TRUE(testsupport::ReadTrace(logs / name).ok) << name;
        } else {
            EXPECT_EQ(Bytes(logs / name), "content of " + from) << name;
        }
    }
    EXPECT_EQ(FilesIn(logs), expectedNames);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TraceRotation,
    ::testing::Values(
        RotationCase{3,
                     {"lumora.logx", "lumora - Copy (1).logx", "lumora - Copy (2).logx", "lumora - Copy (3).logx"},
                     {{"lumora.logx", ""},
                      {"lumora - Copy (1).logx", "lumora.logx"},
                      {"lumora - Copy (2).logx", "lumora - Copy (1).logx"},
                      {"lumora - Copy (3).logx", "lumora - Copy (2).logx"}}},
        RotationCase{2,
                     {"lumora.logx", "lumora - Copy (1).logx", "lumora - Copy (2).logx", "lumora - Copy (3).logx"},
                     {{"lumora.logx", ""},
                      {"lumora - Copy (1).logx", "lumora.logx"},
                      {"lumora - Copy (2).logx", "lumora - Copy (1).logx"},
                      // Beyond the count: neither shifted nor removed.
                      {"lumora - Copy (3).logx", "lumora - Copy (3).logx"}}},
        // A gap in the numbers is skipped and the rest still shifts.
        RotationCase{3,
                     {"lumora.logx", "lumora - Copy (2).logx"},
                     {{"lumora.logx", ""},
                      {"lumora - Copy (1).logx", "lumora.logx"},
                      {"lumora - Copy (3).logx", "lumora - Copy (2).logx"}}},
        RotationCase{3, {}, {{"lumora.logx", ""}}},
        // No rotation: the same name is emptied and restarted.
        RotationCase{0, {"lumora.logx", "lumora - Copy (1).logx"},
                     {{"lumora.logx", ""}, {"lumora - Copy (1).logx", "lumora - Copy (1).logx"}}}));

TEST_F(TraceStart, RotateTraceFilesSplitsNameAndExtension) {
    FixedFileSettings(1);
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    const fs::path logs = app.Path() / "logs";
    app.WriteFile("logs/plain", "no extension");
    app.WriteFile("logs/a.b.txt", "two dots");
    Trace::ResetForTests();
    Settings("LEVEL=1\r\nCOPIES=2\r\nFOLDER=" + logs.string() + "\r\n");
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    Trace::RotateTraceFiles((logs / "plain").string());
    Trace::RotateTraceFiles((logs / "a.b.txt").string());
    EXPECT_EQ(Bytes(logs / "plain - Copy (1)"), "no extension");
    EXPECT_EQ(Bytes(logs / "a.b - Copy (1).txt"), "two dots");
    EXPECT_FALSE(fs::exists(logs / "plain"));
    EXPECT_FALSE(fs::exists(logs / "a.b.txt"));
}

// Only a reparse point whose tag is a name surrogate is a link (IsReparseTagNameSurrogate): a trace
// and its older copies behind a cloud-file tag are rotated and written as ordinary files, those
// behind a link's tag are left as they are, and no trace is written through them.
TEST_F(TraceStart, OnlyNameSurrogateReparsePointsAreLinks) {
    const fs::path logs = app.Path() / "logs";
    struct Case {
        const char* name;
        std::uint32_t tag;
        bool link;
    } cases[] = {{"symbolic link", 0xA000000Cu, true}, {"cloud-file placeholder", 0x9000601Au, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewProcess();
        fs::remove_all(logs);
        fs::create_directory(logs);
        const fs::path last = app.WriteFile("logs/lumora.logx", "trace of the last run");
        const fs::path before = app.WriteFile("logs/lumora - Copy (1).logx", "trace of the run before");
        if (!platform::SetReparseTag(last.string(), c.tag) || !platform::SetReparseTag(before.string(), c.tag))
            GTEST_SKIP() << "no reparse tags here";
        Settings("LEVEL=1\r\nCOPIES=2\r\nFOLDER=" + logs.string() + "\r\n");

        EXPECT_EQ(Trace::InitTrace(0, "", "", -1), !c.link);
        if (c.link) {
            EXPECT_EQ(FilesIn(logs), (std::vector<std::string>{"lumora - Copy (1).logx", "lumora.logx"}));
            EXPECT_EQ(Bytes(last), "trace of the last run");
            EXPECT_EQ(Bytes(before), "trace of the run before");
        } else {
            EXPECT_EQ(Bytes(logs / "lumora - Copy (1).logx"), "trace of the last run");
            EXPECT_EQ(Bytes(logs / "lumora - Copy (2).logx"), "trace of the run before");
            EXPECT_TRUE(testsupport::ReadTrace(last).ok);
        }
    }
}

TEST_F(TraceStart, EmptyCopiesValueMeansFixedNameWithoutCopies) {
    const fs::path logs = app.Path() / "logs";
    fs::create_directory(logs);
    app.WriteFile("logs/lumora.logx", "previous trace");
    Settings("LEVEL=1\r\nCOPIES=\r\nFOLDER=" + logs.string() + "\r\n");
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    EXPECT_EQ(Trace::TraceCopies(), 0);
    EXPECT_EQ(FilesIn(logs), (std::vector<std::string>{"lumora.logx"}));
    EXPECT_TRUE(testsupport::ReadTrace(logs / "lumora.logx").ok);
}

TEST_F(TraceStart, SecondStartOnlyWritesAnItem) {
    FixedFileSettings(6);
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    const std::string fileName = Trace::TraceFileName();
    Settings("LEVEL=2\r\nCOPIES=0\r\nFILE=other\r\n");
    EXPECT_TRUE(Trace::InitTrace(1, "", "x", 4));
    EXPECT_EQ(Trace::TraceLevel(), 6);
    EXPECT_EQ(Trace::TraceFileName(), fileName);
    const auto items = testsupport::ReadTraceItems(fileName);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].level, 6);
    EXPECT_EQ(items[0].source, "Trace.InitTrace()");
    EXPECT_EQ(items[0].text, "Trace already enabled at level 6");
}

TEST_F(TraceStart, SecondStartBelowLevelSixWritesNothing) {
    FixedFileSettings(3);
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    EXPECT_TRUE(Trace::InitTrace(0, "", "", -1));
    EXPECT_TRUE(testsupport::ReadTraceItems(FixedFile()).empty());
}

TEST_F(TraceStart, ReadTraceSettingUsesTheExecutablesInixFile) {
    app.WriteFile("lumora.inix", "[other]\r\nLEVEL=9\r\n[trace]\r\nfolder = /x/y \r\n");
    const auto settings = Trace::OpenSettings();
    EXPECT_EQ(Trace::ReadTraceSetting(settings, "FOLDER", "d"), "/x/y");
    EXPECT_EQ(Trace::ReadTraceSetting(settings, "LEVEL", "d"), "d");
    app.WriteFile("lumora.ini", "[TRACE]\r\nFILE=wrong\r\n");
    EXPECT_EQ(Trace::ReadTraceSetting(Trace::OpenSettings(), "FILE", "d"), "d");
}

// Settings saved as a text editor saves them, with [TRACE] on line 1: with the UTF-8 mark, and in
// UTF-16LE with its mark. Each starts the trace, and its folder and file name come through whole.
TEST_F(TraceStart, SettingsSavedWithAByteOrderMarkStartTheTrace) {
    const std::string folder = (app.Path() / "logs").string();
    fs::create_directories(folder);
    const std::string settings = "[TRACE]\r\nLEVEL=6\r\nCOPIES=0\r\nFOLDER=" + folder + "\r\nFILE=run\r\n";
    std::string utf16 = "\xFF\xFE";
    for (const char c : settings) utf16 += {c, '\0'};  // the folder's path is ASCII here
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"UTF-8 with its mark", "\xEF\xBB\xBF" + settings}, {"UTF-16LE with its mark", utf16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewProcess();
        fs::remove(FixedFile());
        app.WriteFile("lumora.inix", c.bytes);
        EXPECT_TRUE(Trace::InitTrace(0, "", "", -1));
        EXPECT_EQ(Trace::TraceLevel(), 6);
        EXPECT_EQ(Generic(Trace::TraceFileName()), Generic(FixedFile()));
        EXPECT_TRUE(fs::is_regular_file(FixedFile()));
    }
}

// A folder named past 254 characters is read whole: cut where the old buffer ended, it would name
// another folder, and the trace would go nowhere without a word.
TEST_F(TraceStart, ALongFolderIsReadWhole) {
    fs::path folder = app.Path();
    while (folder.string().size() < 300) folder /= std::string(40, 'f');
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) GTEST_SKIP() << "this file system takes no folder path of 300 characters: " << ec.message();
    Settings("LEVEL=6\r\nCOPIES=0\r\nFOLDER=" + folder.string() + "\r\nFILE=run\r\n");
    EXPECT_TRUE(Trace::InitTrace(0, "", "", -1));
    EXPECT_EQ(Generic(Trace::TraceFileName()), Generic(folder / "run.logx"));
    EXPECT_TRUE(fs::is_regular_file(folder / "run.logx"));
}

}  // namespace
}  // namespace tracetest
