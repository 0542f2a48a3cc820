// The message loop: windows with replaceable procedures, the FIFO, re-entrant processing, and
// waiting for the next notification or the deadline.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/AsyncSelect.h"
#include "platform/MessageLoop.h"
#include "platform/System.h"
#include "platform/Winsock.h"
#include "platform/TestHooks.h"
#include "platform/posix/Notifications.h"

namespace {

using platform::HWND;

// Creates a window when constructed and destroys it at the end of its scope; the tests that let a
// Window end early rely on this to hold a handle that names no window.
struct Window {
    HWND hwnd = platform::CreateWindowEx("STATIC", "TEST");
    ~Window() { platform::DestroyWindow(hwnd); }
};

TEST(MessageLoop, QueuedMessagesReachTheCurrentProcedureInOrder) {
    Window w;
    std::vector<std::string> seen;
    // Records each message as "message:wparam:lparam" and checks that it is called with its own
    // window.
    platform::SetWindowProc(w.hwnd, [&](HWND h, std::uint32_t m, platform::WPARAM wp, platform::LPARAM lp) {
        EXPECT_EQ(h, w.hwnd);
        seen.push_back(std::to_string(m) + ":" + std::to_string(wp) + ":" + std::to_string(lp));
        return 0;
    });
    // An lparam of -1 and one of 0x7FFFFFFF show that signed values pass through the queue
    // unchanged; they print as "-1" and "2147483647".
    ASSERT_TRUE(platform::PostMessage(w.hwnd, 1, 10, -1));
    ASSERT_TRUE(platform::PostMessage(w.hwnd, 2, 20, 0x7FFFFFFF));
    ASSERT_TRUE(platform::PostMessage(w.hwnd, 3, 30, 0));
    EXPECT_TRUE(seen.empty()) << "nothing runs before the messages are processed";
    EXPECT_EQ(platform::PendingMessageCount(), 3u);
    // DoEvents drains the queue, calling the current procedure once per message in posting order.
    platform::DoEvents();
    EXPECT_EQ(seen, (std::vector<std::string>{"1:10:-1", "2:20:2147483647", "3:30:0"}));
    EXPECT_EQ(platform::PendingMessageCount(), 0u);
}

TEST(MessageLoop, ReplacingAProcedureGivesBackThePreviousOneForChaining) {
    Window w;
    std::vector<std::string> seen;
    platform::WindowProcedure first = [&](HWND, std::uint32_t m, platform::WPARAM, platform::LPARAM) {
        seen.push_back("first " + std::to_string(m));
        return 7;
    };
    // SetWindowProc returns the procedure it replaced; for a new window that is the default one,
    // which answers 0.
    const platform::WindowProcedure def = platform::SetWindowProc(w.hwnd, first);
    ASSERT_TRUE(def) << "a new window has the default procedure";
    EXPECT_EQ(platform::CallWindowProc(def, w.hwnd, 1, 0, 0), 0);
    platform::WindowProcedure previous;
    // The lambda captures previous by reference, so when it runs it sees the value assigned here,
    // which is the procedure it replaced (first).
    previous = platform::SetWindowProc(w.hwnd, [&](HWND h, std::uint32_t m, platform::WPARAM wp, platform::LPARAM lp) {
        seen.push_back("second " + std::to_string(m));
        return platform::CallWindowProc(previous, h, m, wp, lp);
    });
    // SendMessage calls the procedure at once and returns its result: the new lambda records, then
    // chains to first, whose 7 comes back through CallWindowProc.
    EXPECT_EQ(platform::SendMessage(w.hwnd, 5, 0, 0), 7);
    EXPECT_EQ(seen, (std::vector<std::string>{"second 5", "first 5"}));
    // Putting the previous one back.
    platform::SetWindowProc(w.hwnd, previous);
    seen.clear();
    platform::SendMessage(w.hwnd, 6, 0, 0);
    EXPECT_EQ(seen, std::vector<std::string>{"first 6"});
    // No window, or no procedure: nothing changes and nothing comes back.
    const HWND gone = Window().hwnd;
    EXPECT_FALSE(platform::SetWindowProc(gone, first));
    EXPECT_FALSE(platform::SetWindowProc(w.hwnd, platform::WindowProcedure()));
    EXPECT_EQ(platform::CallWindowProc(platform::WindowProcedure(), w.hwnd, 1, 0, 0), 0);
}

TEST(MessageLoop, MessagesForAWindowThatIsGoneAreDroppedAndHandlesAreNotReused) {
    std::vector<HWND> handles;
    int calls = 0;
    {
        Window w;
        handles.push_back(w.hwnd);
        platform::SetWindowProc(w.hwnd, [&](HWND, std::uint32_t, platform::WPARAM, platform::LPARAM) {
            ++calls;
            return 0;
        });
        // The message stays queued when the window is destroyed at the closing brace.
        platform::PostMessage(w.hwnd, 1, 0, 0);
    }
    EXPECT_FALSE(platform::IsWindow(handles[0]));
    EXPECT_FALSE(platform::PostMessage(handles[0], 1, 0, 0));
    EXPECT_FALSE(platform::DestroyWindow(handles[0]));
    // The queued message for the destroyed window is dropped, not dispatched, so calls stays 0.
    platform::DoEvents();
    EXPECT_EQ(calls, 0);
    Window again;
    // A new window gets a handle different from the destroyed one, so a stale handle cannot reach
    // it.
    EXPECT_NE(again.hwnd, handles[0]);
    EXPECT_NE(again.hwnd, nullptr);
}

TEST(MessageLoop, ProcessingIsReentrantAndDispatchesEachMessageOnce) {
    Window w;
    std::vector<std::string> seen;
    platform::SetWindowProc(w.hwnd, [&](HWND h, std::uint32_t m, platform::WPARAM, platform::LPARAM) {
        seen.push_back("begin " + std::to_string(m));
        if (m == 1) {
            platform::PostMessage(h, 3, 0, 0);
            // The nested DoEvents dispatches message 2, which is already queued, then 3, both
            // before "end 1". The outer DoEvents does not dispatch them again, which gives the
            // order checked below.
            platform::DoEvents();  // a handler waiting inside its own event
        }
        seen.push_back("end " + std::to_string(m));
        return 0;
    });
    platform::PostMessage(w.hwnd, 1, 0, 0);
    platform::PostMessage(w.hwnd, 2, 0, 0);
    platform::DoEvents();
    EXPECT_EQ(seen, (std::vector<std::string>{"begin 1", "begin 2", "end 2", "begin 3", "end 3", "end 1"}));
}

TEST(MessageLoop, RemoveMessagesTakesOnlyTheMatchingOnes) {
    Window w;
    std::vector<int> seen;
    platform::SetWindowProc(w.hwnd, [&](HWND, std::uint32_t m, platform::WPARAM wp, platform::LPARAM) {
        seen.push_back(static_cast<int>(m) * 100 + static_cast<int>(wp));
        return 0;
    });
    platform::PostMessage(w.hwnd, 1, 5, 0);
    platform::PostMessage(w.hwnd, 1, 6, 0);
    platform::PostMessage(w.hwnd, 2, 5, 0);
    platform::PostMessage(w.hwnd, 1, 5, 1);
    // Matching is on the message and wparam, whatever lparam holds: (1,5,0) and (1,5,1) go, while
    // (1,6) and (2,5) stay and are recorded as 1*100+6 = 106 and 2*100+5 = 205.
    EXPECT_EQ(platform::RemoveMessages(w.hwnd, 1, 5), 2u);
    platform::DoEvents();
    EXPECT_EQ(seen, (std::vector<int>{106, 205}));
}

TEST(MessageLoop, WaitEndsAtOnceForAQueuedMessageAndAtTheDeadlineForNothing) {
    Window w;
    platform::PostMessage(w.hwnd, 1, 0, 0);
    EXPECT_TRUE(platform::WaitForEvents(platform::System().Now() + std::chrono::hours(1)));
    // Drains the message so the next wait finds an empty queue.
    platform::DoEvents();

    const auto deadline = platform::System().Now() + std::chrono::milliseconds(30);
    EXPECT_FALSE(platform::WaitForEvents(deadline));
    EXPECT_GE(platform::System().Now(), deadline) << "the wait never ends before its deadline";
    // A deadline already past returns at once.
    EXPECT_FALSE(platform::WaitForEvents(platform::System().Now() - std::chrono::seconds(1)));
}

TEST(MessageLoop, WaitEndsWhenASelectedSocketHasANotificationDue) {
    Window w;
    std::vector<std::int32_t> events;
    platform::SetWindowProc(w.hwnd, [&](HWND, std::uint32_t, platform::WPARAM, platform::LPARAM lp) {
        events.push_back(platform::WSAGetSelectEvent(lp));
        return 0;
    });
    // A UDP socket is bound to the loopback address with port 0, and getsockname reads back the
    // port the system chose, so the socket can send to itself.
    const platform::SOCKET s = platform::socket(platform::WS_AF_INET, platform::WS_SOCK_DGRAM, 0);
    ASSERT_EQ(platform::bind(s, {platform::inet_addr("127.0.0.1"), 0}), 0);
    platform::SockAddrIn self;
    platform::getsockname(s, &self);
    ASSERT_EQ(platform::WSAAsyncSelect(s, w.hwnd, 0x801, platform::FD_READ), 0);
    // Nothing waits: the wait runs to its deadline.
    EXPECT_FALSE(platform::WaitForEvents(platform::System().Now() + std::chrono::milliseconds(20)));

    const std::uint8_t byte = 1;
    // The one-byte datagram to its own address makes a read notification due.
    platform::sendto(s, {&byte, 1}, 0, self);
    // Long deadline: only the datagram can end this wait with true.
    EXPECT_TRUE(platform::WaitForEvents(platform::System().Now() + std::chrono::seconds(30)));
    platform::DoEvents();
    // The procedure takes the event out of lparam with WSAGetSelectEvent, and exactly one FD_READ
    // arrived.
    EXPECT_EQ(events, std::vector<std::int32_t>{platform::FD_READ});
    platform::closesocket(s);
}

}  // namespace
