/*
 * Turns the discovery's reported steps into a bar share and a terminal line. Report and Finish run
 * on the search's thread and wake every waiter through one condition variable, while the window's
 * thread reads under the same mutex. Each report restarts the clock of the step under way.
 */
#include "app/modSearchProgress.h"

#include <algorithm>

#include "discovery/ProtectionManager.h"

namespace modSearchProgress {

namespace {

// Short of the end until the search has really finished, so that a full bar means "done".
constexpr int kBeforeTheEnd = 990;

// The share of the bar the local probe stands for, in seconds of waiting: what the probe's own
// attempts and pauses take when nothing listens.
constexpr double PROBE_SECONDS = ProtectionManager::LocalProbeSeconds();

}  // namespace

void SearchProgress::Report(const DiscoveryProgress& step, Clock::time_point now) {
    {
        std::lock_guard lock(m_mutex);
        m_blnStarted = true;
        m_step = step;
        m_stepStart = now;
        ++m_lngReports;
    }
    m_changed.notify_all();
}

void SearchProgress::Finish() {
    {
        std::lock_guard lock(m_mutex);
        m_blnFinished = true;
    }
    m_changed.notify_all();
}

int SearchProgress::Permille(Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    // Once finished the bar is full and stays full.
    if (m_blnFinished) return m_intShown = 1000;
    // Before the first report the bar keeps what it showed, 0 at the start.
    if (!m_blnStarted) return m_intShown;
    const double wait = std::max<std::int32_t>(m_step.Wait, 0);
    // The whole search is Count waits plus the probe: Count 3 and Wait 2 with a 4-second probe
    // give 10 seconds.
    const double total = static_cast<double>(m_step.Count) * wait + PROBE_SECONDS;
    const double elapsed = std::chrono::duration<double>(now - m_stepStart).count();
    double done = 0;
    // An exchange adds at most one wait to those already done: Index 1, half a second in, gives
    // 2.5 of 10, so 250.
    if (m_step.Stage == DiscoveryProgress::Step::Exchange)
        done = static_cast<double>(m_step.Index) * wait + std::min(elapsed, wait);
    else
        done = static_cast<double>(m_step.Count) * wait + std::min(elapsed, PROBE_SECONDS);
    // Capped at 990 so that only Finish fills the bar; the max below keeps it from going back when
    // a new step starts lower.
    const int value = std::min(kBeforeTheEnd, static_cast<int>(1000.0 * done / total));
    m_intShown = std::max(m_intShown, value);
    return m_intShown;
}

bool SearchProgress::Finished() const {
    std::lock_guard lock(m_mutex);
    return m_blnFinished;
}

void SearchProgress::WaitUntilFinished() const {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_blnFinished; });
}

bool SearchProgress::WaitForNextStep(std::uint64_t& seen) const {
    std::unique_lock lock(m_mutex);
    // The report count, not the step's content, wakes the reader, so a step equal to the last one
    // still counts.
    m_changed.wait(lock, [this, seen] { return m_blnFinished || m_lngReports != seen; });
    seen = m_lngReports;
    return !m_blnFinished;
}

std::string SearchProgress::Line() const {
    std::lock_guard lock(m_mutex);
    std::string line = SEARCH_TEXT;
    // Before the first step and after the end the line is the bare text.
    if (!m_blnStarted || m_blnFinished) return line;
    if (m_step.Stage == DiscoveryProgress::Step::Exchange)
        line += " " + std::to_string(m_step.Index + 1) + "/" + std::to_string(m_step.Count) + " (" + m_step.Address + ")";
    else
        line += " (" + m_step.Address + ")";
    return line;
}

}  // namespace modSearchProgress
