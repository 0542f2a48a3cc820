#pragma once
// Stand-in for the window-message services the socket layer is built on: windows are handles in a
// table that holds each window's current procedure, PostMessage appends to a FIFO, DoEvents
// processes everything pending, WaitForEvents blocks until there is something to process.
//
// The queue, the window table and the socket notifications are per thread: the thread that creates
// the windows and selects the sockets is the one that must pump them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Handles are pointer-sized, as on 64-bit Windows, and opaque: nothing above this layer may do
// arithmetic on them or keep them in a narrower integer.
struct HWND__;
using HWND = HWND__*;             // nullptr is "no window"
using WPARAM = std::uintptr_t;    // the socket handle for socket notifications
using LPARAM = std::intptr_t;     // event id in the low word, error code in the high word
using LRESULT = std::intptr_t;

// The number behind a window handle, for traces only.
inline std::intptr_t HandleValue(HWND hwnd) { return reinterpret_cast<std::intptr_t>(hwnd); }

// A window procedure: (hwnd, uMsg, wParam, lParam) -> result.
using WindowProcedure = std::function<LRESULT(HWND, std::uint32_t, WPARAM, LPARAM)>;

struct Message {
    HWND hwnd = nullptr;
    std::uint32_t message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// The procedure every new window starts with: it does nothing and returns 0.
LRESULT DefWindowProc(HWND hwnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam);

// Creates a hidden window of the given class with the default procedure; returns its handle, or
// nullptr when no window can be created.
HWND CreateWindowEx(const std::string& className, const std::string& windowName);
// false when hwnd is not a live window.
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);

// Installs a new procedure and returns the one it replaced; an empty function when hwnd is not a
// live window or procedure is empty (nothing changes then).
WindowProcedure SetWindowProc(HWND hwnd, WindowProcedure procedure);
// Calls procedure(hwnd, ...); an empty procedure gives 0.
LRESULT CallWindowProc(const WindowProcedure& procedure, HWND hwnd, std::uint32_t uMsg,
                       WPARAM wParam, LPARAM lParam);
// Calls the window's current procedure at once (no queue); 0 when hwnd is not a live window.
LRESULT SendMessage(HWND hwnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam);

// Appends to the queue; false when hwnd is not a live window. Messages for a window that is gone
// by the time they are dispatched are dropped.
bool PostMessage(HWND hwnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam);

// Polls every selected socket without waiting, posts the notifications that are due, then
// dispatches queued messages to their windows' current procedures until the queue is empty, or
// until the deadline has passed: a wait that must end on time gives its own, since messages may
// come faster than they are handled (Windows posts FD_READ again after every receive that leaves
// data), and the queue then never empties. What is left stays queued for the next call.
// Re-entrant: a procedure may call DoEvents again.
void DoEvents(std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

// Blocks in poll() until a selected socket has a notification due (which it posts) or the
// deadline passes. Returns at once when a message is already queued. true when there is now
// something for DoEvents to dispatch.
bool WaitForEvents(std::chrono::steady_clock::time_point deadline);

}  // namespace platform
