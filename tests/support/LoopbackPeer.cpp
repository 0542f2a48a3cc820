#include "support/LoopbackPeer.h"

#include <stdexcept>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;
namespace ws = platform;

std::runtime_error SocketFailure(const std::string& what) {
    return std::runtime_error(what + ": Winsock error " + std::to_string(ws::WSAGetLastError()));
}

// address: network order, as inet_addr gives it.
ws::SOCKET BoundSocket(int type, std::uint32_t address, int& port, bool reuse = false) {
    const ws::SOCKET s = ws::socket(ws::WS_AF_INET, type, 0);
    if (s == ws::INVALID_SOCKET) throw SocketFailure("socket");
    if (reuse) ws::setsockopt(s, ws::WS_SOL_SOCKET, ws::WS_SO_REUSEADDR, 1);
    // A station answers many clients: one that has gone must not fail the answer to the next.
    if (type == ws::WS_SOCK_DGRAM) (void)ws::WSAIoctl(s, ws::WS_SIO_UDP_CONNRESET, 0);
    ws::SockAddrIn local{address, static_cast<std::uint16_t>(port)};
    if (ws::bind(s, local) != 0) {
        const auto failure = SocketFailure("bind");
        ws::closesocket(s);
        throw failure;
    }
    ws::getsockname(s, &local);
    port = local.port;
    return s;
}

// Waits up to ms for s to be readable (or failed: the next read tells); false on time-out.
bool Readable(ws::SOCKET s, int ms) {
    ws::PollItem item{s, true, false};
    return ws::PollSockets({&item, 1}, ms) > 0;
}

// The close that follows sends a reset instead of the orderly end of the connection.
void ResetOnClose(ws::SOCKET s) { ws::setsockopt(s, ws::WS_SOL_SOCKET, ws::WS_SO_DONTLINGER, 0); }

bool IsLoopback(std::uint32_t address) { return (address & 0xFFu) == 127; }  // network order: first byte

int Send(ws::SOCKET s, const std::string& bytes) {
    return ws::send(s, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, 0);
}

