// Main as the program runs it: the order of its steps as the form sees them, what the discovery
// client is doing meanwhile, and the start refused where the program's own folder is unknown.
// Discovery stays on loopback: one injected loopback adapter, and the brand's ports owned by the
// test (a station of ours on 3600, a refused 3500), so nothing else on the machine is reached.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/WindowForm.h"
#include "app/modMain.h"
#include "app/modTerminalForm.h"
#include "net/modEventSocket.h"
#include "platform/MessageBox.h"
#include "platform/SingleInstance.h"
#include "platform/VisualStyles.h"
#include "support/FixedAdapters.h"
#include "support/LoopbackPeer.h"
#include "support/TempAppFolder.h"
#include "support/TraceReader.h"
#include "trace/Trace.h"

namespace {

using namespace std::chrono_literals;

// Records what Main asks the form to show, with the number of socket objects alive just then.
class RecordingForm : public WindowForm {
public:
    std::vector<std::string> shown;
    void ApplyVisualStyle(bool) override {}
    void ShowServerList(std::vector<std::string> cServer) override {
        shown.push_back("dialog of " + std::to_string(cServer.size()) + ", sockets " + Sockets());
    }
    int RunUntilClosed() override { return 0; }
    std::int32_t ShowMessage(const std::string& text, const std::string&, std::int32_t) override {
        shown.push_back("box " + text + ", sockets " + Sockets());
        return platform::IDOK;
    }

private:
    static std::string Sockets() { return std::to_string(modEventSocket::InitCount()); }
};

class MainRun : public ::testing::Test {
protected:
    MainRun() { modMain::UseForm(form); }
    ~MainRun() override {
        modMain::UseForm(modTerminalForm::Form());
        platform::SetMessageBoxHandler({});
    }
    // Takes the brand's ports for the test; false when something else holds them.
    bool OwnBrandPorts(std::vector<testsupport::LoopbackUdpPeer::Answer> answers) {
        try {
            station = std::make_unique<testsupport::LoopbackUdpPeer>(std::move(answers), 3600);
            probePort = std::make_unique<testsupport::ClosedTcpPort>(3500);
            return true;
        } catch (const std::runtime_error&) {
            return false;
        }
    }

