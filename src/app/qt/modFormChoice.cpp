/*
 * Reads the display settings the toolkit would use and picks the window or the terminal form. A
 * window needs a display named by DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM or a platform option,
 * and then the probe callback must return true; the probe is never run when nothing is named.
 */
#include "app/qt/modFormChoice.h"

#include <QString>
#include <QtGlobal>

#include <string_view>

namespace modFormChoice {

namespace {

std::string EnvironmentText(const char* name) { return qEnvironmentVariable(name).toStdString(); }

}  // namespace

DisplayEnvironment ReadDisplayEnvironment(int argc, char** argv) {
    DisplayEnvironment env;
    env.Display = EnvironmentText("DISPLAY");
    env.WaylandDisplay = EnvironmentText("WAYLAND_DISPLAY");
    env.QpaPlatform = EnvironmentText("QT_QPA_PLATFORM");
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Only whether the option appears is kept, never its value; argv[0] is skipped.
        if (arg == "-platform" || arg == "--platform" || arg.rfind("-platform=", 0) == 0) env.PlatformArgument = true;
    }
    return env;
}

bool DisplayNamed(const DisplayEnvironment& environment) {
    return !environment.Display.empty() || !environment.WaylandDisplay.empty() || !environment.QpaPlatform.empty() ||
           environment.PlatformArgument;
}

Form ChooseForm(const DisplayEnvironment& environment, const std::function<bool()>& canStartWindow) {
    if (!DisplayNamed(environment)) return Form::Terminal;
    return canStartWindow() ? Form::Window : Form::Terminal;
}

}  // namespace modFormChoice
