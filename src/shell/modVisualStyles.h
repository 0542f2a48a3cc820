#pragma once
// Module modVisualStyles: gives the program's windows the themed look without a manifest file
// beside the executable. Called once at start, before any window is shown; never fails the start.
#include <cstdint>
#include <string>

#include "platform/VisualStyles.h"

namespace modVisualStyles {

// Entry point. Either folder may be empty: it then is the program's own folder (never the current
// one, which whoever starts the program chooses). A "<exe>.nothemes" marker switches the styles
// off unless an external "<exe>.exe.manifest" exists. Nothing is activated while the program's
// folder is unknown (the start refuses to go on then anyway).
void InitVisualStyles(std::string strMarkerFolder, std::string strManifestFolder);

// Chooses the manifest source ("Context.dll" in the manifest folder with resource 101, else the
// system's shell module with resource 124), activates it and initialises the common controls.
void ActivateVisualStyles(const std::string& strManifestFolder);

// Returns the activation context handle, or platform::INVALID_HANDLE_VALUE.
platform::ActCtxHandle CreateAndActivateContext(const std::string& strModulePath, std::int32_t lngResource);

void InitCommonControlsXP();
bool IsOSVersion(std::uint32_t lngValue);
bool HasNamedIsOS();
std::string SystemShell32Path();

}  // namespace modVisualStyles
