#pragma once
// How the message loop, the notification and the socket stand-ins work together: Winsock and the
// window manager do this bookkeeping by themselves, so it exists on this side only.
#include <cstddef>
#include <cstdint>

#include "platform/MessageLoop.h"
#include "platform/Winsock.h"

namespace platform {

// Removes queued messages for hwnd with this message number and wParam; returns how many.
std::size_t RemoveMessages(HWND hwnd, std::uint32_t uMsg, WPARAM wParam);

namespace asyncselect {
// Used by the message loop: posts every notification that is due now; returns how many.
int PostDueNotifications();
// Used by the message loop: blocks up to timeoutMs (-1: no limit) until a selected socket is ready
// and posts what is due; returns how many notifications were posted (0 on time-out).
int WaitAndPost(int timeoutMs);

// Used by the Winsock stand-in to apply the re-enabling rules and the socket's life.
// foundNothing: the receive found nothing waiting, so there is nothing to notify now.
void NoteReceive(SOCKET s, bool foundNothing = false);
void NoteAccept(SOCKET s);
void NoteSendWouldBlock(SOCKET s);
void NoteConnectStarted(SOCKET s);
void NoteListening(SOCKET s);
void NoteClosed(SOCKET s);
}  // namespace asyncselect

// A datagram socket selected for FD_READ is read ahead by the Winsock stand-in, in batches, into a
// queue of its own; the notification stand-in posts FD_READ for what that queue holds as it would
// for what the system holds.
namespace readahead {
// on: from now, a receive that finds the queue empty reads a batch. off: what is queued is still
// served, in order, then receives go to the system one by one again.
void Select(SOCKET s, bool on);
// A datagram has been read ahead and not yet taken.
bool HasQueuedDatagram(SOCKET s);
// A look at the socket saw data waiting in the system: the next receive asks it again.
void SystemHasData(SOCKET s);
}  // namespace readahead

// The Winsock number for an errno value, and for a getaddrinfo result (EAI_*).
int WinsockErrorFromErrno(int err);
int WinsockErrorFromLookup(int eaiCode);

// The descriptor behind a socket handle, or -1 for one that cannot be a descriptor.
inline int Fd(SOCKET s) { return s > 0x7FFFFFFFu ? -1 : static_cast<int>(s); }

}  // namespace platform
