#pragma once
// The Windows calls behind the contracts, in plain types. The *Native.cpp files include the
// system's headers and define these, and the primitives the portable parts ask of every backend
// (Backend.h); the contract files call them. No file includes both, since the system's headers
// turn many of the contracts' names (PostMessage, MessageBox, FD_READ, ...) into macros.
// Addresses are IPv4 in network order, ports in host order, texts in the ANSI code page, paths
// UTF-8 with "/" (System.h).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Backend.h"

namespace platform::win {

// ---- windows and messages
using Dispatcher = std::intptr_t (*)(void* hwnd, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);
// A hidden message-only window of the class, whose procedure is replaced by one that hands every
// message to dispatch; classProc receives the procedure it replaced. nullptr when none was made.
void* CreateMessageWindow(const std::string& className, const std::string& windowName, Dispatcher dispatch,
                          std::intptr_t& classProc);
bool DestroyNativeWindow(void* hwnd);
std::intptr_t CallClassProcedure(std::intptr_t classProc, void* hwnd, std::uint32_t msg, std::uintptr_t wParam,
                                 std::intptr_t lParam);
std::intptr_t DefaultProcedure(void* hwnd, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);
std::intptr_t SendWindowMessage(void* hwnd, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);
bool PostWindowMessage(void* hwnd, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);
// Dispatches every message waiting for this thread; with goOn, only while it says so (asked
// before each message).
void DispatchPendingMessages(const std::function<bool()>& goOn);
bool MessageWaiting();
// Blocks up to timeoutMs until a message comes for this thread; true when one waits.
bool WaitForMessage(std::uint32_t timeoutMs);
// Messages posted to this thread and not yet taken (they are taken and posted again, in order).
std::size_t CountPostedMessages();

// ---- Winsock
int SocketStartup(std::uint16_t version);
int SocketCleanup();
int SocketLastError();
void SetSocketLastError(int error);
std::uintptr_t OpenSocket(int af, int type, int protocol);
int CloseSocket(std::uintptr_t s);
int BindSocket(std::uintptr_t s, std::uint32_t address, std::uint16_t port);
int ConnectSocket(std::uintptr_t s, std::uint32_t address, std::uint16_t port);
int ListenSocket(std::uintptr_t s, int backlog);
// address/port: the peer, when the pointers are given.
std::uintptr_t AcceptSocket(std::uintptr_t s, std::uint32_t* address, std::uint16_t* port);
int ShutdownSocket(std::uintptr_t s, int how);
int SendBytes(std::uintptr_t s, const std::uint8_t* bytes, int length, int flags);
int SendBytesTo(std::uintptr_t s, const std::uint8_t* bytes, int length, int flags, std::uint32_t address,
                std::uint16_t port);
int ReceiveBytes(std::uintptr_t s, std::uint8_t* buffer, int length, int flags);
// fromKnown: whether the system reported an IPv4 sender.
int ReceiveBytesFrom(std::uintptr_t s, std::uint8_t* buffer, int length, int flags, std::uint32_t& address,
                     std::uint16_t& port, bool& fromKnown);
int SocketIoctl(std::uintptr_t s, std::uint32_t cmd, std::uint32_t* argp);
int SocketControl(std::uintptr_t s, std::uint32_t code, std::uint32_t value);
int GetSocketOption(std::uintptr_t s, int level, int name, std::int32_t* value);
int SetSocketOption(std::uintptr_t s, int level, int name, std::int32_t value);
int SocketName(std::uintptr_t s, std::uint32_t& address, std::uint16_t& port);
int PeerName(std::uintptr_t s, std::uint32_t& address, std::uint16_t& port);
int HostName(char* buffer, int length);
struct PollEntry {
    std::uintptr_t socket;
    bool read, write;
    bool readable, writable, failed;
};
int PollSocketList(std::vector<PollEntry>& entries, int timeoutMs);
int SelectAsync(std::uintptr_t s, void* hwnd, std::uint32_t msg, std::int32_t events);
int ProcessHandleCount();
// Wine's own loader exports its version; Windows has no such entry.
bool UnderWine();

// ---- system
std::string ModulePath();
std::string DocumentsPath();  // "" when the system has none or it does not exist
std::string CurrentPath();
struct Clock {
    int year, month, day, hour, minute, second, millisecond;
};
Clock LocalClock();
Clock UtcClock();
std::string ComputerNameText();
bool VersionRecord(std::uint32_t& platformId, std::uint32_t& major, std::uint32_t& minor);
bool UserIsAdmin();
void SleepFor(std::uint32_t milliseconds);
bool StreamIsConsole(int which);  // 0 input, 1 output, 2 error
// 0 redirected (a file or a pipe), 1 a console, 2 a console that now follows escape sequences.
int OpenConsoleStream(int which);
bool WriteConsoleText(int which, std::u16string_view text);

// ---- one copy per application folder
// The folder's guard: a mutex named after the folder. state: 0 made here, 1 another holds it, 2 none
// could be made. The handle value, 0 when there is none.
std::intptr_t CreateFolderMutex(const std::string& folder, int& state);
void CloseHandleValue(std::intptr_t handle);
// Brings forward the window of another process of this session run from the folder.
bool ActivateWindowOfFolder(const std::string& folder);

// ---- profile
std::string ProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                          const std::string& path, std::size_t bufferSize);
// What a settings file is: 0 missing (or cannot be opened), 1 a file on disk (size set), 2 anything
// else (a folder, a device, a pipe).
int ProfileFileKind(const std::string& path, std::uint64_t& size);
// Reads a settings file of at most limit bytes into bytes, checked on the handle it reads: 0
// missing (or cannot be opened or read), 1 read, 2 not a file on disk, 3 over the limit.
int ReadProfileFile(const std::string& path, std::size_t limit, std::string& bytes);

