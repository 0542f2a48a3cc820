// The decision whether to activate the themed look, and which manifest source it comes from, over
// the visual-styles stand-in with a temporary application and current folder.
#include "shell/modVisualStyles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/VisualStyles.h"
#include "support/TempAppFolder.h"

namespace fs = std::filesystem;

namespace {

// The application folder of TempAppFolder, with a current folder of its own ("cwd") so that
// marker, manifest and module files can stand in one but not the other.
class StylesFolder : public testsupport::TempAppFolder {
public:
    // The folder is named "lumora", the name the marker and manifest files in the cases begin
    // with, and a "cwd" subfolder is made at once so cases can place files there before the
    // decision runs.
    StylesFolder() : TempAppFolder("lumora") { fs::create_directories(Path() / "cwd"); }
    // Reported as the current folder so that the code under test sees a current folder distinct
    // from the program folder; the cases in "cwd/" check that it never counts.
    std::string CurrentDirectory() override { return (Path() / "cwd").string(); }
    // "{root}" in a case's text stands for the temporary folder.
    std::string Expand(std::string text) const {
        // The search restarts from the beginning after each replacement, so every occurrence is
        // replaced, e.g. "{root}/man/Context.dll" becomes the temporary path followed by
        // "/man/Context.dll".
        const std::string key = "{root}";
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key))
            text.replace(at, key.size(), PathText());
        return text;
    }
};

struct StylesCase {
    const char* name;
    std::vector<std::string> files;    // created relative to the temporary folder
    std::vector<std::string> folders;  // likewise, as directories
    std::string markerFolder;          // arguments of InitVisualStyles
    std::string manifestFolder;
    bool expectRequested;
    std::string expectSource;          // "{root}" expanded; ignored when nothing is requested
    // Checked only when something is requested; the table pairs 124 with the shell module and 101
    // with a private Context.dll.
    int expectResource;
};

// Source that the table expects whenever no private Context.dll is found in the folder that
// counts.
const std::string kShell = "/usr/lib/Shell32.dll";

// Files without a folder stand beside the program; "cwd/" is the folder it was started in, which
// never counts.
const StylesCase kCases[] = {
    {"NothingPresentUsesShellModule", {}, {}, "", "", true, kShell, 124},
    {"MarkerBesideProgramSwitchesOff", {"lumora.nothemes"}, {}, "", "", false, "", 0},
    {"MarkerInCurrentFolderIgnored", {"cwd/lumora.nothemes"}, {}, "", "", true, kShell, 124},
    {"ManifestOverridesMarker", {"lumora.nothemes", "lumora.exe.manifest"}, {}, "", "", true, kShell, 124},
    {"ManifestInCurrentFolderDoesNotOverrideMarker", {"lumora.nothemes", "cwd/lumora.exe.manifest"}, {}, "", "",
     false, "", 0},
    {"ManifestAloneActivates", {"lumora.exe.manifest"}, {}, "", "", true, kShell, 124},
    {"PrivateModuleBesideProgram", {"Context.dll"}, {}, "", "", true, "{root}/Context.dll", 101},
    {"PrivateModuleInCurrentFolderIgnored", {"cwd/Context.dll"}, {}, "", "", true, kShell, 124},
    {"PrivateModuleBesideProgramWinsOverCurrentFolder", {"Context.dll", "cwd/Context.dll"}, {}, "", "", true,
     "{root}/Context.dll", 101},
    {"PrivateModuleWithMarkerAndManifest", {"Context.dll", "lumora.nothemes", "lumora.exe.manifest"}, {}, "", "",
     true, "{root}/Context.dll", 101},
    {"MarkerOfAnotherProgramIgnored", {"other.nothemes"}, {}, "", "", true, kShell, 124},
    {"MarkerWithoutExeNameIgnored", {".nothemes"}, {}, "", "", true, kShell, 124},
    {"MarkerThatIsAFolderIgnored", {}, {"lumora.nothemes"}, "", "", true, kShell, 124},
    {"PrivateModuleThatIsAFolderIgnored", {}, {"Context.dll"}, "", "", true, kShell, 124},
    {"MarkerFolderWithoutSeparator", {"marks/lumora.nothemes"}, {}, "{root}/marks", "", false, "", 0},
    {"MarkerFolderWithSeparator", {"marks/lumora.nothemes"}, {}, "{root}/marks/", "", false, "", 0},
    {"MarkerFolderGivenIgnoresProgramFolder", {"lumora.nothemes"}, {}, "{root}/marks", "", true, kShell, 124},
    {"ManifestFolderGivenHoldsPrivateModule", {"man/Context.dll"}, {}, "", "{root}/man", true,
     "{root}/man/Context.dll", 101},
    {"ManifestFolderGivenIgnoresProgramFolder", {"lumora.nothemes", "lumora.exe.manifest", "Context.dll"}, {}, "",
     "{root}/man", false, "", 0},
    {"ManifestInGivenFolderOverridesMarker", {"lumora.nothemes", "man/lumora.exe.manifest"}, {}, "",
     "{root}/man/", true, kShell, 124},
    {"MarkerAndPrivateModuleWithoutManifest", {"lumora.nothemes", "Context.dll"}, {}, "", "", false, "", 0},
};

// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const StylesCase& c, std::ostream* os) { *os << c.name; }

class VisualStylesDecision : public ::testing::TestWithParam<StylesCase> {
protected:
    void SetUp() override { platform::VisualStyles().Reset(); }
    void TearDown() override { platform::VisualStyles().Reset(); }
};

TEST_P(VisualStylesDecision, ChoosesSourceAndActivation) {
    const StylesCase& c = GetParam();
    StylesFolder folder;
    // Only the presence of a file matters to the decision, so every file holds the same byte.
    for (const auto& f : c.files) folder.WriteFile(f, "x");
    // Directories bearing a marker's or module's name show that only files count.
    for (const auto& d : c.folders) fs::create_directories(folder.Path() / d);

    // Empty arguments leave the marker and manifest folders to the code's defaults; otherwise
    // "{root}" is expanded first.
    modVisualStyles::InitVisualStyles(folder.Expand(c.markerFolder), folder.Expand(c.manifestFolder));

    const auto& rec = platform::VisualStyles().Record();
    EXPECT_EQ(rec.ContextRequested, c.expectRequested);
    EXPECT_EQ(rec.Activated, c.expectRequested);
    // The common controls are initialised exactly when the styles are wanted.
    EXPECT_EQ(rec.CommonControlsInitialized, c.expectRequested);
    // When nothing is requested the source and resource are not compared, so empty values in the
    // table are never checked.
    if (c.expectRequested) {
        EXPECT_EQ(rec.ManifestSource, folder.Expand(c.expectSource));
        EXPECT_EQ(rec.ManifestResource, c.expectResource);
        EXPECT_EQ(rec.CommonControlsClasses, platform::ICC_USEREX_CLASSES);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, VisualStylesDecision, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Doubles for the platform answers that the real stand-in never gives.
class OldSystem : public platform::VisualStylesServices {
public:
    // Both version queries say no, so the system counts as older than the themed look needs.
    bool IsOS(std::uint32_t) override { return false; }
    std::int32_t IsOSByOrdinal(std::uint32_t) override { return 0; }
};

class OrdinalOnly : public platform::VisualStylesServices {
public:
    // No named entry point (37 answers 0): the version is asked through the ordinal.
    bool IsOS(std::uint32_t) override { return false; }
    // Only the question for OS_XPORGREATER gets a yes; every other ordinal gets 0.
    std::int32_t IsOSByOrdinal(std::uint32_t dwOS) override { return dwOS == platform::OS_XPORGREATER ? 1 : 0; }
};

class FailingContext : public platform::VisualStylesServices {
public:
    // The base call keeps the request in the record, so ContextRequested is still set, while the
    // invalid handle makes the context fail.
    platform::ActCtxHandle CreateActCtx(const platform::ACTCTX& context) override {
        VisualStylesServices::CreateActCtx(context);
        return platform::INVALID_HANDLE_VALUE;
    }
};

class SystemFolder : public platform::VisualStylesServices {
public:
    explicit SystemFolder(std::string folder) : folder_(std::move(folder)) {}
    // Returned exactly as given, embedded NUL included, so SystemShell32Path's own handling is
    // what the cases test.
    std::string GetSystemDirectory() override { return folder_; }

private:
    std::string folder_;
};

// Installs its own service for its lifetime and restores the one found before; since service is
// declared first it is destroyed last, after the destructor has already put the previous service
// back.
template <class Double>
struct Installed {
    Double service;
    template <class... A>
    explicit Installed(A&&... a) : service(std::forward<A>(a)...) { previous = platform::SetVisualStyles(&service); }
    ~Installed() { platform::SetVisualStyles(previous); }
    platform::VisualStylesServices* previous = nullptr;
};

TEST(VisualStylesPlatform, OlderSystemKeepsClassicLookAndSkipsCommonControls) {
    StylesFolder folder;
    // Installed after the empty folder exists, so no file can influence the result; only the
    // version answers decide.
    Installed<OldSystem> old;
    modVisualStyles::InitVisualStyles("", "");
    EXPECT_FALSE(old.service.Record().ContextRequested);
    EXPECT_FALSE(old.service.Record().Activated);
    EXPECT_FALSE(old.service.Record().CommonControlsInitialized);
}

TEST(VisualStylesPlatform, VersionAskedThroughOrdinalWithoutNamedEntryPoint) {
    StylesFolder folder;
    Installed<OrdinalOnly> ordinal;
    // With this double installed, the code must report that the named query is missing, and
    // activation below then rests on the ordinal answer alone.
    EXPECT_FALSE(modVisualStyles::HasNamedIsOS());
    modVisualStyles::InitVisualStyles("", "");
    EXPECT_TRUE(ordinal.service.Record().Activated);
}

TEST(VisualStylesPlatform, FailedContextStillInitialisesCommonControls) {
    StylesFolder folder;
    Installed<FailingContext> failing;
    // The context fails, yet the common controls are still expected to be initialised.
    modVisualStyles::InitVisualStyles("", "");
    EXPECT_TRUE(failing.service.Record().ContextRequested);
    EXPECT_FALSE(failing.service.Record().Activated);
    EXPECT_TRUE(failing.service.Record().CommonControlsInitialized);
}

TEST(VisualStylesPlatform, ShellModulePathJoinsSystemFolder) {
    struct Case {
        std::string folder, expected;
    };
    // A trailing separator is not doubled, the nine-character folder is cut at its NUL to "/sys",
    // and an empty folder leaves the bare module name.
    const Case cases[] = {
        {"/sys", "/sys/Shell32.dll"},
        {"/sys/", "/sys/Shell32.dll"},
        {std::string("/sys\0junk", 9), "/sys/Shell32.dll"},
        {"", "Shell32.dll"},
    };
    for (const auto& c : cases) {
        // Installed inside the loop, so each case puts its folder in place and the previous
        // service is restored before the next.
        Installed<SystemFolder> sys(c.folder);
        EXPECT_EQ(modVisualStyles::SystemShell32Path(), c.expected) << c.folder;
    }
}

TEST(VisualStylesPlatform, PrivateModuleMustExistToActivate) {
    platform::VisualStyles().Reset();
    // A missing private module yields an invalid handle and no activation.
    EXPECT_EQ(modVisualStyles::CreateAndActivateContext("/nonexistent/Context.dll", 101), platform::INVALID_HANDLE_VALUE);
    EXPECT_FALSE(platform::VisualStyles().Record().Activated);
    // The shell module path with resource 124, as in the table, succeeds and activates.
    EXPECT_NE(modVisualStyles::CreateAndActivateContext(modVisualStyles::SystemShell32Path(), 124),
              platform::INVALID_HANDLE_VALUE);
    EXPECT_TRUE(platform::VisualStyles().Record().Activated);
    platform::VisualStyles().Reset();
}

}  // namespace
