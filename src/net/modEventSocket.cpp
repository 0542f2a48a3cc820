/*
 * Routes Winsock notifications to socket objects through process-wide state kept in an anonymous
 * namespace. InitiateProcesses and FinalizeProcesses count live objects, so that WSAStartup runs
 * with the first and WSACleanup with the last. RegisterSocket creates the handle map, the message
 * window and the window hook when the first handle arrives, and asks Winsock to post notifications
 * to that window. UnregisterSocket removes all three once the map is empty. WindowProc first
 * passes every message of the window to the procedure it replaced, then hands socket and resolve
 * messages to the object stored under the key made from wParam.
 */
#include "net/modEventSocket.h"

#include <map>
#include <optional>

#include "net/CEventSocket.h"
#include "platform/AsyncSelect.h"
#include "platform/ErrorValue.h"
#include "platform/Winsock.h"
#include "trace/Trace.h"

namespace modEventSocket {

namespace {

// Process-wide and unlocked on purpose: one thread at a time owns every socket object. The
// program's sockets all belong to its ProtectionManager, which is made, used and destroyed on the
// search's own thread (lumora's SearchRun; lumora-scan has no other thread), and the window that
// hands out their notifications belongs to the thread that made it: its messages reach that
// thread's loop only (the stand-in keeps windows per thread, as Windows does), so a socket of
// another thread could not be served through it anyway. The thread's start and join order one
// owner after the next.
bool m_blnInitiated = false;
// Initiate calls minus Finalize calls. The flag above records that a startup was attempted.
std::int32_t m_lngInitCount = 0;
// Non-owning: an object unregisters its handle before it goes away.
std::optional<std::map<std::string, CEventSocket*>> m_colSocketsInst;
// 0 means no message window exists.
platform::HWND m_lngWindowHandle = 0;
platform::WindowProcedure m_lngPreviousWndProc;  // empty when not hooked

// Socket 412 becomes "S412". WindowProc builds the same key from wParam for both message kinds, so
// one map serves both.
std::string Key(platform::SOCKET lngSocket) { return "S" + std::to_string(lngSocket); }

// Reads the error pending in the enclosing catch handler, so it is called only from inside one.
void TraceCaught(const char* source) {
    const ErrorValue e = PendingError();
    Trace::WriteTrace(4, source,
                      "ERROR (" + std::to_string(e.Number) + ") " + e.Description);
}

}  // namespace

std::int32_t InitiateProcesses() {
    // The count rises before the startup is attempted, whether or not the startup succeeds.
    ++m_lngInitCount;
    if (!m_blnInitiated) {
        m_blnInitiated = true;
        const int rc = platform::WSAStartup(WINSOCK_VERSION);
        if (rc != 0) {
            throw ErrorValue(rc, "modEventSocket.InitiateProcesses", GetErrorDescription(rc));
        }
    }
    return 0;
}

std::int32_t FinalizeProcesses() {
    const std::int32_t before = m_lngInitCount;
    --m_lngInitCount;
    // Cleanup happens only when this call takes the count from 1 to 0. A count of 2 going to 1
    // does nothing, and extra calls below 0 do nothing either. If WSACleanup fails, the throw
    // comes before the unhook and the window removal, and the flag stays set.
    if (m_blnInitiated && before == 1 && m_lngInitCount == 0) {
        if (platform::WSACleanup() == platform::SOCKET_ERROR) {
            const int e = platform::WSAGetLastError();
            throw ErrorValue(e, "modEventSocket.FinalizeProcesses", GetErrorDescription(e));
        }
        UnHookSocket();
        DestroyWinsockMessageWindow();
        m_blnInitiated = false;
    }
    return 0;
}

std::int32_t CreateWinsockMessageWindow() {
    m_lngWindowHandle = platform::CreateWindowEx("STATIC", "SOCKET_WINDOW");
    // A zero handle is reported as ErrOutOfMemory, which RegisterSocket turns into a thrown error.
    return m_lngWindowHandle != 0 ? 0 : ErrOutOfMemory;
}

std::int32_t DestroyWinsockMessageWindow() {
    if (m_lngWindowHandle != 0) {
        if (!platform::DestroyWindow(m_lngWindowHandle)) {
            throw ErrorValue(ErrOutOfMemory, "modEventSocket.DestroyWinsockMessageWindow",
                             "Out of memory");
        }
        // The handle is cleared only after the window has been destroyed.
        m_lngWindowHandle = 0;
    }
    return 0;
}

bool HookSocket() {
    try {
        // Hooks only once. A second SetWindowProc would record WindowProc itself as the previous
        // procedure, and CallWindowProc would then call back into itself.
        if (!m_lngPreviousWndProc) {
            m_lngPreviousWndProc = platform::SetWindowProc(m_lngWindowHandle, &WindowProc);
            if (!m_lngPreviousWndProc) return false;
        }
        return true;
    } catch (...) {
        TraceCaught("modEventSocket.HookSocket");
        return false;
    }
}

void UnHookSocket() {
    try {
        if (m_lngPreviousWndProc) {
            platform::SetWindowProc(m_lngWindowHandle, m_lngPreviousWndProc);
            // Cleared so that the next HookSocket installs the hook again.
            m_lngPreviousWndProc = nullptr;
        }
    } catch (...) {
        TraceCaught("modEventSocket.UnHookSocket");
    }
}

bool RegisterSocket(platform::SOCKET lngSocket, CEventSocket* objSocket, bool blnNotify) {
    // The first registration builds the map, the window and the hook. RegisterSocket ignores
    // HookSocket's result.
    if (!m_colSocketsInst) {
        m_colSocketsInst.emplace();
        if (CreateWinsockMessageWindow() != 0) {
            throw ErrorValue(ErrOutOfMemory, "modEventSocket.RegisterSocket", "Out of memory");
        }
        HookSocket();
        Trace::WriteTrace(6, "modEventSocket.RegisterSocket()",
                          "m_lngWindowHandle=" + std::to_string(platform::HandleValue(m_lngWindowHandle)));
    }
    // With blnNotify false, the handle is only stored. If the notification request fails, the
    // throw comes before the entry is added.
    if (blnNotify &&
        platform::WSAAsyncSelect(lngSocket, m_lngWindowHandle, SOCKET_MESSAGE, NOTIFICATION_MASK) ==
            platform::SOCKET_ERROR) {
        const int e = platform::WSAGetLastError();
        throw ErrorValue(e, "modEventSocket.RegisterSocket", GetErrorDescription(e));
    }
    (*m_colSocketsInst)[Key(lngSocket)] = objSocket;
    Trace::WriteTrace(6, "modEventSocket.RegisterSocket()",
                      "m_colSocketsInst.Add " + std::to_string(lngSocket) +
                          " Count=" + std::to_string(m_colSocketsInst->size()));
    return true;
}

void UnregisterSocket(platform::SOCKET lngSocket) {
    const bool removed = m_colSocketsInst && m_colSocketsInst->erase(Key(lngSocket)) == 1;
    // An unknown handle is still traced, at level 5 instead of 6.
    Trace::WriteTrace(removed ? 6 : 5, "modEventSocket.UnregisterSocket()",
                      "m_colSocketsInst.Remove " + std::to_string(lngSocket));
    // Resetting the map makes the next RegisterSocket create the window and the hook again.
    if (m_colSocketsInst && m_colSocketsInst->empty()) {
        m_colSocketsInst.reset();
        UnHookSocket();
        DestroyWinsockMessageWindow();
    }
}

platform::LRESULT WindowProc(platform::HWND hwnd, std::uint32_t uMsg, platform::WPARAM wParam,
                             platform::LPARAM lParam) {
    platform::LRESULT result = 0;
    try {
        // The previous procedure runs for every message, and its result is what WindowProc
        // returns, whatever the socket object does.
        result = platform::CallWindowProc(m_lngPreviousWndProc, hwnd, uMsg, wParam, lParam);
        if (uMsg != RESOLVE_MESSAGE && uMsg != SOCKET_MESSAGE) return result;
        bool found = false;
        CEventSocket* socket = nullptr;
        if (m_colSocketsInst) {
            // wParam carries the socket handle for socket messages and the request handle for
            // resolve messages.
            auto it = m_colSocketsInst->find(Key(wParam));
            if (it != m_colSocketsInst->end()) {
                found = true;
                socket = it->second;
            }
        }
        if (!found) {
            Trace::WriteTrace(5, "modEventSocket.WindowProc",
                              "uMsg=" + std::to_string(uMsg) + " Socket " +
                                  std::to_string(wParam) + " not in collection");
            return result;
        }
        // Covers a handle that was registered with a null pointer.
        if (!socket) {
            Trace::WriteTrace(5, "modEventSocket.WindowProc", "Socket is Nothing");
            return result;
        }
        // Dispatched synchronously, so the object's events run inside this call.
        socket->WndProc(hwnd, uMsg, wParam, lParam);
    } catch (...) {
        // Errors thrown by the object are traced and stopped here, so they never reach the message
        // loop.
        TraceCaught("modEventSocket.WindowProc");
    }
    return result;
}

// Winsock error numbers mapped to text. Any number not listed gives "Unknown error.".
std::string GetErrorDescription(std::int32_t lngErrorCode) {
    switch (lngErrorCode) {
    case 10004: return "Interrupted function call.";
    case 10013: return "Permission denied.";
    case 10014: return "Bad address.";
    case 10022: return "Invalid argument.";
    case 10024: return "Too many open files.";
    case 10035: return "Resource temporarily unavailable.";
    case 10036: return "Operation now in progress.";
    case 10037: return "Operation already in progress.";
    case 10038: return "Socket operation on nonsocket.";
    case 10039: return "Destination address required.";
    case 10040: return "Message too long.";
    case 10041: return "Protocol wrong type for socket.";
    case 10042: return "Bad protocol option.";
    case 10043: return "Protocol not supported.";
    case 10044: return "Socket type not supported.";
    case 10045: return "Operation not supported.";
    case 10046: return "Protocol family not supported.";
    case 10047: return "Address family not supported by protocol family.";
    case 10048: return "Address already in use.";
    case 10049: return "Cannot assign requested address.";
    case 10050: return "Network is down.";
    case 10051: return "Network is unreachable.";
    case 10052: return "Network dropped connection on reset.";
    case 10053: return "Software caused connection abort.";
    case 10054: return "Connection reset by peer.";
    case 10055: return "No buffer space available.";
    case 10056: return "Socket is already connected.";
    case 10057: return "Socket is not connected.";
    case 10058: return "Cannot send after socket shutdown.";
    case 10060: return "Connection timed out.";
    case 10061: return "Connection refused.";
    case 10065: return "No route to host.";
    case 10067: return "Too many processes.";
    case 10091: return "Network subsystem is unavailable.";
    case 10092: return "Winsock.dll version out of range.";
    case 10093: return "Successful WSAStartup not yet performed.";
    case 11001: return "Host not found.";
    case 11002: return "Nonauthoritative host not found.";
    case 11003: return "This is a nonrecoverable error.";
    case 11004: return "Valid name, no data record of requested type.";
    default: return "Unknown error.";
    }
}

std::vector<std::uint8_t> StringToByteArray(std::string_view strText) {
    // One byte per character, with no encoding.
    return std::vector<std::uint8_t>(strText.begin(), strText.end());
}

std::string ByteArrayToString(std::span<const std::uint8_t> bytData) {
    return std::string(bytData.begin(), bytData.end());
}

bool IsInitiated() { return m_blnInitiated; }
std::int32_t InitCount() { return m_lngInitCount; }
platform::HWND MessageWindow() { return m_lngWindowHandle; }
bool IsHooked() { return static_cast<bool>(m_lngPreviousWndProc); }
std::size_t RegisteredCount() { return m_colSocketsInst ? m_colSocketsInst->size() : 0; }
// Returns null both for an unknown handle and for a handle registered with a null pointer.
CEventSocket* RegisteredSocket(platform::SOCKET lngSocket) {
    if (!m_colSocketsInst) return nullptr;
    auto it = m_colSocketsInst->find(Key(lngSocket));
    return it == m_colSocketsInst->end() ? nullptr : it->second;
}

}  // namespace modEventSocket
