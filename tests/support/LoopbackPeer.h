#pragma once
// Peers of the discovery client for tests, on loopback only: a UDP station that answers the
// discovery request with scripted datagrams, and a TCP station that answers (or misbehaves on) the
// extended query. Each runs on a thread of its own with plain sockets, so that the client under
// test, on the test's thread, meets a real peer on the other side of a real socket. The peers use
// the program's own socket layer (the platform's Winsock), so they run on both backends; each keeps
// Winsock started for its life, as any other user of the sockets must.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Winsock.h"

namespace testsupport {

// Winsock started for the life of the object (version 2.2), as every user of the sockets needs it
// on Windows; a runtime_error when the start is refused.
class WinsockStarted {
public:
    WinsockStarted();
    ~WinsockStarted();
    WinsockStarted(const WinsockStarted&) = delete;
    WinsockStarted& operator=(const WinsockStarted&) = delete;
};

// Answers every datagram it receives with the scripted answers, to the sender's address and port;
// an answer may come from another loopback address, as if another station had sent it.
// Bound to every local address on a port the system chooses, so that it hears both direct sends to
// 127.0.0.1 and sends to the loopback network's broadcast address 127.0.0.255.
class LoopbackUdpPeer {
public:
    struct Answer {
        std::string bytes;
        std::chrono::milliseconds delay{0};  // after the request, before this answer
        int repeat = 1;                      // the same datagram this many times
        std::string from = {};               // loopback address it comes from ("127.0.0.2"); empty: the peer's
    };

    // port 0: one the system chooses; another port is bound as given (a runtime_error when taken).
    explicit LoopbackUdpPeer(std::vector<Answer> answers, int port = 0);
    ~LoopbackUdpPeer();
    LoopbackUdpPeer(const LoopbackUdpPeer&) = delete;
    LoopbackUdpPeer& operator=(const LoopbackUdpPeer&) = delete;

    int Port() const { return port_; }
    // Every request datagram received so far, in order.
    std::vector<std::string> Requests() const;
    // Waits (bounded) until at least n requests arrived.
    bool WaitForRequests(std::size_t n, std::chrono::milliseconds limit) const;

private:
    void Run();
    platform::SOCKET SenderSocket(const std::string& from);

    WinsockStarted winsock_;  // first made, last gone
    std::vector<Answer> answers_;
    std::vector<std::pair<std::string, platform::SOCKET>> senders_;  // other source addresses and their sockets
    platform::SOCKET fd_ = platform::INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A TCP station on 127.0.0.1. Its port is reserved at construction (the socket is bound), so a
// test can hand it to the client before the station listens: until then a connect is refused.
class LoopbackTcpPeer {
public:
    enum class Mode {
        Answer,      // read one request, send answer(request), keep the connection until the client closes
        Silent,      // read the request and never answer
        CloseAtOnce,        // close every connection as soon as it is accepted
        ResetAtOnce,        // reset (RST) every connection as soon as it is accepted
        ResetAfterRequest   // read the request, then reset the connection instead of answering
    };
    struct Script {
        Mode mode = Mode::Answer;
        std::function<std::string(const std::string& request)> answer;
        bool startsLate = false;  // bound, but refusing connections until Listen()
    };

    // port 0: one the system chooses; another port is bound as given (a runtime_error when taken).
    explicit LoopbackTcpPeer(Script script, int port = 0);
    ~LoopbackTcpPeer();
    LoopbackTcpPeer(const LoopbackTcpPeer&) = delete;
    LoopbackTcpPeer& operator=(const LoopbackTcpPeer&) = delete;

    int Port() const { return port_; }
    // A station that starts late begins to listen now (any thread).
    void Listen();
    std::vector<std::string> Requests() const;
    int Connections() const { return connections_.load(); }
    // Waits (bounded) until at least n connections were accepted.
    bool WaitForConnections(int n, std::chrono::milliseconds limit) const;

private:
    void Run();
    void Serve(platform::SOCKET client);

    WinsockStarted winsock_;
    Script script_;
    platform::SOCKET fd_ = platform::INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> listening_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A port on 127.0.0.1 on which nothing listens (for refused connections). Reserved by a bound,
// non-listening socket for the life of the object, so no other test takes it meanwhile.
class ClosedTcpPort {
public:
    // port 0: one the system chooses; another port is bound as given (a runtime_error when taken).
    explicit ClosedTcpPort(int port = 0);
    ~ClosedTcpPort();
    ClosedTcpPort(const ClosedTcpPort&) = delete;
    ClosedTcpPort& operator=(const ClosedTcpPort&) = delete;
    int Port() const { return port_; }

private:
    WinsockStarted winsock_;
    platform::SOCKET fd_ = platform::INVALID_SOCKET;
    int port_ = 0;
};

// The extended query's frame: 0xFF 0xFE, payload, 0xFF 0xFE.
std::string Frame(const std::string& payload);
// The payload of a whole frame, or nothing when the bytes are not one.
bool Unframe(const std::string& bytes, std::string& payload);

}  // namespace testsupport
