#pragma once
// Shared set-up for the socket suites: a temporary application folder with tracing on at a chosen
// level in a fixed file, a host-name table so that no look-up leaves the machine, and small
// loopback peers built on the socket stand-in itself (raw sockets, the test's own thread).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/CEventSocket.h"
#include "net/modEventSocket.h"
#include "platform/ErrorValue.h"
#include "platform/MessageLoop.h"
#include "platform/Winsock.h"
#include "support/LoopbackPeer.h"
#include "support/TempAppFolder.h"
#include "support/TraceReader.h"
#include "trace/Trace.h"

namespace nettest {

using Bytes = std::vector<std::uint8_t>;
Bytes B(const std::string& text);

// Runs fn and returns the ErrorValue it threw; fails the test when it threw nothing.
ErrorValue Caught(const std::function<void()>& fn);

class SocketTest : public ::testing::Test {
protected:
    explicit SocketTest(int traceLevel = 6);
    ~SocketTest() override;

    // Every item written so far, or those of one level.
    std::vector<testsupport::TraceItem> Items() const;
    std::vector<testsupport::TraceItem> ItemsAt(std::int32_t level) const;
    // Items written after the mark.
    std::size_t Mark() const { return Items().size(); }
    std::vector<testsupport::TraceItem> ItemsSince(std::size_t mark, std::int32_t level = 0) const;

    // Pumps messages (blocking between passes) until done() or the limit; returns done().
    static bool PumpUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(10));

    // The test's own sockets (RawUdp, RawTcpPeer) need Winsock started, as the objects do.
    testsupport::WinsockStarted winsock;
    testsupport::TempAppFolder app;
    platform::HostLookup previousLookup;
};

// A UDP socket of the test on 127.0.0.1, blocking, with a receive time-out.
class RawUdp {
public:
    RawUdp();
    ~RawUdp();
    int Port() const { return port_; }
    void SendTo(int port, const Bytes& bytes) const;
    // Next datagram, or nothing after the time-out.
    bool Receive(Bytes& bytes, int& fromPort, int timeoutMs = 5000) const;

private:
    platform::SOCKET s_ = platform::INVALID_SOCKET;
    int port_ = 0;
};

// A TCP listener of the test on 127.0.0.1 and the connection it accepts.
class RawTcpPeer {
public:
    RawTcpPeer();
    ~RawTcpPeer();
    int Port() const { return port_; }
    // Accepts the pending connection (the client's connect has completed in the kernel).
    bool Accept(int timeoutMs = 5000);
    int PeerPort() const { return peerPort_; }
    void Send(const Bytes& bytes) const;
    // Whatever is there now, without waiting.
    Bytes ReadAvailable() const;
    void CloseConnection();

private:
    platform::SOCKET listener_ = platform::INVALID_SOCKET;
    platform::SOCKET conn_ = platform::INVALID_SOCKET;
    int port_ = 0;
    int peerPort_ = 0;
};

}  // namespace nettest
