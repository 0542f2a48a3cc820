#pragma once
// Counters and fault switches of the platform backends, for tests only: the program itself never
// asks them. Each backend keeps them for the calls it makes on this thread (the process, for the
// descriptor count).
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Messages posted and not yet dispatched.
std::size_t PendingMessageCount();
// Live windows made through CreateWindowEx.
std::size_t WindowCount();
// While set, the next window creations / destructions fail.
void SetWindowCreationFails(bool fails);
void SetWindowDestructionFails(bool fails);
// While not 0, getsockname on this thread fails with this Winsock error.
void SetSocketNameFails(int winsockError);
// Sockets with notifications selected through WSAAsyncSelect.
int SelectedSocketCount();
// WSAStartup calls not yet matched by WSACleanup.
int WSAStartupCount();
// Open file descriptors or handles of the process (tests look for leaks with it).
int OpenDescriptorCount();
// The Windows backend runs under Wine, whose socket layer differs from Windows in a few known
// places (tests name them where they skip); false on Windows itself and on the Linux stand-ins.
bool RunningUnderWine();
// Whether the sockets and files follow the rules Windows documents where they differ from Linux's
// (FIONREAD of a datagram socket, FD_READ after each receive, the ICMP reset, one last-error slot):
// on Windows itself, and on the Linux stand-ins run with LUMORA_STANDIN_RULES=windows; not under
// Wine, whose sockets and files are Linux's.
bool FollowsWindowsSocketRules();
// Gives the file at the path (not what a link there points to) a reparse tag, as a cloud-file
// placeholder (a tag without the name-surrogate bit) or a link (with it) carries one on Windows.
// The Linux stand-in keeps the tag beside the file; false where the system keeps no tags the
// tests may set (Wine).
bool SetReparseTag(const std::string& path, std::uint32_t tag);

}  // namespace platform
