// The dispatch of notifications: the registry look-up, the error code in the high word, FD_WRITE
// on a datagram socket, the message window's life with the sockets, the socket service's life
// with the objects, and the message box behind the Error event.
#include <algorithm>

#include "SocketFixture.h"
#include "platform/AsyncSelect.h"
#include "platform/MessageBox.h"
#include "platform/TestHooks.h"

namespace nettest {
namespace {

class SocketDispatch : public SocketTest {};

using modEventSocket::SOCKET_MESSAGE;

// A handle the registry does not know only leaves one trace item from the window procedure, and
// the real socket stays Open. Adding 1000 to the socket's own handle gives such a handle.
TEST_F(SocketDispatch, NotificationForAnUnregisteredHandleIsTracedAndDropped) {
    CEventSocket sock;
    sock.Protocol(sckUDPProtocol);
    sock.Connect();
    const platform::HWND window = modEventSocket::MessageWindow();
    ASSERT_NE(window, nullptr);
    const platform::SOCKET stranger = sock.SocketHandle() + 1000;
    platform::DoEvents();  // the write notification every selected socket gets once
    // Marking after the pump leaves the write notification's trace before the mark.
    const std::size_t mark = Mark();
    ASSERT_TRUE(platform::PostMessage(window, SOCKET_MESSAGE, stranger, platform::FD_READ));
    platform::DoEvents();
    const auto items = ItemsSince(mark, 5);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].source, "modEventSocket.WindowProc");
    EXPECT_EQ(items[0].text, "uMsg=2049 Socket " + std::to_string(stranger) + " not in collection");
    EXPECT_EQ(sock.State(), sckOpen);

    // A registered handle whose object is gone is told apart.
    modEventSocket::RegisterSocket(stranger, nullptr, false);
    // With a null object registered, the look-up succeeds but finds no object, which gets its own
    // trace text. The entry is removed again afterwards, since a registered handle keeps the
    // message window alive.
    const std::size_t mark2 = Mark();
    platform::PostMessage(window, SOCKET_MESSAGE, stranger, platform::FD_READ);
    platform::DoEvents();
    const auto nothing = ItemsSince(mark2, 5);
    ASSERT_EQ(nothing.size(), 1u);
    EXPECT_EQ(nothing[0].text, "Socket is Nothing");
    modEventSocket::UnregisterSocket(stranger);
}

// WSAMakeSelectReply puts the event in the low word and the code in the high word. 40000 and 65535
// set the top bit of the 32-bit parameter and must still come out as positive codes, because
// HiWord reads the word unsigned. SendMessage runs the window procedure before returning, so the
// checks that follow see its effects.
TEST_F(SocketDispatch, ErrorCodeInTheHighWordPutsTheSocketInErrorWithoutArrival) {
    // Codes from the table, one with the high bit of the parameter set, and the largest.
    for (const std::int32_t code : {10054, 40000, 65535}) {
        RawUdp peer;
        CEventSocket sock;
        sock.Protocol(sckUDPProtocol);
        sock.Connect();
        int arrivals = 0;
        std::vector<std::int32_t> numbers;
        std::vector<std::string> texts;
        sock.OnDataArrival = [&](std::int32_t) { ++arrivals; };
        sock.OnError = [&](std::int32_t n, std::string& d, std::int32_t, const std::string& src, const std::string&,
                           std::int32_t, bool&) {
            numbers.push_back(n);
            texts.push_back(src + "|" + d);
        };
        // A datagram is waiting, but the notification carries an error.
        peer.SendTo(sock.LocalPort(), B("data"));
        Bytes ignored;
        const std::size_t mark = Mark();
        platform::SendMessage(modEventSocket::MessageWindow(), SOCKET_MESSAGE, sock.SocketHandle(),
                              platform::WSAMakeSelectReply(platform::FD_READ, code));
        EXPECT_EQ(numbers, std::vector<std::int32_t>{code});
        // Codes outside the table, such as 40000 and 65535, get the generic unknown text through
        // the same look-up.
        EXPECT_EQ(texts[0], "CEventSocket.PostSocket|" + modEventSocket::GetErrorDescription(code));
        EXPECT_EQ(arrivals, 0);
        EXPECT_EQ(sock.State(), sckError);
        const auto warnings = ItemsSince(mark, 5);
        ASSERT_EQ(warnings.size(), 1u);
        // Besides the event, the error leaves one trace item naming its code and text.
        EXPECT_EQ(warnings[0].text, "Error (" + std::to_string(code) + ") " + modEventSocket::GetErrorDescription(code));
        // In state Error a later read notification only leaves a warning.
        platform::DoEvents();
        EXPECT_EQ(arrivals, 0);
    }
}