void SleepUnless(const std::atomic<bool>& stop, std::chrono::milliseconds total) {
    const auto end = Clock::now() + total;
    while (!stop.load() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

WinsockStarted::WinsockStarted() {
    if (const int rc = ws::WSAStartup(0x0202); rc != 0)
        throw std::runtime_error("WSAStartup: Winsock error " + std::to_string(rc));
}

WinsockStarted::~WinsockStarted() { ws::WSACleanup(); }

std::string Frame(const std::string& payload) { return std::string("\xFF\xFE") + payload + "\xFF\xFE"; }

bool Unframe(const std::string& bytes, std::string& payload) {
    if (bytes.size() < 4 || bytes.compare(0, 2, "\xFF\xFE") != 0 || bytes.compare(bytes.size() - 2, 2, "\xFF\xFE") != 0)
        return false;
    payload = bytes.substr(2, bytes.size() - 4);
    return true;
}

// --- UDP ---

LoopbackUdpPeer::LoopbackUdpPeer(std::vector<Answer> answers, int port) : answers_(std::move(answers)), port_(port) {
    fd_ = BoundSocket(ws::WS_SOCK_DGRAM, 0 /* any */, port_);
    ws::setsockopt(fd_, ws::WS_SOL_SOCKET, ws::WS_SO_SNDBUF, 4 * 1024 * 1024);
    try {
        for (const Answer& a : answers_) SenderSocket(a.from);
    } catch (...) {
        for (const auto& sender : senders_) ws::closesocket(sender.second);
        ws::closesocket(fd_);
        throw;
    }
    thread_ = std::thread([this] { Run(); });
}

LoopbackUdpPeer::~LoopbackUdpPeer() {
    stop_ = true;
    thread_.join();
    for (const auto& sender : senders_) ws::closesocket(sender.second);
    ws::closesocket(fd_);
}

// A socket bound to the loopback address an answer comes from, made once per address before the
// peer runs.
ws::SOCKET LoopbackUdpPeer::SenderSocket(const std::string& from) {
    if (from.empty()) return fd_;
    for (const auto& sender : senders_)
        if (sender.first == from) return sender.second;
    const std::uint32_t address = ws::inet_addr(from);
    if (address == ws::INADDR_NONE_VALUE || !IsLoopback(address))
        throw std::runtime_error("answers come from loopback addresses only, not " + from);
    int port = 0;
    const ws::SOCKET s = BoundSocket(ws::WS_SOCK_DGRAM, address, port);
    senders_.emplace_back(from, s);
    return s;
}

std::vector<std::string> LoopbackUdpPeer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool LoopbackTcpPeer::WaitForConnections(int n, std::chrono::milliseconds limit) const {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (Connections() >= n) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Connections() >= n;
}

bool LoopbackUdpPeer::WaitForRequests(std::size_t n, std::chrono::milliseconds limit) const {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (Requests().size() >= n) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Requests().size() >= n;
}

void LoopbackUdpPeer::Run() {
    std::vector<std::uint8_t> buffer(70000);
    while (!stop_.load()) {
        if (!Readable(fd_, 20)) continue;
        ws::SockAddrIn from;
        const int n = ws::recvfrom(fd_, buffer, 0, &from);
        if (n < 0) continue;
        {
            std::lock_guard lock(mutex_);
            requests_.emplace_back(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
        }
        // Answers go back only to loopback senders: this peer never talks to anything else.
        if (!IsLoopback(from.address)) continue;
        const auto start = Clock::now();
        for (const Answer& a : answers_) {
            SleepUnless(stop_, std::chrono::duration_cast<std::chrono::milliseconds>(start + a.delay - Clock::now()));
            if (stop_.load()) break;
            const std::span<const std::uint8_t> bytes{reinterpret_cast<const std::uint8_t*>(a.bytes.data()),
                                                      a.bytes.size()};
            for (int i = 0; i < a.repeat; ++i) ws::sendto(SenderSocket(a.from), bytes, 0, from);
        }
    }
}

// --- TCP ---

LoopbackTcpPeer::LoopbackTcpPeer(Script script, int port) : script_(std::move(script)), port_(port) {
    fd_ = BoundSocket(ws::WS_SOCK_STREAM, ws::inet_addr("127.0.0.1"), port_, true);
    // A station that does not start late is listening before the test goes on.
    if (!script_.startsLate) Listen();
    thread_ = std::thread([this] { Run(); });
}

LoopbackTcpPeer::~LoopbackTcpPeer() {
    stop_ = true;
    thread_.join();
    ws::closesocket(fd_);
}

std::vector<std::string> LoopbackTcpPeer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackTcpPeer::Listen() {
    if (!listening_.exchange(true)) ws::listen(fd_, 8);
}

void LoopbackTcpPeer::Run() {
    // Until it listens, the socket has nothing to accept.
    while (!stop_.load() && !listening_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    while (!stop_.load()) {
        if (!Readable(fd_, 20)) continue;
        const ws::SOCKET client = ws::accept(fd_, nullptr);
        if (client == ws::INVALID_SOCKET) continue;
        ++connections_;
        Serve(client);
        ws::closesocket(client);
    }
}

void LoopbackTcpPeer::Serve(ws::SOCKET client) {
    if (script_.mode == Mode::CloseAtOnce) return;
    if (script_.mode == Mode::ResetAtOnce) {
        ResetOnClose(client);
        return;
    }
    // Read one request: a whole frame, or whatever came when the line stays quiet for 200 ms.
    std::string request;
    std::uint8_t buffer[4096];
    while (!stop_.load()) {
        if (!Readable(client, 200)) {
            if (!request.empty()) break;
            continue;
        }
        const int n = ws::recv(client, buffer, 0);
        if (n <= 0) return;  // the client went away before asking anything
        request.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
        std::string payload;
        if (request.size() > 4 && Unframe(request, payload)) break;
    }
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    if (script_.mode == Mode::ResetAfterRequest) {
        ResetOnClose(client);
        return;
    }
    if (script_.mode == Mode::Answer && script_.answer) {
        const std::string answer = script_.answer(request);
        if (!answer.empty()) Send(client, answer);
    }
    // Hold the connection until the client closes it (or the test ends).
    while (!stop_.load()) {
        if (!Readable(client, 20)) continue;
        if (ws::recv(client, buffer, 0) <= 0) return;
    }
}

ClosedTcpPort::ClosedTcpPort(int port) : port_(port) {
    fd_ = BoundSocket(ws::WS_SOCK_STREAM, ws::inet_addr("127.0.0.1"), port_);
}

ClosedTcpPort::~ClosedTcpPort() { ws::closesocket(fd_); }

}  // namespace testsupport
