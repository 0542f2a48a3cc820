#pragma once
// Module modSearchProgress: how far the search has come, for the window that shows it while the
// discovery runs and for the terminal's progress line. The discovery reports its steps (each
// exchange and the local probe); within a step the share grows with the clock, so the bar moves
// through every wait.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "discovery/ProtectionManager.h"

namespace modSearchProgress {

// Texts as bytes of the ANSI code page, like every text of the program.
inline constexpr const char* SEARCH_TEXT = "Ricerca delle postazioni in corso...";
inline constexpr const char* CANCEL_TEXT = "Annulla";

// The share of the bar the local probe stands for, in seconds of waiting: what the probe's own
// attempts and pauses take when nothing listens.
inline constexpr double PROBE_SECONDS = ProtectionManager::LocalProbeSeconds();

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

    // One line for a terminal: the text and the step under way.
    std::string Line() const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_finishedChanged;
    bool m_blnStarted = false;
    bool m_blnFinished = false;
    DiscoveryProgress m_step;
    Clock::time_point m_stepStart;
    int m_intShown = 0;
};

}  // namespace modSearchProgress
