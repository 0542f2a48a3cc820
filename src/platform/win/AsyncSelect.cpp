// WSAAsyncSelect itself: Winsock posts the notifications and applies the re-enabling rules.
#include "platform/AsyncSelect.h"

#include <set>

#include "platform/TestHooks.h"
#include "platform/win/Native.h"
#include "platform/win/Selections.h"

namespace platform {

namespace {
// Kept per thread, so SelectedSocketCount sees only the selections made on the calling thread.
thread_local std::set<std::uintptr_t> t_selected;
}

namespace win {
void NoteSelection(std::uintptr_t s, bool selected) {
    if (selected) t_selected.insert(s);
    else t_selected.erase(s);
}
void ForgetSelection(std::uintptr_t s) { t_selected.erase(s); }
}  // namespace win

int WSAAsyncSelect(SOCKET s, HWND hwnd, std::uint32_t wMsg, std::int32_t lEvent) {
    const int rc = win::SelectAsync(s, reinterpret_cast<void*>(hwnd), wMsg, lEvent);
    // Recorded only when Winsock accepted the call; a mask of 0 cancels the selection, so the
    // socket leaves the set.
    if (rc == 0) win::NoteSelection(s, lEvent != 0);
    return rc;
}

int SelectedSocketCount() { return static_cast<int>(t_selected.size()); }

}  // namespace platform