// With the socket Open, write, connect, close and accept notifications each leave one level-5
// warning naming the event and the state, and change nothing.
TEST_F(SocketDispatch, EventsOutsideTheirStatesOnlyLeaveAWarning) {
    CEventSocket sock;
    sock.Protocol(sckUDPProtocol);
    sock.Connect();
    platform::DoEvents();  // the write notification every selected socket gets once
    struct Case {
        std::int32_t event;
        std::string text;
    };
    const std::vector<Case> cases = {
        {platform::FD_WRITE, "lngEventID=FD_WRITE State=Open"},
        {platform::FD_CONNECT, "lngEventID=FD_CONNECT State=Open"},
        {platform::FD_CLOSE, "lngEventID=FD_CLOSE State=Open"},
        {platform::FD_ACCEPT, "lngEventID=FD_ACCEPT State=Open"},
    };
    for (const Case& c : cases) {
        const std::size_t mark = Mark();
        platform::SendMessage(modEventSocket::MessageWindow(), SOCKET_MESSAGE, sock.SocketHandle(), c.event);
        const auto items = ItemsSince(mark);
        ASSERT_EQ(items.size(), 1u) << c.text;
        EXPECT_EQ(items[0].level, 5);
        EXPECT_EQ(items[0].source, "CEventSocket.PostSocket()");
        EXPECT_EQ(items[0].text, c.text);
        EXPECT_EQ(sock.State(), sckOpen);
    }
    // Ids outside 1 to 32 and ids without a meaning are ignored without a trace.
    for (const std::int32_t id : {0, 33, 4, 64, 65535}) {
        const std::size_t mark = Mark();
        platform::SendMessage(modEventSocket::MessageWindow(), SOCKET_MESSAGE, sock.SocketHandle(), id);
        EXPECT_TRUE(ItemsSince(mark).empty()) << id;
    }
    // A resolve completion is only traced.
    const std::size_t mark = Mark();
    // A resolve message carries its code in the high word. The trace source shows the handle and
    // 11001 read back from it, and the state stays Open.
    platform::SendMessage(modEventSocket::MessageWindow(), modEventSocket::RESOLVE_MESSAGE, sock.SocketHandle(),
                          platform::WSAMakeSelectReply(0, 11001));
    const auto items = ItemsSince(mark);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].level, 6);
    EXPECT_EQ(items[0].source, "CEventSocket.PostResolution(" + std::to_string(sock.SocketHandle()) + ", 11001)");
    EXPECT_EQ(items[0].text, "State=Open");
}

// A handler that throws an ErrorValue is caught in dispatch and turned into one level-4 trace item
// with the error's number and description. The error does not escape the message pump, and the
// next datagram is delivered normally.
TEST_F(SocketDispatch, ErrorInsideAHandlerEndsAsOneTraceItem) {
    RawUdp peer;
    CEventSocket sock;
    sock.Protocol(sckUDPProtocol);
    sock.Connect();
    sock.OnDataArrival = [&](std::int32_t) { throw ErrorValue(1234, "handler", "handler failed"); };
    const std::size_t mark = Mark();
    peer.SendTo(sock.LocalPort(), B("x"));
    // The arrival is asynchronous, so the pump runs until the trace item appears.
    ASSERT_TRUE(PumpUntil([&] {
        const auto items = ItemsSince(mark, 4);
        return !items.empty();
    }));
    const auto items = ItemsSince(mark, 4);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].source, "CEventSocket.PostSocket()");
    EXPECT_EQ(items[0].text, "Error (1234) handler failed");
    EXPECT_EQ(sock.BytesReceived(), 0) << "the datagram went all the same";
    // The socket still works.
    bool arrived = false;
    sock.OnDataArrival = [&](std::int32_t) { arrived = true; };
    peer.SendTo(sock.LocalPort(), B("y"));
    EXPECT_TRUE(PumpUntil([&] { return arrived; }));
}

