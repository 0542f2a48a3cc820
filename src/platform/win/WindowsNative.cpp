/*
 * Wraps the ANSI window and message calls for a hidden message-only window. CreateMessageWindow
 * swaps the window's procedure for Replacement and hands back the class procedure, so the
 * dispatcher can pass messages on through CallClassProcedure. The dispatcher is thread_local, so a
 * later creation on the same thread replaces it. The other functions send, post, pump, wait for
 * and count the calling thread's messages.
 */
#include <windows.h>

#include <vector>

#include "platform/win/Native.h"

namespace platform::win {

namespace {

// One dispatcher per thread, used by every window on that thread whose procedure is Replacement;
// it stays null until CreateMessageWindow succeeds in creating a window.
thread_local Dispatcher t_dispatch = nullptr;

LRESULT CALLBACK Replacement(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (t_dispatch) return t_dispatch(hwnd, msg, wParam, lParam);
    return ::DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

void* CreateMessageWindow(const std::string& className, const std::string& windowName, Dispatcher dispatch,
                          std::intptr_t& classProc) {
    HWND hwnd = ::CreateWindowExA(0, className.c_str(), windowName.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, ::GetModuleHandleA(nullptr), nullptr);
    if (!hwnd) return nullptr;
    t_dispatch = dispatch;
    classProc = ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Replacement));
    // A zero previous procedure is taken as failure, so the window is destroyed instead of being
    // returned.
    if (classProc == 0) {
        ::DestroyWindow(hwnd);
        return nullptr;
    }
    return hwnd;
}

bool DestroyNativeWindow(void* hwnd) { return ::DestroyWindow(static_cast<HWND>(hwnd)) != 0; }

std::intptr_t CallClassProcedure(std::intptr_t classProc, void* hwnd, std::uint32_t msg, std::uintptr_t wParam,
                                 std::intptr_t lParam) {
    return ::CallWindowProcA(reinterpret_cast<WNDPROC>(classProc), static_cast<HWND>(hwnd), msg, wParam, lParam);
}

std::intptr_t DefaultProcedure(void* hwnd, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    return ::DefWindowProcA(static_cast<HWND>(hwnd), msg, wParam, lParam);
}

std::intptr_t SendWindowMessage(void* hwnd, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    return ::SendMessageA(static_cast<HWND>(hwnd), msg, wParam, lParam);
}

bool PostWindowMessage(void* hwnd, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    return ::PostMessageA(static_cast<HWND>(hwnd), msg, wParam, lParam) != 0;
}

// An empty goOn drains the whole queue; otherwise it is asked before each message, so the caller
// can stop part way.
void DispatchPendingMessages(const std::function<bool()>& goOn) {
    MSG m;
    while ((!goOn || goOn()) && ::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&m);
        ::DispatchMessageA(&m);
    }
}

bool MessageWaiting() {
    MSG m;
    return ::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE) != 0;
}

bool WaitForMessage(std::uint32_t timeoutMs) {
    // MWMO_INPUTAVAILABLE: a message that came before the call, and was only looked at, counts too.
    const DWORD r = ::MsgWaitForMultipleObjectsEx(0, nullptr, timeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    return r == WAIT_OBJECT_0 && MessageWaiting();
}

// Counts by taking every message out of the queue and posting each back in the order taken.
std::size_t CountPostedMessages() {
    std::vector<MSG> taken;
    MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD)) taken.push_back(m);
    for (const MSG& t : taken) ::PostMessageA(t.hwnd, t.message, t.wParam, t.lParam);
    return taken.size();
}

}  // namespace platform::win
