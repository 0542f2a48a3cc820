#include "support/LoopbackPeer.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

int BoundSocket(int type, in_addr_t address, int& port, bool reuse = false) {
    int fd = ::socket(AF_INET, type, 0);
    if (fd < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
    if (reuse) {
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        throw std::runtime_error("bind: " + std::string(std::strerror(errno)));
    }
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    return fd;
}

// Waits up to ms for fd to be readable; false on time-out.
bool Readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

// The close that follows sends a reset instead of the orderly end of the connection.
void ResetOnClose(int fd) {
    linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

void SleepUnless(const std::atomic<bool>& stop, std::chrono::milliseconds total) {
    const auto end = Clock::now() + total;
    while (!stop.load() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

std::string Frame(const std::string& payload) { return std::string("\xFF\xFE") + payload + "\xFF\xFE"; }

bool Unframe(const std::string& bytes, std::string& payload) {
    if (bytes.size() < 4 || bytes.compare(0, 2, "\xFF\xFE") != 0 || bytes.compare(bytes.size() - 2, 2, "\xFF\xFE") != 0)
        return false;
    payload = bytes.substr(2, bytes.size() - 4);
    return true;
}

// --- UDP ---

LoopbackUdpPeer::LoopbackUdpPeer(std::vector<Answer> answers, int port) : answers_(std::move(answers)), port_(port) {
    fd_ = BoundSocket(SOCK_DGRAM, htonl(INADDR_ANY), port_);
    int size = 4 * 1024 * 1024;
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    try {
        for (const Answer& a : answers_) SenderSocket(a.from);
    } catch (...) {
        for (const auto& sender : senders_) ::close(sender.second);
        ::close(fd_);
        throw;
    }
    thread_ = std::thread([this] { Run(); });
}

LoopbackUdpPeer::~LoopbackUdpPeer() {
    stop_ = true;
    thread_.join();
    for (const auto& sender : senders_) ::close(sender.second);
    ::close(fd_);
}

// A socket bound to the loopback address an answer comes from, made once per address before the
// peer runs.
int LoopbackUdpPeer::SenderSocket(const std::string& from) {
    if (from.empty()) return fd_;
    for (const auto& sender : senders_)
        if (sender.first == from) return sender.second;
    in_addr address{};
    if (::inet_pton(AF_INET, from.c_str(), &address) != 1 || (ntohl(address.s_addr) >> 24) != 127)
        throw std::runtime_error("answers come from loopback addresses only, not " + from);
    int port = 0;
    const int fd = BoundSocket(SOCK_DGRAM, address.s_addr, port);
    senders_.emplace_back(from, fd);
    return fd;
}

std::vector<std::string> LoopbackUdpPeer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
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
    std::vector<char> buffer(70000);
    while (!stop_.load()) {
        if (!Readable(fd_, 20)) continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) continue;
        {
            std::lock_guard lock(mutex_);
            requests_.emplace_back(buffer.data(), static_cast<std::size_t>(n));
        }
        // Answers go back only to loopback senders: this peer never talks to anything else.
        if ((ntohl(from.sin_addr.s_addr) >> 24) != 127) continue;
        const auto start = Clock::now();
        for (const Answer& a : answers_) {
            SleepUnless(stop_, std::chrono::duration_cast<std::chrono::milliseconds>(start + a.delay - Clock::now()));
            if (stop_.load()) break;
            for (int i = 0; i < a.repeat; ++i) {
                ::sendto(SenderSocket(a.from), a.bytes.data(), a.bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
            }
        }
    }
}

// --- TCP ---

LoopbackTcpPeer::LoopbackTcpPeer(Script script, int port) : script_(std::move(script)), port_(port) {
    fd_ = BoundSocket(SOCK_STREAM, htonl(INADDR_LOOPBACK), port_, true);
    // A station that does not start late is listening before the test goes on.
    if (!script_.startsLate) Listen();
    thread_ = std::thread([this] { Run(); });
}

LoopbackTcpPeer::~LoopbackTcpPeer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
}

std::vector<std::string> LoopbackTcpPeer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackTcpPeer::Listen() {
    if (!listening_.exchange(true)) ::listen(fd_, 8);
}

void LoopbackTcpPeer::Run() {
    // Until it listens, the socket has nothing to accept.
    while (!stop_.load() && !listening_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    while (!stop_.load()) {
        if (!Readable(fd_, 20)) continue;
        int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) continue;
        ++connections_;
        Serve(client);
        ::close(client);
    }
}

void LoopbackTcpPeer::Serve(int client) {
    if (script_.mode == Mode::CloseAtOnce) return;
    if (script_.mode == Mode::ResetAtOnce) {
        ResetOnClose(client);
        return;
    }
    // Read one request: a whole frame, or whatever came when the line stays quiet for 200 ms.
    std::string request;
    char buffer[4096];
    while (!stop_.load()) {
        if (!Readable(client, 200)) {
            if (!request.empty()) break;
            continue;
        }
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;  // the client went away before asking anything
        request.append(buffer, static_cast<std::size_t>(n));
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
        if (!answer.empty()) ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
    // Hold the connection until the client closes it (or the test ends).
    while (!stop_.load()) {
        if (!Readable(client, 20)) continue;
        if (::recv(client, buffer, sizeof buffer, 0) <= 0) return;
    }
}

ClosedTcpPort::ClosedTcpPort(int port) : port_(port) { fd_ = BoundSocket(SOCK_STREAM, htonl(INADDR_LOOPBACK), port_); }

ClosedTcpPort::~ClosedTcpPort() { ::close(fd_); }

}  // namespace testsupport
