#pragma once
// Module modEventSocket: starts and stops the socket service (counted over the live socket
// objects), owns the hidden message window that receives socket notifications, and maps each OS
// socket handle to its CEventSocket so that WindowProc can hand a notification to its object.
// Also the error texts of the socket codes and the byte/text conversions.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MessageLoop.h"
#include "platform/Winsock.h"

class CEventSocket;

namespace modEventSocket {

inline constexpr std::uint32_t RESOLVE_MESSAGE = 0x800;  // 2048
inline constexpr std::uint32_t SOCKET_MESSAGE = 0x801;   // 2049
inline constexpr std::int32_t NOTIFICATION_MASK = 59;   // READ | WRITE | ACCEPT | CONNECT | CLOSE
inline constexpr std::uint16_t WINSOCK_VERSION = 0x0101;

// Own error numbers of the socket subsystem.
inline constexpr std::int32_t ErrOutOfMemory = 7;
inline constexpr std::int32_t ErrBadState = 40006;
inline constexpr std::int32_t ErrInvalidArg = 40014;
inline constexpr std::int32_t ErrUnsupported = 40018;
inline constexpr std::int32_t ErrInvalidOp = 40020;

std::int32_t InitiateProcesses();
std::int32_t FinalizeProcesses();
std::int32_t CreateWinsockMessageWindow();
std::int32_t DestroyWinsockMessageWindow();
bool HookSocket();
void UnHookSocket();
bool RegisterSocket(platform::SOCKET lngSocket, CEventSocket* objSocket, bool blnNotify);
void UnregisterSocket(platform::SOCKET lngSocket);
platform::LRESULT WindowProc(platform::HWND hwnd, std::uint32_t uMsg, platform::WPARAM wParam,
                             platform::LPARAM lParam);

// Text of a socket error code; "Unknown error." for any code without one.
std::string GetErrorDescription(std::int32_t lngErrorCode);

// One byte per character, both ways.
std::vector<std::uint8_t> StringToByteArray(std::string_view strText);
std::string ByteArrayToString(std::span<const std::uint8_t> bytData);

// Low word, and high word as an unsigned number (0 to 65535) also for negative values, of the
// low 32 bits (a pointer-sized lParam carries its words there).
constexpr std::int32_t LoWord(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) & 0xFFFFu);
}
constexpr std::int32_t HiWord(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) >> 16);
}

// Module state, read-only for callers.
bool IsInitiated();
std::int32_t InitCount();
platform::HWND MessageWindow();  // 0 when there is none
bool IsHooked();
std::size_t RegisteredCount();   // 0 also when the registry does not exist
CEventSocket* RegisteredSocket(platform::SOCKET lngSocket);  // nullptr when not registered

}  // namespace modEventSocket
