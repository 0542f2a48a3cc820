// The trace folder or file going wrong at start or during a run. The user sees no message and no
// change in what the program finds; the trace file is either left exactly as it was or started
// afresh as a whole, well-formed file. It is never left half written.
#include "FaultFixture.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <sstream>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>

#include "support/LoopbackPeer.h"
#include "support/OrdinaryUser.h"
#include "tools/scan/modScan.h"

using namespace faulttest;
using namespace std::chrono_literals;
using testsupport::LoopbackUdpPeer;

namespace {

const std::string SOURCE = "FaultTest.Step()";
const platform::DateTime START{2024, 3, 7, 10, 0, 0, 0};
const platform::DateTime LATER{2024, 3, 7, 11, 30, 15, 250};

std::vector<std::string> Texts(const std::vector<testsupport::TraceItem>& items) {
    std::vector<std::string> texts;
    for (const auto& item : items)
        if (item.source == SOURCE) texts.push_back(item.text);
    return texts;
}

// Every trace file under a folder, wherever it is.
std::vector<fs::path> TraceFilesUnder(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".logx") files.push_back(entry.path());
    return files;
}

}  // namespace

class TraceFileFaultTest : public FaultTest {
protected:
    void StartTracing() {
        app.clock = START;
        ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
        app.clock = LATER;
    }
    // The whole file must be a header that still shows the start of tracing, then exactly these items.
    void ExpectWholeFileWith(const std::vector<std::string>& texts) const {
        const auto trace = testsupport::ReadTrace(TraceFile());
        ASSERT_TRUE(trace.ok) << trace.error;
        EXPECT_EQ(trace.header.at("date"), "2024/03/07");
        EXPECT_EQ(trace.header.at("time"), "10:00:00") << "a restarted file keeps the start of tracing";
        EXPECT_EQ(Texts(trace.items), texts);
        const std::string bytes = Bytes(TraceFile());
        EXPECT_EQ(bytes.rfind("<?xml", 0), 0u) << "nothing of the old content stays in front";
        EXPECT_EQ(bytes.substr(bytes.size() - 10), "</trace>\r\n");
    }
};

TEST_F(TraceFileFaultTest, TraceFolderMissingAtStartDropsEveryItemAndTheScanStillFindsTheStation) {
    const fs::path missing = app.Path() / "no-such-folder" / "logs";
    TraceSettings(missing.string());
    fs::remove_all(LogFolder());
    LoopbackUdpPeer station({{"KPS|EXTSERVER|ALFA:3500;127.0.0.1:3500|KORVAN|ALFA||", 0ms, 1}});

    std::ostringstream out, err;
    const int status = modScan::RunScan(
        {"--host", "127.0.0.1", "--port", std::to_string(station.Port()), "--wait", "1"}, out, err, false);

    EXPECT_EQ(status, modScan::EXIT_FOUND);
    EXPECT_EQ(out.str(), "KPS|EXTSERVER|ALFA:3500;127.0.0.1:3500|KORVAN|ALFA||\n");
    EXPECT_EQ(err.str(), "") << "a trace folder that is not there is no error of the user's";
    EXPECT_EQ(Trace::TraceLevel(), 6) << "tracing is on, its items go nowhere";
    EXPECT_FALSE(fs::exists(missing.parent_path())) << "a folder named in the settings is never created";
    EXPECT_TRUE(TraceFilesUnder(app.Path()).empty());
}

TEST_F(TraceFileFaultTest, TraceFolderRemovedDuringARunDropsItemsUntilItIsBack) {
    StartTracing();
    Trace::WriteTrace(3, SOURCE, "before");
    fs::remove_all(LogFolder());

    EXPECT_NO_THROW(Trace::WriteTrace(3, SOURCE, "while the folder is gone"));
    EXPECT_FALSE(fs::exists(LogFolder())) << "the writer does not make the folder again";

    fs::create_directory(LogFolder());
    Trace::WriteTrace(3, SOURCE, "after");
    ExpectWholeFileWith({"after"});
}

TEST_F(TraceFileFaultTest, DeletedTraceFileIsRecreatedWithItsHeaderBeforeTheNextItem) {
    StartTracing();
    Trace::WriteTrace(3, SOURCE, "first");
    fs::remove(TraceFile());

    Trace::WriteTrace(3, SOURCE, "second");
    ExpectWholeFileWith({"second"});
    const auto items = Items();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back().time, "11:30:15,250") << "the item itself carries the time it was written";
}