    RecordingForm form;
    testsupport::FixedAdapters adapters{{testsupport::LoopbackAdapter()}};  // broadcasts stay on lo
    std::unique_ptr<testsupport::LoopbackUdpPeer> station;
    std::unique_ptr<testsupport::ClosedTcpPort> probePort;
};

TEST_F(MainRun, TheDiscoveryClientLivesUntilMainReturnsPastTheBoxOrTheDialog) {
    struct Case {
        const char* name;
        std::vector<testsupport::LoopbackUdpPeer::Answer> answers;
        std::string shown;
    } cases[] = {
        {"nothing answers", {}, "box Non \xE8 stata rilevata nessuna postazione Server in rete., sockets 2"},
        {"one station answers", {{"KPS|EXTSERVER|A:3500;127.0.0.1:3500|KORVAN|ALFA||", 0ms, 1}},
         "dialog of 1, sockets 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempAppFolder app;
        app.WriteFile("Lumora.sel", "OLD");
        if (!OwnBrandPorts(c.answers)) GTEST_SKIP() << "the brand's ports 3600/udp and 3500/tcp on loopback are in use here";
        form.shown.clear();
        EXPECT_EQ(modMain::Run(), 0);
        EXPECT_EQ(form.shown, std::vector<std::string>{c.shown});
        EXPECT_EQ(modEventSocket::InitCount(), 0) << "released when Main returned";
        EXPECT_EQ(app.ReadFile("Lumora.sel"), "");
        EXPECT_EQ(platform::SingleInstance(app.ApplicationFolder()).GetState(), platform::SingleInstance::State::First)
            << "the folder's guard goes when the program is over";
        station.reset();
        probePort.reset();
    }
}

// The executable's path cannot be read: the folder is unknown.
class NoApplicationFolder : public testsupport::TempAppFolder {
public:
    std::string ApplicationFolder() override { return ""; }
    std::string ModuleFileName() override { return ""; }
};

TEST_F(MainRun, AnUnknownApplicationFolderEndsTheStartWithAClearErrorBeforeAnyFileOrNetwork) {
    NoApplicationFolder app;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(modMain::Run(), 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Errore 76: Cartella del programma sconosciuta"), std::string::npos) << err;
    ASSERT_EQ(form.shown.size(), 1u);
    EXPECT_NE(form.shown[0].find("Cartella del programma sconosciuta"), std::string::npos);
    EXPECT_EQ(adapters.calls, 0) << "no discovery";
}

// A copy already runs from the folder (the guard is held here for it): the second start must not
// empty the first one's Lumora.sel nor search, and ends as a success, saying why.
TEST_F(MainRun, ASecondCopyInTheSameFolderEndsWithoutTouchingTheSelectionFile) {
    testsupport::TempAppFolder app;
    app.WriteFile("Lumora.sel", "CHARLIE");
    platform::SingleInstance running(app.ApplicationFolder());
    ASSERT_EQ(running.GetState(), platform::SingleInstance::State::First);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(modMain::Run(), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("in esecuzione da questa cartella"), std::string::npos) << err;
    EXPECT_NE(err.find(app.ApplicationFolder()), std::string::npos) << "the folder is named: " << err;
    EXPECT_EQ(app.ReadFile("Lumora.sel"), "CHARLIE");
    EXPECT_TRUE(form.shown.empty());
    EXPECT_EQ(adapters.calls, 0) << "no discovery";
    EXPECT_EQ(platform::SingleInstance(app.ApplicationFolder()).GetState(),
              platform::SingleInstance::State::AlreadyRunning)
        << "the running copy keeps its guard";
}

// The program takes no options: only --help and --version are answered (and end the program before
// any search); every other argument is ignored as before, so that a start is never refused.
TEST(ArgumentsAnswer, OnlyHelpAndVersionAreAnsweredAnythingElseIsIgnored) {
    const std::string noOptions = "il programma non accetta opzioni";
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> startsWith;
    } cases[] = {
        {{}, std::nullopt},
        {{"--help"}, "lumora: " + noOptions},
        {{"--version"}, "lumora " LUMORA_EXPECTED_VERSION ": " + noOptions},
        {{"-platform", "offscreen", "--version", "--help"}, "lumora " LUMORA_EXPECTED_VERSION ": "},
        {{"-h"}, std::nullopt},
        {{"--HELP", "/?", "help", "--versions", "-v"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto answer = modMain::ArgumentsAnswer(c.arguments);
        ASSERT_EQ(answer.has_value(), c.startsWith.has_value());
        if (!answer) continue;
        EXPECT_EQ(answer->rfind(*c.startsWith, 0), 0u) << *answer;
        EXPECT_EQ(answer->find('\n'), std::string::npos) << "one line";
    }
}

// Started from a folder of someone else's choosing (a console's, a shortcut's, downloads), which
// holds a module, a manifest and a marker of its own.
class StartedElsewhere : public testsupport::TempAppFolder {
public:
    StartedElsewhere() {
        for (const char* planted : {"Context.dll", "lumora.exe.manifest", "lumora.nothemes"})
            WriteFile(std::string("elsewhere/") + planted, "planted");
    }
    std::string CurrentDirectory() override { return (Path() / "elsewhere").string(); }
};

TEST_F(MainRun, TheVisualStylesComeFromTheProgramsFolderOrTheSystemNeverFromTheCurrentOne) {
    struct Case {
        const char* name;
        std::vector<std::string> besideProgram;
        std::string traced;  // "{app}" stands for the program's folder
    } cases[] = {
        {"nothing beside the program", {}, "Stili visuali attivati da /usr/lib/Shell32.dll, risorsa 124"},
        {"the program's own module", {"Context.dll"}, "Stili visuali attivati da {app}/Context.dll, risorsa 101"},
        {"the program's own marker", {"lumora.nothemes"},
         "Stili visuali disattivati: lumora.nothemes nella cartella del programma"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartedElsewhere app;
        for (const auto& file : c.besideProgram) app.WriteFile(file, "x");
        app.WriteFile("lumora.inix", "[TRACE]\r\nLEVEL=3\r\nCOPIES=0\r\nFOLDER=" + app.PathText() + "\r\nFILE=lumora\r\n");
        platform::VisualStyles().Reset();
        Trace::ResetForTests();  // each start traces into its own folder
        if (!OwnBrandPorts({})) GTEST_SKIP() << "the brand's ports 3600/udp and 3500/tcp on loopback are in use here";
        EXPECT_EQ(modMain::Run(), 0);
        station.reset();
        probePort.reset();
        std::string expected = c.traced;
        if (const auto at = expected.find("{app}"); at != std::string::npos) expected.replace(at, 5, app.PathText());
        const auto items = testsupport::ReadTraceItems(app.Path() / "lumora.logx");
        EXPECT_TRUE(testsupport::HasItem(items, 3, "modMain.Main", expected)) << "no item \"" << expected << "\"";
        platform::VisualStyles().Reset();
        Trace::ResetForTests();
    }
}

}  // namespace
