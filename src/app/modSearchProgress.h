#pragma once
// Module modSearchProgress: how far the search has come, for the window that shows it while the
// discovery runs and for the terminal's progress line. The discovery reports its steps (each
// exchange and the local probe); within a step the share grows with the clock, so the bar moves
// through every wait.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "discovery/DiscoveryProgress.h"

namespace modSearchProgress {

// Texts as bytes of the ANSI code page, like every text of the program.
inline constexpr const char* SEARCH_TEXT = "Ricerca delle postazioni in corso...";
inline constexpr const char* CANCEL_TEXT = "Annulla";

// Fed on the search's thread, read on the window's: every member locks.
class SearchProgress {
public:
    using Clock = std::chrono::steady_clock;

    void Report(const DiscoveryProgress& step, Clock::time_point now);
    void Finish();

    // 0 to 1000, never going back; 1000 only once the search has finished.
    int Permille(Clock::time_point now);
    bool Finished() const;
    // Blocks (no spinning) until the search has finished.
    void WaitUntilFinished() const;
    // Blocks (no spinning) until a step newer than the `seen`-th report comes, or the search has
    // finished; `seen` then counts the reports so far. false once the search has finished.
    bool WaitForNextStep(std::uint64_t& seen) const;

    // One line for a terminal: the text and the step under way.
    std::string Line() const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::uint64_t m_lngReports = 0;
    bool m_blnStarted = false;
    bool m_blnFinished = false;
    DiscoveryProgress m_step;
    Clock::time_point m_stepStart;
    int m_intShown = 0;
};

}  // namespace modSearchProgress
