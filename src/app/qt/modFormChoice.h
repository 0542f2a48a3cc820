#pragma once
// Module modFormChoice: which form the Linux program takes. A window where a display is named and
// the toolkit can start on it; the terminal otherwise (a session over ssh, a service, a console).
#include <functional>
#include <string>

namespace modFormChoice {

enum class Form { Window, Terminal };

struct DisplayEnvironment {
    std::string Display;         // DISPLAY
    std::string WaylandDisplay;  // WAYLAND_DISPLAY
    std::string QpaPlatform;     // QT_QPA_PLATFORM
    bool PlatformArgument = false;  // "-platform" among the toolkit's options
};

// Read as the toolkit reads them, through the toolkit.
DisplayEnvironment ReadDisplayEnvironment(int argc, char** argv);
// Whether a display is named at all (by the environment or the toolkit's options).
bool DisplayNamed(const DisplayEnvironment& environment);
// A window where a display is named and the toolkit can start on it (asked only then);
// the terminal otherwise.
Form ChooseForm(const DisplayEnvironment& environment, const std::function<bool()>& canStartWindow);

}  // namespace modFormChoice