// The window is made on the first registration, not on construction, and is shared by every
// registered socket. It is destroyed with the last unregistration, and a later registration makes
// a different window.
TEST_F(SocketDispatch, MessageWindowLivesExactlyWhileASocketIsRegistered) {
    EXPECT_EQ(modEventSocket::MessageWindow(), nullptr);
    CEventSocket a, b;
    a.Protocol(sckUDPProtocol);
    b.Protocol(sckUDPProtocol);
    EXPECT_EQ(modEventSocket::MessageWindow(), nullptr) << "objects alone need no window";
    a.Connect();
    const platform::HWND first = modEventSocket::MessageWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(platform::IsWindow(first));
    EXPECT_TRUE(modEventSocket::IsHooked());
    b.Connect();
    EXPECT_EQ(modEventSocket::MessageWindow(), first);
    EXPECT_EQ(modEventSocket::RegisteredCount(), 2u);
    a.CloseSck();
    EXPECT_EQ(modEventSocket::MessageWindow(), first);
    b.CloseSck();
    EXPECT_EQ(modEventSocket::MessageWindow(), nullptr);
    EXPECT_FALSE(platform::IsWindow(first));
    EXPECT_FALSE(modEventSocket::IsHooked());
    EXPECT_EQ(modEventSocket::RegisteredCount(), 0u);

    // A new socket brings a new window, and its events flow again.
    RawUdp peer;
    a.Connect();
    const platform::HWND second = modEventSocket::MessageWindow();
    EXPECT_NE(second, nullptr);
    EXPECT_NE(second, first);
    bool arrived = false;
    a.OnDataArrival = [&](std::int32_t) { arrived = true; };
    peer.SendTo(a.LocalPort(), B("z"));
    EXPECT_TRUE(PumpUntil([&] { return arrived; }));
}

// WaitForEvents returns once a notification is pending, so the close below happens with the read
// message already queued. Dispatch must then find no registered socket and reach no handler.
TEST_F(SocketDispatch, QueuedNotificationsOfAClosedSocketAreDropped) {
    RawUdp peer;
    CEventSocket sock;
    sock.Protocol(sckUDPProtocol);
    sock.Connect();
    int arrivals = 0;
    sock.OnDataArrival = [&](std::int32_t) { ++arrivals; };
    peer.SendTo(sock.LocalPort(), B("x"));
    ASSERT_TRUE(platform::WaitForEvents(platform::System().Now() + std::chrono::seconds(10)));
    sock.CloseSck();  // the read notification is queued already
    platform::DoEvents();
    EXPECT_EQ(arrivals, 0);
}

// InitCount counts live objects while WSAStartupCount counts starts of the underlying service. Two
// objects give InitCount 2 but only one start beyond the test's own, and releasing the last object
// brings the count back to the test's value.
TEST_F(SocketDispatch, SocketServiceStartsWithTheFirstObjectAndStopsWithTheLast) {
    EXPECT_FALSE(modEventSocket::IsInitiated());
    const int test = platform::WSAStartupCount();  // the test's own start
    {
        CEventSocket a;
        EXPECT_TRUE(modEventSocket::IsInitiated());
        EXPECT_EQ(platform::WSAStartupCount(), test + 1);
        {
            CEventSocket b;
            b.Protocol(sckUDPProtocol);
            b.Connect();
            EXPECT_EQ(modEventSocket::InitCount(), 2);
            EXPECT_EQ(platform::WSAStartupCount(), test + 1) << "started once for all objects";
        }
        EXPECT_EQ(modEventSocket::InitCount(), 1);
        EXPECT_TRUE(modEventSocket::IsInitiated());
        EXPECT_EQ(modEventSocket::MessageWindow(), nullptr) << "the released object unregistered its socket";
    }
    EXPECT_FALSE(modEventSocket::IsInitiated());
    EXPECT_EQ(modEventSocket::InitCount(), 0);
    EXPECT_EQ(platform::WSAStartupCount(), test);
    // A new object after the last one was released starts the service again.
    CEventSocket again;
    EXPECT_TRUE(modEventSocket::IsInitiated());
    EXPECT_EQ(platform::WSAStartupCount(), test + 1);
}

