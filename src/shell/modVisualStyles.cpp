#include "shell/modVisualStyles.h"

#include "platform/FileSystem.h"
#include "platform/System.h"

namespace modVisualStyles {

namespace {

constexpr std::int32_t kContextManifestResource = 101;
constexpr std::int32_t kShellManifestResource = 124;

bool FileExists(const std::string& path) {
    return !path.empty() && platform::KindOfPath(path) == platform::PathKind::File;
}

void EndWithSeparator(std::string& folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
}

}  // namespace

void InitVisualStyles(std::string strMarkerFolder, std::string strManifestFolder) {
    try {
        auto& sys = platform::System();
        // The program's own folder, not the current one: a console or a shortcut may start it from
        // any folder (downloads, a share), and a module or manifest planted there must not decide
        // which libraries the process loads.
        const std::string appFolder = sys.ApplicationFolder();
        if (appFolder.empty()) return;
        if (strManifestFolder.empty()) strManifestFolder = appFolder;
        if (strMarkerFolder.empty()) strMarkerFolder = appFolder;
        EndWithSeparator(strMarkerFolder);
        EndWithSeparator(strManifestFolder);

        const std::string exeName = sys.ExecutableName();
        const bool manifestPresent = FileExists(strManifestFolder + exeName + ".exe.manifest");
        const bool markerPresent = FileExists(strMarkerFolder + exeName + ".nothemes");

        if (!markerPresent || manifestPresent) ActivateVisualStyles(strManifestFolder);
    } catch (...) {
        // Visual styles are a nicety: the start goes on with the classic look.
    }
}

void ActivateVisualStyles(const std::string& strManifestFolder) {
    if (!IsOSVersion(platform::OS_XPORGREATER)) return;
    try {
        std::string modulePath = strManifestFolder + "Context.dll";
        std::int32_t resource = kContextManifestResource;
        if (!FileExists(modulePath)) {
            modulePath = SystemShell32Path();
            resource = kShellManifestResource;
        }
        // No development environment hosts the program on this platform, so there is no owner
        // window holding a context from an earlier run: the context is always created here.
        CreateAndActivateContext(modulePath, resource);
    } catch (...) {
    }
    InitCommonControlsXP();
}

platform::ActCtxHandle CreateAndActivateContext(const std::string& strModulePath, std::int32_t lngResource) {
    platform::ACTCTX context;
    context.cbSize = 32;
    context.dwFlags = platform::ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = strModulePath;
    context.lpResourceName = lngResource;
    auto& styles = platform::VisualStyles();
    const platform::ActCtxHandle handle = styles.CreateActCtx(context);
    // The cookie is not kept: the context stays active for the life of the thread.
    if (handle != platform::INVALID_HANDLE_VALUE) styles.ActivateActCtx(handle);
    return handle;
}

void InitCommonControlsXP() {
    try {
        platform::INITCOMMONCONTROLSEX init;
        init.dwSize = 8;
        init.dwICC = platform::ICC_USEREX_CLASSES;
        platform::VisualStyles().InitCommonControlsEx(init);
    } catch (...) {
    }
}

bool IsOSVersion(std::uint32_t lngValue) {
    auto& styles = platform::VisualStyles();
    if (HasNamedIsOS()) return styles.IsOS(lngValue);
    return styles.IsOSByOrdinal(lngValue) != 0;
}

bool HasNamedIsOS() {
    return platform::VisualStyles().IsOSByOrdinal(platform::OS_ANYSERVER) != 0;
}

std::string SystemShell32Path() {
    std::string folder = platform::VisualStyles().GetSystemDirectory();
    if (const auto nul = folder.find('\0'); nul != std::string::npos) folder.resize(nul);
    EndWithSeparator(folder);
    return folder + "Shell32.dll";
}

}  // namespace modVisualStyles
