// Writing items: the level filter, a file spoiled between items, missing folders, and the error
// state saved for handlers that trace and raise again.
#include "TraceFixture.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tracetest {
namespace {

namespace fs = std::filesystem;

class TraceWrite : public TraceTest {};

std::vector<std::int32_t> Levels(const std::vector<testsupport::TraceItem>& items) {
    std::vector<std::int32_t> levels;
    for (const auto& item : items) levels.push_back(item.level);
    return levels;
}

struct FilterCase {
    int configured;
    std::vector<std::int32_t> written;  // of the levels -2 .. 6 tried in order
};

class TraceFilter : public TraceTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(TraceFilter, OnlyLevelsUpToTheConfiguredOnePass) {
    FixedFileSettings(GetParam().configured);
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    for (std::int32_t level = -2; level <= 6; ++level) {
        EXPECT_EQ(Trace::IsTraceEnabled(level), level <= GetParam().configured) << level;
        Trace::WriteTrace(level, "Src", "level " + std::to_string(level));
    }
    EXPECT_EQ(Levels(testsupport::ReadTraceItems(FixedFile())), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Cases, TraceFilter,
                         ::testing::Values(FilterCase{3, {-2, -1, 0, 1, 2, 3}},
                                           FilterCase{6, {-2, -1, 0, 1, 2, 3, 4, 5, 6}},
                                           FilterCase{1, {-2, -1, 0, 1}},
                                           // Negative still counts as on: a header, but no item in use passes.
                                           FilterCase{-1, {-2, -1}}));

TEST_F(TraceWrite, TracingOffTouchesNoFile) {
    Settings("LEVEL=0\r\nCOPIES=0\r\nFILE=run\r\nFOLDER=" + app.PathText() + "\r\n");
    EXPECT_FALSE(Trace::InitTrace(0, "", "", -1));
    for (std::int32_t level = -1; level <= 6; ++level) {
        EXPECT_FALSE(Trace::IsTraceEnabled(level));
        Trace::WriteTrace(level, "Src", "text");
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(app.Path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"docs", "lumora.inix"}));
}

TEST_F(TraceWrite, DeletedFileComesBackWithAFullHeader) {
    FixedFileSettings(6);
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    Trace::WriteTrace(1, "A", "before");
    fs::remove(FixedFile());
    Trace::WriteTrace(2, "B", "after");

    const auto trace = testsupport::ReadTrace(FixedFile());
    ASSERT_TRUE(trace.ok) << trace.error;
    EXPECT_EQ(trace.header.at("time"), "09:05:03");
    ASSERT_EQ(trace.items.size(), 1u);
    EXPECT_EQ(trace.items[0].text, "after");
}

struct DamageCase {
    const char* name;
    std::string (*spoil)(const std::string& file);
};

class TraceDamage : public TraceTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(TraceDamage, SpoiledFileIsRestartedBeforeTheItem) {
    FixedFileSettings(6);
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    Trace::WriteTrace(1, "A", "lost");
    Trace::WriteTrace(1, "A", "lost too");
    Overwrite(FixedFile(), GetParam().spoil(Bytes(FixedFile())));
    Trace::WriteTrace(3, "B", "kept");