// The failure switch is reset before any expectation, so a failing check cannot leave window
// creation broken for later tests. The error carries number 7 and the state suffix, and nothing
// stays registered.
TEST_F(SocketDispatch, WindowThatCannotBeMadeIsOutOfMemory) {
    CEventSocket sock;
    sock.Protocol(sckUDPProtocol);
    platform::SetWindowCreationFails(true);
    const ErrorValue e = Caught([&] { sock.Connect(); });
    platform::SetWindowCreationFails(false);
    EXPECT_EQ(e.Number, 7);
    EXPECT_EQ(e.Source, "modEventSocket.RegisterSocket");
    EXPECT_EQ(e.Description, "Out of memory Stato = 0");
    EXPECT_EQ(modEventSocket::RegisteredCount(), 0u);
    // Closing tidies up; the next attempt works.
    sock.CloseSck();
    // After CloseSck the object registers anew and a window is made.
    sock.Connect();
    EXPECT_EQ(sock.State(), sckOpen);
    EXPECT_NE(modEventSocket::MessageWindow(), nullptr);
}

// When the window cannot be destroyed, CloseSck still finishes the close: state Closed, handle
// invalid, local port 0 and the registry entry removed. The error still reaches the caller. The
// old window handle stays recorded, so the test destroys that window itself at the end.
TEST_F(SocketDispatch, WindowThatCannotBeDestroyedIsOutOfMemoryAndTheSocketIsClosedAllTheSame) {
    CEventSocket sock;
    sock.Protocol(sckUDPProtocol);
    sock.Connect();
    const platform::HWND window = modEventSocket::MessageWindow();
    const platform::SOCKET handle = sock.SocketHandle();
    platform::SetWindowDestructionFails(true);
    const std::size_t mark = Mark();
    const ErrorValue e = Caught([&] { sock.CloseSck(); });
    platform::SetWindowDestructionFails(false);
    EXPECT_EQ(e.Number, 7);
    EXPECT_EQ(e.Source, "modEventSocket.DestroyWinsockMessageWindow");
    EXPECT_EQ(e.Description, "Out of memory");
    EXPECT_EQ(sock.State(), sckClosed);
    EXPECT_EQ(sock.SocketHandle(), platform::INVALID_SOCKET);
    EXPECT_EQ(sock.LocalPort(), 0);
    EXPECT_EQ(modEventSocket::MessageWindow(), window) << "the handle stays while its window does";
    const auto items = ItemsSince(mark, 6);
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const testsupport::TraceItem& i) {
        return i.source == "modEventSocket.UnregisterSocket()" && i.text == "m_colSocketsInst.Remove " + std::to_string(handle);
    })) << "the socket left the registry";
    // The object is usable again.
    sock.Connect();
    EXPECT_EQ(sock.State(), sckOpen);
    sock.CloseSck();
    platform::DestroyWindow(window);
}

// A handler that leaves cancel true suppresses the box. With cancel false the box appears once,
// with the socket's source as caption and the original description, not the text the handler wrote
// into d. The previous box handler is restored at the end.
TEST_F(SocketDispatch, MessageBoxOnlyWhenTheHandlerClearsCancelDisplay) {
    std::vector<std::string> boxes;
    const auto previous = platform::SetMessageBoxHandler(
        [&](const std::string& text, const std::string& caption, std::int32_t type) {
            boxes.push_back(caption + "|" + text + "|" + std::to_string(type));
            return platform::IDOK;
        });
    CEventSocket sock;
    sock.Protocol(sckUDPProtocol);
    sock.Connect();
    bool show = false;
    sock.OnError = [&](std::int32_t, std::string& d, std::int32_t, const std::string&, const std::string&,
                       std::int32_t, bool& cancel) {
        d = "changed by the handler";
        cancel = !show;
    };
    platform::SendMessage(modEventSocket::MessageWindow(), SOCKET_MESSAGE, sock.SocketHandle(),
                          platform::WSAMakeSelectReply(platform::FD_READ, 10054));
    EXPECT_TRUE(boxes.empty());
    show = true;
    platform::SendMessage(modEventSocket::MessageWindow(), SOCKET_MESSAGE, sock.SocketHandle(),
                          platform::WSAMakeSelectReply(platform::FD_READ, 10054));
    EXPECT_EQ(boxes, std::vector<std::string>{"CEventSocket.PostSocket|Connection reset by peer.|0"});
    platform::SetMessageBoxHandler(previous);
}

}  // namespace
}  // namespace nettest
