#pragma once
// frmSearchProgress: the small native window shown while the search runs: "Ricerca delle
// postazioni in corso...", the system's progress bar over the adapters' waits and the local probe,
// and "&Annulla". It only draws: the search runs on another thread and reports its steps to the
// SearchProgress the window reads.

namespace modSearchProgress {
class SearchProgress;
}

namespace frmSearchProgress {

// Shows the window, centred and without an owner, and runs the thread's messages until the search
// has finished (true) or the user pressed "Annulla", Escape or the close box (false). A cancelled
// window is gone before it returns; a finished one stays up until Close, so that the window that
// follows it takes the foreground from a window of this program (Windows gives the foreground to a
// new window only when the program already holds it).
bool Run(modSearchProgress::SearchProgress& progress);

// Takes the window down; nothing when it is not up.
void Close();
// The window (its HWND) while it is up, else nullptr.
void* Handle();

}  // namespace frmSearchProgress