    const auto trace = testsupport::ReadTrace(FixedFile());
    ASSERT_TRUE(trace.ok) << trace.error;
    ASSERT_EQ(trace.items.size(), 1u);
    EXPECT_EQ(trace.items[0].text, "kept");
    EXPECT_EQ(XmlLint(FixedFile()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TraceDamage,
    ::testing::Values(
        DamageCase{"LastByteChanged", [](const std::string& f) { return f.substr(0, f.size() - 1) + "X"; }},
        DamageCase{"FooterWithoutCr", [](const std::string& f) { return f.substr(0, f.size() - 2) + "\n"; }},
        DamageCase{"Shortened", [](const std::string& f) { return f.substr(0, f.size() - 1); }},
        DamageCase{"BytesAfterFooter", [](const std::string& f) { return f + "junk"; }},
        DamageCase{"Emptied", [](const std::string&) { return std::string(); }},
        // Ends correctly but is shorter than any header: no valid file is that small.
        DamageCase{"OnlyAFooter", [](const std::string&) { return std::string("</trace>\r\n"); }}),
    [](const ::testing::TestParamInfo<DamageCase>& p) { return std::string(p.param.name); });

TEST_F(TraceWrite, MissingFolderDropsItemsUntilItExists) {
    const fs::path folder = app.Path() / "later";
    Settings("LEVEL=6\r\nCOPIES=0\r\nFILE=run\r\nFOLDER=" + folder.string() + "\r\n");
    EXPECT_FALSE(Trace::InitTrace(0, "", "", -1));
    EXPECT_EQ(Trace::TraceLevel(), 6) << "tracing stays on";
    Trace::WriteTrace(1, "A", "dropped");
    EXPECT_FALSE(fs::exists(folder)) << "a named folder is never created";

    fs::create_directory(folder);
    Trace::WriteTrace(1, "A", "written");
    const auto items = testsupport::ReadTraceItems(folder / "run.logx");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, "written");
}

TEST_F(TraceWrite, TraceFileThatIsAFolderDropsItems) {
    FixedFileSettings(6);
    fs::create_directory(FixedFile());
    EXPECT_FALSE(Trace::InitTrace(0, "", "", -1));
    Trace::WriteTrace(1, "A", "dropped");
    EXPECT_TRUE(fs::is_directory(FixedFile()));
    EXPECT_TRUE(fs::is_empty(FixedFile()));
}

TEST_F(TraceWrite, SavesTheErrorBeingHandledOnEveryCall) {
    // Tracing is off: the error is saved before the level test all the same.
    try {
        throw ErrorValue(40006, "CEventSocket.Connect", "Wrong protocol or connection state");
    } catch (const ErrorValue&) {
        Trace::WriteTrace(1, "ProtectionManager.Broadcast()", "Errore = 40006");
    }
    EXPECT_EQ(Trace::TraceLastErrNumber(), 40006);
    EXPECT_EQ(Trace::TraceLastErrSource(), "CEventSocket.Connect");
    EXPECT_EQ(Trace::TraceLastErrDescription(), "Wrong protocol or connection state");

    try {
        throw ErrorValue::Runtime(9, "Collection.Item");
    } catch (...) {
        Trace::WriteTrace(99, "X", "not written");
    }
    EXPECT_EQ(Trace::TraceLastErrNumber(), 9);
    EXPECT_EQ(Trace::TraceLastErrDescription(), "Subscript out of range");

    Trace::WriteTrace(1, "X", "no error pending");
    EXPECT_EQ(Trace::TraceLastErrNumber(), 0);
    EXPECT_EQ(Trace::TraceLastErrSource(), "");
    EXPECT_EQ(Trace::TraceLastErrDescription(), "");
}

// The search traces on its own thread while the window's thread traces too: a handler that traces
// and raises again gets its own thread's error, whatever the other traced in between, and the
// items of both threads are whole.
TEST_F(TraceWrite, EachThreadKeepsTheErrorItWasHandling) {
    FixedFileSettings(1);
    std::mutex mutex;
    std::condition_variable turn;
    int step = 0;
    auto waitFor = [&](int wanted) {
        std::unique_lock lock(mutex);
        turn.wait(lock, [&] { return step == wanted; });
    };
    auto advance = [&] {
        {
            std::lock_guard lock(mutex);
            ++step;
        }
        turn.notify_all();
    };
    ErrorValue seenBySearch;
    std::thread search([&] {
        EXPECT_TRUE(Trace::InitTrace(0, "", "", -1));
        try {
            throw ErrorValue(10049, "CEventSocket.Bind", "Address not available");
        } catch (const ErrorValue&) {
            Trace::WriteTrace(1, "ProtectionManager.Broadcast()", "search");
            advance();  // the window's thread traces an error of its own now
            waitFor(2);
            seenBySearch = {Trace::TraceLastErrNumber(), Trace::TraceLastErrSource(), Trace::TraceLastErrDescription()};
        }
    });
    waitFor(1);
    try {
        throw ErrorValue::Runtime(9, "Collection.Item");
    } catch (...) {
        Trace::WriteTrace(1, "modMain.Main", "window");
    }
    EXPECT_EQ(Trace::TraceLastErrNumber(), 9);
    advance();
    search.join();
    EXPECT_EQ(seenBySearch.Number, 10049);
    EXPECT_EQ(seenBySearch.Source, "CEventSocket.Bind");
    EXPECT_EQ(seenBySearch.Description, "Address not available");
    const auto items = testsupport::ReadTraceItems(FixedFile());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, "search");
    EXPECT_EQ(items[1].text, "window");
}

TEST_F(TraceWrite, HandlerCanTraceAndRaiseTheSameErrorAgain) {
    FixedFileSettings(1);
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    ErrorValue raised;
    try {
        try {
            throw ErrorValue(10049, "CEventSocket.Bind", "Address not available");
        } catch (const ErrorValue& e) {
            Trace::WriteTrace(1, "ProtectionManager.Broadcast()", "Errore = " + std::to_string(e.Number));
            throw ErrorValue(Trace::TraceLastErrNumber(), Trace::TraceLastErrSource(), Trace::TraceLastErrDescription());
        }
    } catch (const ErrorValue& e) {
        raised = e;
    }
    EXPECT_EQ(raised.Number, 10049);
    EXPECT_EQ(raised.Source, "CEventSocket.Bind");
    EXPECT_EQ(raised.Description, "Address not available");
    const auto items = testsupport::ReadTraceItems(FixedFile());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, "Errore = 10049");
}

}  // namespace
}  // namespace tracetest
