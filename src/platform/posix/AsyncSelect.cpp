#include "platform/AsyncSelect.h"
#include "platform/TestHooks.h"
#include "platform/posix/Notifications.h"
#include "platform/posix/StandinRules.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <vector>

namespace platform {

namespace {

enum class Phase { Datagram, Idle, Connecting, Connected, Listening };

struct Selection {
    HWND hwnd = 0;
    std::uint32_t message = 0;
    std::int32_t mask = 0;
    Phase phase = Phase::Idle;
    bool readEnabled = true;    // FD_READ may be posted (re-enabled by a receive)
    bool acceptEnabled = true;  // FD_ACCEPT may be posted (re-enabled by accept)
    bool writePending = false;  // FD_WRITE is due once the socket is writable
    bool closePosted = false;   // FD_CLOSE goes out once
};

thread_local std::map<SOCKET, Selection> t_selections;

Selection* Find(SOCKET s) {
    auto it = t_selections.find(s);
    return it == t_selections.end() ? nullptr : &it->second;
}

Phase StreamPhase(SOCKET s) {
    tcp_info info{};
    socklen_t len = sizeof info;
    if (::getsockopt(Fd(s), IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return Phase::Idle;
    switch (info.tcpi_state) {
    case TCP_SYN_SENT: return Phase::Connecting;
    case TCP_LISTEN: return Phase::Listening;
    case TCP_ESTABLISHED:
    case TCP_CLOSE_WAIT: return Phase::Connected;
    default: return Phase::Idle;
    }
}

int PendingSocketError(SOCKET s) {
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(Fd(s), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return WinsockErrorFromErrno(errno);
    return WinsockErrorFromErrno(err);
}

short Interest(const Selection& sel) {
    short events = 0;
    switch (sel.phase) {
    case Phase::Datagram:
        if ((sel.mask & FD_READ) && sel.readEnabled) events |= POLLIN;
        if ((sel.mask & FD_WRITE) && sel.writePending) events |= POLLOUT;
        break;
    case Phase::Listening:
        if ((sel.mask & FD_ACCEPT) && sel.acceptEnabled) events |= POLLIN;
        break;
    case Phase::Connecting:
        events |= POLLOUT;
        break;
    case Phase::Connected:
        if (sel.readEnabled && !sel.closePosted && (sel.mask & (FD_READ | FD_CLOSE)))
            events |= POLLIN;
        if ((sel.mask & FD_WRITE) && sel.writePending) events |= POLLOUT;
        break;
    case Phase::Idle:
        break;
    }
    return events;
}

bool Post(SOCKET s, const Selection& sel, std::int32_t event, std::int32_t error) {
    if (!(sel.mask & event)) return false;
    return PostMessage(sel.hwnd, sel.message, s, WSAMakeSelectReply(event, error));
}

// Turns one socket's readiness into the notifications that are due; returns how many were posted.
int Handle(SOCKET s, Selection& sel, short revents) {
    int posted = 0;
    const bool failed = (revents & (POLLERR | POLLHUP)) != 0;
    switch (sel.phase) {
    case Phase::Datagram:
        // A refused datagram is news for the next receive under Windows' rules (10054), which a
        // read notification leads to; otherwise there is nothing to report, and it is cleared.
        if ((revents & POLLERR) && !standin::WindowsRules()) (void)PendingSocketError(s);
        if (revents & POLLIN) readahead::SystemHasData(s);
        if ((revents & (standin::WindowsRules() ? POLLIN | POLLERR : POLLIN)) && sel.readEnabled) {
            sel.readEnabled = false;
            posted += Post(s, sel, FD_READ, 0);
        }
        if ((revents & POLLOUT) && sel.writePending) {
            sel.writePending = false;
            posted += Post(s, sel, FD_WRITE, 0);
        }
        break;
    case Phase::Listening:
        if ((revents & POLLIN) && sel.acceptEnabled) {
            sel.acceptEnabled = false;
            posted += Post(s, sel, FD_ACCEPT, 0);
        }
        break;
    case Phase::Connecting:
        if ((revents & POLLOUT) || failed) {
            const int error = PendingSocketError(s);
            posted += Post(s, sel, FD_CONNECT, error);
            if (error != 0) {
                sel.phase = Phase::Idle;
                break;
            }
            sel.phase = Phase::Connected;
            sel.writePending = true;
            if ((revents & POLLOUT) && !failed) {
                sel.writePending = false;
                posted += Post(s, sel, FD_WRITE, 0);
            }
        }
        break;
    case Phase::Connected:
        if ((revents & (POLLIN | POLLERR | POLLHUP)) && sel.readEnabled && !sel.closePosted) {
            unsigned char probe = 0;
            const ssize_t r = ::recv(Fd(s), &probe, 1, MSG_PEEK | MSG_DONTWAIT);
            if (r > 0) {
                sel.readEnabled = false;
                posted += Post(s, sel, FD_READ, 0);
            } else if (r == 0) {
                sel.closePosted = true;
                posted += Post(s, sel, FD_CLOSE, 0);
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                sel.closePosted = true;
                posted += Post(s, sel, FD_CLOSE, WinsockErrorFromErrno(errno));
            }
        }
        if (sel.writePending && ((revents & POLLOUT) || failed)) {
            sel.writePending = false;
            posted += Post(s, sel, FD_WRITE, 0);
        }
        break;
    case Phase::Idle:
        break;
    }
    return posted;
}

// Posts at once what is due for one socket among the events asked, as Winsock does when a
// selection is made or a notification re-enabled while its condition already holds.
void PostDueNow(SOCKET s, Selection& sel, short asked) {
    const short events = static_cast<short>(Interest(sel) & asked);
    if (events == 0) return;
    if ((events & POLLIN) && sel.phase == Phase::Datagram && readahead::HasQueuedDatagram(s)) {
        (void)Handle(s, sel, static_cast<short>(POLLIN | (events & POLLOUT)));
        return;
    }
    pollfd p{Fd(s), events, 0};
    if (::poll(&p, 1, 0) == 1) (void)Handle(s, sel, p.revents);
}

// One poll over every selected socket that has a notification to wait for.
int PollAndPost(int timeoutMs, bool& ready) {
    ready = false;
    // Kept between calls: a burst of answers polls once per datagram. Handle only queues
    // messages and runs no window procedure, so no second call comes while this one uses it.
    thread_local std::vector<pollfd> fds;
    fds.clear();
    int posted = 0;
    for (auto& [s, sel] : t_selections) {
        short events = Interest(sel);
        if ((events & POLLIN) && sel.phase == Phase::Datagram && readahead::HasQueuedDatagram(s)) {
            // A datagram read ahead waits: due now, without asking the system.
            sel.readEnabled = false;
            posted += Post(s, sel, FD_READ, 0);
            events = static_cast<short>(events & ~POLLIN);
        }
        if (events != 0) fds.push_back(pollfd{Fd(s), events, 0});
    }
    // Something is due already: the others are asked without waiting.
    if (posted > 0) {
        ready = true;
        timeoutMs = 0;
    }
    // Nothing to wait for and no time to wait: the answer is known without asking the system.
    if (fds.empty() && timeoutMs == 0) return posted;
    int r;
    do {
        r = ::poll(fds.data(), fds.size(), timeoutMs);
    } while (r < 0 && errno == EINTR && timeoutMs == 0);
    if (r <= 0) return posted;
    ready = true;
    for (const pollfd& p : fds) {
        if (p.revents == 0) continue;
        if (Selection* sel = Find(static_cast<SOCKET>(p.fd))) posted += Handle(static_cast<SOCKET>(p.fd), *sel, p.revents);
    }
    return posted;
}

}  // namespace

int WSAAsyncSelect(SOCKET s, HWND hwnd, std::uint32_t wMsg, std::int32_t lEvent) {
    int type = 0;
    socklen_t len = sizeof type;
    if (Fd(s) < 0 || ::getsockopt(Fd(s), SOL_SOCKET, SO_TYPE, &type, &len) != 0) {
        WSASetLastError(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    if (lEvent == 0) {
        t_selections.erase(s);
        readahead::Select(s, false);
        return 0;
    }
    // Any mask is taken, as Winsock takes it; the events this side never signals stay silent.
    if (!IsWindow(hwnd)) {
        WSASetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    const int fl = ::fcntl(Fd(s), F_GETFL);
    if (fl < 0 || ::fcntl(Fd(s), F_SETFL, fl | O_NONBLOCK) != 0) {
        WSASetLastError(WinsockErrorFromErrno(errno));
        return SOCKET_ERROR;
    }
    Selection* previous = Find(s);
    if (!previous) {
        // A new socket may carry the number of one closed earlier: its queued notifications
        // must not reach the new one.
        RemoveMessages(hwnd, wMsg, s);
    }
    Selection sel;
    sel.hwnd = hwnd;
    sel.message = wMsg;
    sel.mask = lEvent;
    sel.phase = type == SOCK_DGRAM ? Phase::Datagram : StreamPhase(s);
    sel.writePending = sel.phase == Phase::Datagram || sel.phase == Phase::Connected;
    Selection& stored = t_selections[s] = sel;
    readahead::Select(s, sel.phase == Phase::Datagram && (lEvent & FD_READ) != 0);
    PostDueNow(s, stored, POLLIN | POLLOUT);
    return 0;
}

namespace asyncselect {

int PostDueNotifications() {
    bool ready = false;
    return PollAndPost(0, ready);
}

int WaitAndPost(int timeoutMs) {
    bool ready = false;
    int posted = PollAndPost(timeoutMs, ready);
    if (ready && posted == 0) {
        // Readiness with nothing due (a spurious wake): yield a moment rather than spin.
        ::usleep(1000);
    }
    return posted;
}

// A receive (even one that failed) re-enables FD_READ; while data still waits it is posted at the
// next look at the sockets, so that two receives in one handler bring one notification, as Wine
// mostly does. Windows posts it again at once after every recv or recvfrom, a peek included, that
// leaves data waiting (WSAAsyncSelect reference, "re-enabling function": "If an application issues
// multiple recv calls in response to a single FD_READ, it can receive multiple FD_READ messages");
// under Windows' rules this side does the same.
void NoteReceive(SOCKET s, bool foundNothing) {
    Selection* sel = Find(s);
    if (!sel) return;
    sel->readEnabled = true;
    if (standin::WindowsRules() && !foundNothing) PostDueNow(s, *sel, POLLIN);
}
void NoteAccept(SOCKET s) {
    if (Selection* sel = Find(s)) sel->acceptEnabled = true;
}
void NoteSendWouldBlock(SOCKET s) {
    if (Selection* sel = Find(s)) sel->writePending = true;
}
void NoteConnectStarted(SOCKET s) {
    if (Selection* sel = Find(s)) {
        sel->phase = Phase::Connecting;
        sel->closePosted = false;
        sel->readEnabled = true;
    }
}
void NoteListening(SOCKET s) {
    if (Selection* sel = Find(s)) sel->phase = Phase::Listening;
}
void NoteClosed(SOCKET s) { t_selections.erase(s); }

}  // namespace asyncselect

int SelectedSocketCount() { return static_cast<int>(t_selections.size()); }

}  // namespace platform
