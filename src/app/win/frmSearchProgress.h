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
// has finished (true) or the user pressed "Annulla", Escape or the close box (false); the window is
// gone before it returns.
bool Run(modSearchProgress::SearchProgress& progress);

}  // namespace frmSearchProgress