// However the file was shortened or spoiled since the last item, the next item starts it afresh:
// the old items are gone as a whole, none of their bytes is left behind the new header.
TEST_F(TraceFileFaultTest, ShortenedOrSpoiledTraceFileIsStartedAfreshAsAWhole) {
    struct Case {
        const char* name;
        std::string (*spoil)(const std::string& bytes);
    } cases[] = {
        {"emptied", [](const std::string&) { return std::string(); }},
        {"cut inside the header", [](const std::string& b) { return b.substr(0, 30); }},
        {"cut inside the last item", [](const std::string& b) { return b.substr(0, b.size() - 25); }},
        {"last byte gone", [](const std::string& b) { return b.substr(0, b.size() - 1); }},
        {"footer in other letters", [](const std::string& b) { return b.substr(0, b.size() - 10) + "</TRACE>\r\n"; }},
        {"only the footer left", [](const std::string&) { return std::string("</trace>\r\n"); }},
        {"replaced by a longer foreign file",
         [](const std::string& b) { return std::string(b.size() * 3, 'x') + "\r\n"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Trace::ResetForTests();
        fs::remove(TraceFile());
        StartTracing();
        Trace::WriteTrace(3, SOURCE, "old one");
        Trace::WriteTrace(3, SOURCE, "old two");
        Overwrite(TraceFile(), c.spoil(Bytes(TraceFile())));

        Trace::WriteTrace(3, SOURCE, "new");
        ExpectWholeFileWith({"new"});
        Trace::WriteTrace(3, SOURCE, "next");
        ExpectWholeFileWith({"new", "next"});
    }
}

// Read-only faults need an ordinary user: root writes through them.
TEST_F(TraceFileFaultTest, ReadOnlyTraceFileOrFolderLosesNoItemThatWasWritten) {
    struct Case {
        const char* name;
        void (*fault)(const fs::path& folder, const fs::path& file);
        void (*mend)(const fs::path& folder, const fs::path& file);
        std::vector<std::string> kept;  // the items in the file at the end
        bool unchangedDuringFault;      // the file's bytes did not move while the fault lasted
    } cases[] = {
        {"file made read-only", [](const fs::path&, const fs::path& f) { ::chmod(f.c_str(), 0444); },
         [](const fs::path&, const fs::path& f) { ::chmod(f.c_str(), 0644); }, {"before", "after"}, true},
        {"folder made read-only, file still writable", [](const fs::path& d, const fs::path&) { ::chmod(d.c_str(), 0555); },
         [](const fs::path& d, const fs::path&) { ::chmod(d.c_str(), 0755); },
         {"before", "during one", "during two", "after"}, false},
        {"file deleted in a folder made read-only",
         [](const fs::path& d, const fs::path& f) {
             fs::remove(f);
             ::chmod(d.c_str(), 0555);
         },
         [](const fs::path& d, const fs::path&) { ::chmod(d.c_str(), 0755); }, {"after"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Trace::ResetForTests();
        fs::permissions(LogFolder(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove(TraceFile());
        StartTracing();
        ASSERT_TRUE(testsupport::HandOverToOrdinaryUser(app.Path()));

        const fs::path folder = LogFolder(), file = TraceFile();
        const auto outcome = testsupport::RunAsOrdinaryUser([&]() -> std::string {
            Trace::WriteTrace(3, SOURCE, "before");
            c.fault(folder, file);
            const std::string during = Bytes(file);
            Trace::WriteTrace(3, SOURCE, "during one");
            Trace::WriteTrace(3, SOURCE, "during two");
            const bool unchanged = Bytes(file) == during && fs::exists(file) == !during.empty();
            c.mend(folder, file);
            Trace::WriteTrace(3, SOURCE, "after");
            return unchanged ? "unchanged" : "changed";
        });
        if (!outcome.switched) GTEST_SKIP() << outcome.problem;
        ASSERT_FALSE(outcome.crashed) << outcome.problem;
        EXPECT_EQ(outcome.report, c.unchangedDuringFault ? "unchanged" : "changed");
        ExpectWholeFileWith(c.kept);
    }
}

// A fixed-name trace file that an earlier run left read-only is not emptied by the next start:
// that start reports tracing as not started, its items are dropped, the earlier trace stays whole.
TEST_F(TraceFileFaultTest, ReadOnlyTraceFileOfAnEarlierRunIsKeptWhole) {
    const std::string earlier = "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\r\n<trace program=\"lumora\" >\r\n"
                                "\t<item type=\"3\" >\r\n\t\t<![CDATA[earlier run]]>\r\n\t</item>\r\n</trace>\r\n";
    Overwrite(TraceFile(), earlier);
    ASSERT_TRUE(testsupport::HandOverToOrdinaryUser(app.Path()));
    fs::permissions(TraceFile(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const auto outcome = testsupport::RunAsOrdinaryUser([&]() -> std::string {
        const bool started = Trace::InitTrace(0, "", "", -1);
        Trace::WriteTrace(1, SOURCE, "dropped");
        return std::string(started ? "started" : "not started") + " at level " + std::to_string(Trace::TraceLevel());
    });
    if (!outcome.switched) GTEST_SKIP() << outcome.problem;
    ASSERT_FALSE(outcome.crashed) << outcome.problem;
    EXPECT_EQ(outcome.report, "not started at level 6");
    EXPECT_EQ(Bytes(TraceFile()), earlier);
}

// A trace file that cannot grow for a while (a full disk, or a size limit) drops the items that do
// not fit. The items already in it stay, and the file is whole again for the next item.
TEST_F(TraceFileFaultTest, TraceFileThatCannotGrowDropsTheItemAndKeepsTheEarlierOnes) {
    struct Case {
        const char* name;
        std::int64_t room;  // bytes the file may grow by while the limit lasts
    } cases[] = {{"no room at all", 0}, {"room for a part of the item", 40}, {"room for all but the footer", 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Trace::ResetForTests();
        fs::remove(TraceFile());
        StartTracing();
        Trace::WriteTrace(3, SOURCE, "before");
        ASSERT_TRUE(testsupport::HandOverToOrdinaryUser(app.Path()));
        const auto size = static_cast<rlim_t>(fs::file_size(TraceFile()) + static_cast<std::uintmax_t>(c.room));

        const fs::path file = TraceFile();
        const auto outcome = testsupport::RunAsOrdinaryUser([&]() -> std::string {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            const rlim_t previous = limit.rlim_cur;
            limit.rlim_cur = size;
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "no limit";
            Trace::WriteTrace(3, SOURCE, "an item too long for the room that is left: " + std::string(200, '.'));
            limit.rlim_cur = previous;
            setrlimit(RLIMIT_FSIZE, &limit);
            const std::string between = Bytes(file);
            Trace::WriteTrace(3, SOURCE, "after");
            return between.size() >= 10 && between.substr(between.size() - 10) == "</trace>\r\n" ? "whole" : "spoiled";
        });
        if (!outcome.switched) GTEST_SKIP() << outcome.problem;
        ASSERT_FALSE(outcome.crashed) << outcome.problem;
        EXPECT_EQ(outcome.report, "whole") << "the file ends as a trace file right after the failed item";
        ExpectWholeFileWith({"before", "after"});
    }
}

// Whoever may write to the trace folder may put a link where the trace file goes. The link is
// never followed, at the start, for an item or by the rotation: what it points to stays as it was,
// the link stays a link, and the program goes on without a trace.
TEST_F(TraceFileFaultTest, ALinkInPlaceOfTheTraceFileIsNeverFollowed) {
    const fs::path victim = app.Path() / "precious.txt";
    const std::string precious = "what the user keeps here\n";
    struct Case {
        const char* name;
        int copies;
        std::vector<std::string> links;  // names in the trace folder that are links to the victim
    } cases[] = {
        {"the trace file itself", 0, {"run.logx"}},
        {"the trace file, with rotation", 2, {"run.logx"}},
        {"an older copy, with rotation", 2, {"run - Copy (1).logx"}},
        {"the newest copy's place, with rotation", 2, {"run - Copy (2).logx"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Trace::ResetForTests();
        fs::remove_all(LogFolder());
        fs::create_directories(LogFolder());
        Overwrite(victim, precious);
        for (const auto& name : c.links) fs::create_symlink(victim, LogFolder() / name);
        app.WriteFile("lumora.inix", "[TRACE]\r\nLEVEL=6\r\nCOPIES=" + std::to_string(c.copies) +
                                         "\r\nFOLDER=" + LogFolder().string() + "\r\nFILE=run\r\n");
        const bool started = Trace::InitTrace(0, "", "", -1);
        Trace::WriteTrace(1, SOURCE, "an item");
        LoopbackUdpPeer station({{"KPS|SERVER|s|KORVAN|s||", 0ms, 1}});
        std::ostringstream out, err;
        EXPECT_EQ(modScan::RunScan({"--host", "127.0.0.1", "--port", std::to_string(station.Port()), "--wait", "1"},
                                   out, err, false),
                  modScan::EXIT_FOUND);
        EXPECT_EQ(out.str(), "KPS|SERVER|s|KORVAN|s||\n");

        EXPECT_EQ(Bytes(victim), precious);
        for (const auto& name : c.links) EXPECT_TRUE(fs::is_symlink(LogFolder() / name)) << name;
        const bool traceIsLink = c.links.front() == "run.logx";
        EXPECT_EQ(started, !traceIsLink);
        if (!traceIsLink) {
            // The trace itself is written beside the link, and whole.
            const auto trace = testsupport::ReadTrace(TraceFile());
            ASSERT_TRUE(trace.ok) << trace.error;
            EXPECT_EQ(Texts(trace.items), std::vector<std::string>{"an item"});
        }
    }
}

// A trace file whose header cannot be written (a full disk) is removed, not left empty: an empty
// .logx is no XML, and the next start finds the name free.
TEST_F(TraceFileFaultTest, ATraceFileWithoutItsHeaderIsRemoved) {
    fs::remove(TraceFile());
    ASSERT_TRUE(testsupport::HandOverToOrdinaryUser(app.Path()));
    const fs::path file = TraceFile();
    const auto outcome = testsupport::RunAsOrdinaryUser([&]() -> std::string {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 0;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "no limit";
        const bool started = Trace::InitTrace(0, "", "", -1);
        Trace::WriteTrace(1, SOURCE, "an item");
        return std::string(started ? "started" : "not started") + (fs::exists(file) ? ", file left" : ", no file");
    });
    if (!outcome.switched) GTEST_SKIP() << outcome.problem;
    ASSERT_FALSE(outcome.crashed) << outcome.problem;
    EXPECT_EQ(outcome.report, "not started, no file");
    EXPECT_FALSE(fs::exists(TraceFile()));
}

// Whoever may write to the trace folder may swap a name there between a file and a link while the
// program starts, as fast as it can. However the swaps fall between the program's steps, the
// rotation and the trace reach nothing outside the folder: the link's target is neither
// overwritten nor copied into a file of the folder.
TEST_F(TraceFileFaultTest, NamesSwappedWithLinksDuringRotationReachNothingOutsideTheFolder) {
    const fs::path victim = app.Path() / "secret.txt";
    const std::string secret = "what the user keeps here, and no one else may read\n";
    struct Case {
        const char* name;
        const char* swapped;  // the name in the trace folder that turns into a link and back
    } cases[] = {
        {"an older copy swapped with a link", "run - Copy (1).logx"},
        {"the trace file swapped with a link", "run.logx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(LogFolder());
        fs::create_directories(LogFolder());
        Overwrite(victim, secret);
        app.WriteFile("lumora.inix", "[TRACE]\r\nLEVEL=6\r\nCOPIES=3\r\nFOLDER=" + LogFolder().string() +
                                         "\r\nFILE=run\r\n");
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            const fs::path name = LogFolder() / c.swapped;
            const fs::path decoy = app.Path() / "decoy.txt", file = LogFolder() / "swap.file",
                           link = LogFolder() / "swap.link";
            Overwrite(decoy, "a decoy\n");
            while (!stop) {
                ::link(decoy.c_str(), file.c_str());
                ::rename(file.c_str(), name.c_str());
                ::symlink(victim.c_str(), link.c_str());
                ::rename(link.c_str(), name.c_str());
            }
        });
        for (int run = 0; run < 200; ++run) {
            Trace::ResetForTests();
            Trace::InitTrace(0, "", "", -1);
            Trace::WriteTrace(1, SOURCE, "run " + std::to_string(run));
        }
        stop = true;
        swapper.join();

        EXPECT_EQ(Bytes(victim), secret);
        for (const auto& entry : fs::directory_iterator(LogFolder())) {
            if (!fs::is_regular_file(fs::symlink_status(entry.path()))) continue;
            EXPECT_EQ(Bytes(entry.path()).find(secret), std::string::npos) << entry.path().filename();
        }
    }
}
