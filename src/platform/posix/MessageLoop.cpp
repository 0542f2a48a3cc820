/*
 * Keeps per-thread window state. Each window is a handle mapped to a procedure, and messages go
 * into a FIFO queue. PostMessage appends to the queue, DoEvents drains it through SendMessage
 * after posting due socket notifications, and WaitForEvents blocks in the asyncselect layer until
 * a message is queued or the deadline passes. Two test hooks make window creation or destruction
 * fail on the current thread.
 */
#include "platform/MessageLoop.h"
#include "platform/TestHooks.h"

#include <deque>
#include <map>
#include <utility>

#include "platform/posix/Notifications.h"
#include "platform/posix/StandinRules.h"
#include "platform/System.h"

namespace platform {

namespace {

// Everything here is thread_local, so a window made on one thread is unknown to calls from
// another.
struct ThreadMessages {
    std::map<HWND, WindowProcedure> windows;
    std::deque<Message> queue;
    // Worked example: the first window is 0x10010, the next 0x10012.
    std::uintptr_t nextHandle = 0x10010;  // handles are never reused, so a stale one stays stale
    bool creationFails = false;
    bool destructionFails = false;
};

ThreadMessages& Local() {
    thread_local ThreadMessages state;
    return state;
}

}  // namespace

// Every new window starts with this procedure, which answers 0 to everything.
LRESULT DefWindowProc(HWND, std::uint32_t, WPARAM, LPARAM) { return 0; }

HWND CreateWindowEx(const std::string&, const std::string&) {
    ThreadMessages& t = Local();
    if (t.creationFails) return nullptr;
    const HWND hwnd = reinterpret_cast<HWND>(t.nextHandle);
    t.nextHandle += 2;
    t.windows.emplace(hwnd, WindowProcedure(&DefWindowProc));
    return hwnd;
}

bool DestroyWindow(HWND hwnd) {
    ThreadMessages& t = Local();
    if (t.destructionFails) return false;
    // Destroying twice returns false. Messages already queued for the window stay queued and are
    // dropped at dispatch, because SendMessage returns 0 for an unknown handle.
    return t.windows.erase(hwnd) == 1;
}

bool IsWindow(HWND hwnd) { return Local().windows.count(hwnd) == 1; }

std::size_t WindowCount() { return Local().windows.size(); }

WindowProcedure SetWindowProc(HWND hwnd, WindowProcedure procedure) {
    ThreadMessages& t = Local();
    auto it = t.windows.find(hwnd);
    // An unknown window or an empty procedure leaves things as they were and returns an empty
    // procedure.
    if (it == t.windows.end() || !procedure) return {};
    // Returns the previous procedure so the caller can chain to it through CallWindowProc.
    return std::exchange(it->second, std::move(procedure));
}

LRESULT CallWindowProc(const WindowProcedure& procedure, HWND hwnd, std::uint32_t uMsg,
                       WPARAM wParam, LPARAM lParam) {
    return procedure ? procedure(hwnd, uMsg, wParam, lParam) : 0;
}

LRESULT SendMessage(HWND hwnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam) {
    ThreadMessages& t = Local();
    auto it = t.windows.find(hwnd);
    if (it == t.windows.end()) return 0;
    // A copy: the procedure may replace itself or destroy its window while it runs.
    WindowProcedure procedure = it->second;
    return CallWindowProc(procedure, hwnd, uMsg, wParam, lParam);
}

// Posting to a window that is not live fails and queues nothing.
bool PostMessage(HWND hwnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam) {
    ThreadMessages& t = Local();
    if (!t.windows.count(hwnd)) return false;
    t.queue.push_back(Message{hwnd, uMsg, wParam, lParam});
    return true;
}

std::size_t RemoveMessages(HWND hwnd, std::uint32_t uMsg, WPARAM wParam) {
    auto& q = Local().queue;
    const auto before = q.size();
    // All three fields must match; the same message with another wParam stays queued.
    std::erase_if(q, [&](const Message& m) {
        return m.hwnd == hwnd && m.message == uMsg && m.wParam == wParam;
    });
    return before - q.size();
}

std::size_t PendingMessageCount() { return Local().queue.size(); }

void DoEvents(std::chrono::steady_clock::time_point deadline) {
    // Due notifications are posted first, so their messages are handled in this same pass.
    asyncselect::PostDueNotifications();
    ThreadMessages& t = Local();
    // time_point::max() means no deadline, and then the clock is never read.
    const bool bounded = deadline != std::chrono::steady_clock::time_point::max();
    while (!t.queue.empty()) {
        // The deadline is checked before each message, so a past deadline dispatches nothing.
        // Messages posted during dispatch join this same loop.
        if (bounded && System().Now() >= deadline) return;
        // The message is copied and popped before dispatch, so a procedure that posts or removes
        // messages does not disturb it.
        const Message m = t.queue.front();
        t.queue.pop_front();
        SendMessage(m.hwnd, m.message, m.wParam, m.lParam);
    }
}

bool WaitForEvents(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    ThreadMessages& t = Local();
    for (;;) {
        // Returns without dispatching; the caller is expected to run DoEvents.
        if (!t.queue.empty()) return true;
        const auto now = System().Now();
        // At the deadline, one last post of due notifications decides the answer.
        if (now >= deadline) return asyncselect::PostDueNotifications() > 0;
        // Round up so that the wait never ends before the deadline; under Windows' rules the wait
        // for a message lasts whole timer ticks, as MsgWaitForMultipleObjects' does.
        const auto left = ceil<milliseconds>(standin::TimedWaitLength(ceil<microseconds>(deadline - now))).count();
        // Clamps the wait to 1,000,000 ms; a longer wait simply loops again.
        const int timeoutMs = left > 1000000 ? 1000000 : static_cast<int>(left);
        // A time-out returns 0, and the loop checks the queue and the deadline again.
        if (asyncselect::WaitAndPost(timeoutMs) > 0) return true;
    }
}

void SetWindowCreationFails(bool fails) { Local().creationFails = fails; }
void SetWindowDestructionFails(bool fails) { Local().destructionFails = fails; }

}  // namespace platform
