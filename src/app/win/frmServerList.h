#pragma once
// frmServerList: the server list dialog as a native window of the system: a list box and the two
// buttons of the btnCommand array. "&Conferma" writes the selected name to the selection file,
// "&Annulla" writes nothing into it, and either unloads the dialog; closing it from the window
// frame writes nothing at all. What the dialog does comes from modServerList, as for the Qt window.
#include <string>
#include <vector>

namespace frmServerList {

// Loads the dialog with the server entries (in listing order) and shows it modeless, without an
// owner, centred on the screen; returns at once. A dialog already open is left as it is.
void Show(std::vector<std::string> cServer);

// Runs the thread's message loop, with the dialog's keyboard interface (tab order, default
// button, access keys), until the dialog is unloaded. Returns at once when it is not open.
void RunUntilUnloaded();

}  // namespace frmServerList