// ---- code pages: the ANSI code page (CP_ACP) and UTF-8 (the program's paths, see System.h)
std::string AnsiToUtf8(const std::string& bytes);
// Characters the ANSI code page lacks become the system's default character ("?").
std::string Utf8ToAnsi(const std::string& utf8);
std::wstring Utf8ToWide(const std::string& utf8);
std::string WideToUtf8(const std::wstring& wide);
std::wstring AnsiToWide(const std::string& bytes);
std::string WideToAnsi(const std::wstring& wide);
// The program's own texts (windows-1252 bytes, whatever the system's code page) for the wide
// calls, so that they read the same under every ANSI code page.
std::wstring FixedTextToWide(const std::string& windows1252);

// ---- letter case of the ANSI code page
std::string UpperCase(std::string text);                               // CharUpperBuffA
int CompareIgnoringCase(const std::string& a, const std::string& b);  // CompareStringA: <0, 0, >0
std::string SortKeyIgnoringCase(const std::string& text);               // LCMapStringA, LCMAP_SORTKEY

// ---- files, by the program's paths (UTF-8, "/"), each through the wide call
// The wide form of a path, with the system's own separator.
std::wstring WidePath(const std::string& path);
enum class PathState { Missing, Folder, File, FileWithAttributes };
PathState PathAttributes(const std::string& path);
bool ClearPathAttributes(const std::string& path);
bool RemoveFileAt(const std::string& path);
bool MakeFolderAt(const std::string& path);

// ---- files: a handle value, -1 when there is none
std::intptr_t OpenFileReadWrite(const std::string& path);
std::intptr_t CreateFileAnew(const std::string& path);
std::intptr_t OpenFileExisting(const std::string& path);
bool MoveFileTo(std::intptr_t handle, const std::string& path);
std::int64_t FileLength(std::intptr_t handle);
std::int64_t ReadFileAt(std::intptr_t handle, std::int64_t offset, char* buffer, std::size_t size);
bool WriteFileAt(std::intptr_t handle, std::int64_t offset, const char* bytes, std::size_t size);
bool TruncateFile(std::intptr_t handle, std::int64_t length);
bool CloseFile(std::intptr_t handle);

// ---- adapters
struct Adapter {
    std::string name;  // the connection's name
    std::string address;
    std::string mask;
};
// The adapters that are up, not loopback and have an IPv4 address, in the system's order, each with
// its first IPv4 address. false (and the system's error text) when they cannot be listed.
bool ListAdapters(std::vector<Adapter>& adapters, std::string& error);

// ---- checks of the settings and key files (ProfileCheck.h)
// Opens the file for reading as the system's reader would: 0 when it opened, with kind 1 a file on
// disk (size and up to three first bytes in start), 2 a folder, 3 anything else; otherwise the
// system's error number.
std::uint32_t OpenForCheck(const std::string& path, int& kind, std::uint64_t& size, std::string& start);
// Whether a new file can be made in the folder: one is made, hidden and deleted on close.
bool FolderTakesNewFile(const std::string& path);

}  // namespace platform::win
