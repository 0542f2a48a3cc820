#pragma once
// Stand-in for activation contexts, the common-controls initialisation and the operating-system
// version test. There is no manifest machinery here: the stand-in records which manifest source
// was asked for and whether the styles were activated, and the application draws its windows with
// the themed style when they were and the classic one when not. Tests swap the service for a
// double through SetVisualStyles().
#include <cstdint>
#include <string>

namespace platform {

using ActCtxHandle = std::intptr_t;
inline constexpr ActCtxHandle INVALID_HANDLE_VALUE = -1;

inline constexpr std::uint32_t OS_XPORGREATER = 18;
inline constexpr std::uint32_t OS_ANYSERVER = 37;
inline constexpr std::uint32_t ACTCTX_FLAG_RESOURCE_NAME_VALID = 8;
inline constexpr std::uint32_t ICC_USEREX_CLASSES = 0x200;

// What CreateActCtxW receives. The source is a path of this platform (bytes, "/"-separated) rather
// than UTF-16; the members the program leaves at 0 are not carried.
struct ACTCTX {
    std::uint32_t cbSize = 0;
    std::uint32_t dwFlags = 0;
    std::string lpSource;
    std::int32_t lpResourceName = 0;
};

struct INITCOMMONCONTROLSEX {
    std::uint32_t dwSize = 0;
    std::uint32_t dwICC = 0;
};

// What the program asked for, for the application's choice of style and for tests.
struct VisualStylesRecord {
    bool ContextRequested = false;      // CreateActCtx was called
    std::string ManifestSource;         // its module path
    std::int32_t ManifestResource = 0;  // its resource number
    bool Activated = false;             // a valid context was activated
    bool CommonControlsInitialized = false;
    std::uint32_t CommonControlsClasses = 0;
};

class VisualStylesServices {
public:
    virtual ~VisualStylesServices() = default;

    // The named IsOS entry point: this platform counts as "XP or later" and as a server-capable
    // system, the two values the program asks.
    virtual bool IsOS(std::uint32_t dwOS);
    // The same test through the ordinal entry point, non-zero for true.
    virtual std::int32_t IsOSByOrdinal(std::uint32_t dwOS);
    // The folder of the system's own modules (GetSystemDirectoryA); the system's shell module is
    // "Shell32.dll" in it and always holds the manifest resource 124.
    virtual std::string GetSystemDirectory();
    // A context can be made from the system's shell module (resource 124) or from a module file
    // that exists; anything else gives INVALID_HANDLE_VALUE.
    virtual ActCtxHandle CreateActCtx(const ACTCTX& context);
    virtual bool ActivateActCtx(ActCtxHandle handle);
    virtual bool InitCommonControlsEx(const INITCOMMONCONTROLSEX& init);

    const VisualStylesRecord& Record() const { return record_; }
    // Back to the process-start state (nothing asked, nothing activated).
    void Reset();

protected:
    VisualStylesRecord record_;
};

// The service in force; the real one unless a test installed a double.
VisualStylesServices& VisualStyles();
// Installs a double (not owned); nullptr restores the real service. Returns the previous one.
VisualStylesServices* SetVisualStyles(VisualStylesServices* replacement);

}  // namespace platform
