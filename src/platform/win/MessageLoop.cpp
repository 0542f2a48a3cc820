// The real window manager: message-only windows whose procedure is replaced by ours, the thread's
// own message queue, and the wait over MsgWaitForMultipleObjects.
#include "platform/MessageLoop.h"

#include <map>
#include <utility>

#include "platform/System.h"
#include "platform/TestHooks.h"
#include "platform/win/Native.h"

namespace platform {

namespace {

struct ThreadWindows {
    std::map<HWND, WindowProcedure> windows;
    bool creationFails = false;
    bool destructionFails = false;
};

ThreadWindows& Local() {
    thread_local ThreadWindows state;
    return state;
}

void* Native(HWND hwnd) { return reinterpret_cast<void*>(hwnd); }

// Every message of our windows comes here first, and goes to the window's current procedure.
std::intptr_t Dispatch(void* native, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    const HWND hwnd = static_cast<HWND>(native);
    auto& windows = Local().windows;
    auto it = windows.find(hwnd);
    if (it == windows.end()) return win::DefaultProcedure(native, msg, wParam, lParam);
    // A copy: the procedure may replace itself or destroy its window while it runs.
    WindowProcedure procedure = it->second;
    return CallWindowProc(procedure, hwnd, msg, wParam, lParam);
}

}  // namespace

LRESULT DefWindowProc(HWND hwnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam) {
    return win::DefaultProcedure(Native(hwnd), uMsg, wParam, lParam);
}

HWND CreateWindowEx(const std::string& className, const std::string& windowName) {
    ThreadWindows& t = Local();
    if (t.creationFails) return nullptr;
    std::intptr_t classProc = 0;
    void* native = win::CreateMessageWindow(className, windowName, &Dispatch, classProc);
    if (!native) return nullptr;
    const HWND hwnd = static_cast<HWND>(native);
    // Until it is replaced, the window answers with its class's own procedure.
    t.windows[hwnd] = [classProc](HWND h, std::uint32_t m, WPARAM w, LPARAM l) -> LRESULT {
        return win::CallClassProcedure(classProc, Native(h), m, w, l);
    };
    return hwnd;
}

bool DestroyWindow(HWND hwnd) {
    ThreadWindows& t = Local();
    if (t.destructionFails || !t.windows.count(hwnd)) return false;
    if (!win::DestroyNativeWindow(Native(hwnd))) return false;
    t.windows.erase(hwnd);
    return true;
}

bool IsWindow(HWND hwnd) { return Local().windows.count(hwnd) == 1; }

WindowProcedure SetWindowProc(HWND hwnd, WindowProcedure procedure) {
    ThreadWindows& t = Local();
    auto it = t.windows.find(hwnd);
    if (it == t.windows.end() || !procedure) return {};
    return std::exchange(it->second, std::move(procedure));
}

LRESULT CallWindowProc(const WindowProcedure& procedure, HWND hwnd, std::uint32_t uMsg, WPARAM wParam,
                       LPARAM lParam) {
    return procedure ? procedure(hwnd, uMsg, wParam, lParam) : 0;
}

LRESULT SendMessage(HWND hwnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(hwnd)) return 0;
    return win::SendWindowMessage(Native(hwnd), uMsg, wParam, lParam);
}

bool PostMessage(HWND hwnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(hwnd)) return false;
    return win::PostWindowMessage(Native(hwnd), uMsg, wParam, lParam);
}

void DoEvents(std::chrono::steady_clock::time_point deadline) {
    if (deadline == std::chrono::steady_clock::time_point::max()) {
        win::DispatchPendingMessages(nullptr);
        return;
    }
    win::DispatchPendingMessages([deadline] { return System().Now() < deadline; });
}

bool WaitForEvents(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    for (;;) {
        if (win::MessageWaiting()) return true;
        const auto now = System().Now();
        if (now >= deadline) return false;
        // Round up so that the wait never ends before the deadline.
        const auto left = ceil<milliseconds>(deadline - now).count();
        const auto timeoutMs = static_cast<std::uint32_t>(left > 1000000 ? 1000000 : left);
        if (win::WaitForMessage(timeoutMs)) return true;
    }
}

std::size_t PendingMessageCount() { return win::CountPostedMessages(); }
std::size_t WindowCount() { return Local().windows.size(); }
void SetWindowCreationFails(bool fails) { Local().creationFails = fails; }
void SetWindowDestructionFails(bool fails) { Local().destructionFails = fails; }

}  // namespace platform
