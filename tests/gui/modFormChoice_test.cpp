// Which form the Linux program takes: a window only where a display is named and the toolkit
// starts on it, the terminal otherwise.
#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/qt/modFormChoice.h"

namespace {

// This is the same table as the server list's ChooseForm test. No named display means the terminal
// and no probe; any named display runs the probe, whose result decides.
TEST(ChooseForm, WindowOnlyWhereADisplayIsNamedAndOpens) {
    struct Case {
        modFormChoice::DisplayEnvironment env;
        bool probeResult;
        modFormChoice::Form form;
        bool probed;
    };
    using F = modFormChoice::Form;
    const Case cases[] = {
        {{"", "", "", false}, true, F::Terminal, false},
        {{":0", "", "", false}, true, F::Window, true},
        {{":0", "", "", false}, false, F::Terminal, true},
        {{"", "wayland-0", "", false}, true, F::Window, true},
        {{"", "", "offscreen", false}, true, F::Window, true},
        {{"", "", "", true}, true, F::Window, true},
        {{"", "", "xcb", false}, false, F::Terminal, true},
    };
    for (const auto& c : cases) {
        bool probed = false;
        const F form = modFormChoice::ChooseForm(c.env, [&] {
            probed = true;
            return c.probeResult;
        });
        EXPECT_EQ(form, c.form) << c.env.Display << "/" << c.env.WaylandDisplay << "/" << c.env.QpaPlatform;
        EXPECT_EQ(probed, c.probed);
    }
}

TEST(ReadDisplayEnvironment, PlatformOptionCounts) {
    char prog[] = "lumora", opt[] = "-platform", val[] = "xcb", other[] = "-style";
    char* withPlatform[] = {prog, opt, val, nullptr};
    char* without[] = {prog, other, val, nullptr};
    // With argc 3, "-platform xcb" counts as the option, while "-style xcb" does not.
    EXPECT_TRUE(modFormChoice::ReadDisplayEnvironment(3, withPlatform).PlatformArgument);
    EXPECT_FALSE(modFormChoice::ReadDisplayEnvironment(3, without).PlatformArgument);
}

// Sets a variable of the environment for one test, and puts back what was there.
class EnvironmentVariable {
public:
    // The earlier value is kept only if the variable was set, so the destructor either restores it
    // or unsets it. A null value unsets the variable for the test.
    EnvironmentVariable(const char* name, const char* value) : m_name(name) {
        if (qEnvironmentVariableIsSet(name)) m_previous = qgetenv(name);
        if (value) qputenv(name, value);
        else qunsetenv(name);
    }
    ~EnvironmentVariable() {
        if (m_previous) qputenv(m_name, *m_previous);
        else qunsetenv(m_name);
    }
    // Copying is deleted, so each saved value is restored exactly once.
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; here it is always a literal.
    const char* m_name;
    std::optional<QByteArray> m_previous;
};

TEST(ReadDisplayEnvironment, EachVariableLandsInItsOwnField) {
    struct Case {
        const char *display, *wayland, *platform;
    };
    // Each case sets all three variables, with null meaning unset. This keeps values from the
    // surrounding environment out, such as the offscreen platform that main sets.
    const Case cases[] = {
        {":0", nullptr, nullptr},
        {nullptr, "wayland-1", nullptr},
        {nullptr, nullptr, "offscreen"},
        {nullptr, nullptr, nullptr},
    };
    char prog[] = "lumora";
    char* argv[] = {prog, nullptr};
    for (const Case& c : cases) {
        // Declared inside the loop, the guards restore the variables at the end of each case, in
        // reverse order of declaration.
        EnvironmentVariable display("DISPLAY", c.display), wayland("WAYLAND_DISPLAY", c.wayland),
            platform("QT_QPA_PLATFORM", c.platform);
        // With argc 1 there is no -platform option, so PlatformArgument stays false.
        const auto env = modFormChoice::ReadDisplayEnvironment(1, argv);
        EXPECT_EQ(env.Display, c.display ? c.display : "");
        EXPECT_EQ(env.WaylandDisplay, c.wayland ? c.wayland : "");
        EXPECT_EQ(env.QpaPlatform, c.platform ? c.platform : "");
        EXPECT_FALSE(env.PlatformArgument);
        // DisplayNamed is true when any of the three is set, and false in the last case, where all
        // are unset.
        EXPECT_EQ(modFormChoice::DisplayNamed(env), c.display || c.wayland || c.platform);
    }
}

}  // namespace
