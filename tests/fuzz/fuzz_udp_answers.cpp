// Answer datagrams through the discovery client's UDP arrival handler, then the sorting of the
// entries. The input is a list of datagrams (16-bit length, bytes); each is sent from a plain
// socket over loopback to the client's own UDP socket, and the client's message processing reads
// them exactly as it does during a broadcast wait.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "discovery/ProtectionManager.h"
#include "discovery/ProtectionManagerTesting.h"
#include "discovery/ReplyCollection.h"
#include "platform/Conversions.h"
#include "net/CEventSocket.h"
#include "platform/MessageLoop.h"
#include "platform/Winsock.h"
#include "support/LoopbackPeer.h"

namespace {

using fuzzsupport::FuzzInput;
using Access = ProtectionManagerAccess;

// Datagrams larger than this would only test the kernel's limits, not the handler.
constexpr std::size_t kMaxDatagram = 8192;
constexpr std::size_t kMaxDatagrams = 64;
// What a queued datagram costs the receive queue beyond its bytes, counted generously.
constexpr std::size_t kDatagramOverhead = 1024;
constexpr std::size_t kBurstBytes = 32768;

struct Client {
    testsupport::WinsockStarted winsock;  // for the sender, made before the client's own start
    ProtectionManager pm;
    std::size_t arrivals = 0;
    platform::SOCKET sender = platform::INVALID_SOCKET;
    platform::SockAddrIn target{};

    Client() {
        // Every notification the handler sees is counted, so the run knows when all arrived.
        Access::SocketUDP(pm).OnDataArrival = [this](std::int32_t bytesTotal) {
            ++arrivals;
            pm.SocketUDP_DataArrival(bytesTotal);
        };
        sender = platform::socket(platform::WS_AF_INET, platform::WS_SOCK_DGRAM, 0);
        FUZZ_CHECK(sender != platform::INVALID_SOCKET);
        platform::setsockopt(sender, platform::WS_SOL_SOCKET, platform::WS_SO_SNDBUF, 1 << 20);
    }

    // The client's socket open and bound; reopened when an earlier input left it closed.
    void Open() {
        CEventSocket& sock = Access::SocketUDP(pm);
        if (sock.State() == sckOpen) return;
        sock.CloseSck();
        sock.Protocol(sckUDPProtocol);
        sock.RemoteHost("127.0.0.1");
        sock.RemotePort(9);
        sock.LocalPort(0);
        sock.Connect();  // a UDP connect only opens and binds
        FUZZ_CHECK(sock.State() == sckOpen);
        target = {platform::inet_addr("127.0.0.1"), static_cast<std::uint16_t>(sock.LocalPort())};
    }

    void Send(const std::string& datagram) {
        const int sent = platform::sendto(
            sender, {reinterpret_cast<const std::uint8_t*>(datagram.data()), datagram.size()}, 0, target);
        FUZZ_CHECK(sent == static_cast<int>(datagram.size()));
    }

    // Processes messages until n datagrams reached the handler (bounded: loopback does not lose
    // datagrams while the receive queue has room, so the limit only guards against a handler that
    // stops reading).
    bool PumpUntil(std::size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (arrivals < n) {
            platform::DoEvents();
            if (arrivals >= n) break;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            platform::WaitForEvents(std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
        }
        return true;
    }

    // True while a datagram (an empty one too) waits on the client's socket, read ahead by the
    // socket stand-in or still with the system: a peek through the stand-in sees both.
    bool Waiting() {
        std::uint8_t byte = 0;
        const int got = platform::recv(Access::SocketUDP(pm).SocketHandle(), {&byte, 1}, platform::WS_MSG_PEEK);
        return got != platform::SOCKET_ERROR || platform::WSAGetLastError() == platform::WSAEMSGSIZE;
    }

    // Every datagram sent so far handled: the non-empty ones arrived, the empty ones discarded, so
    // that nothing is left for the next input and the receive queue never overflows.
    bool Drain(std::size_t n) {
        if (!PumpUntil(n)) return false;
        for (int pass = 0; pass < 10000 && Waiting(); ++pass) {
            platform::DoEvents();
            if (Waiting()) platform::WaitForEvents(std::chrono::steady_clock::now() + std::chrono::milliseconds(1));
        }
        return !Waiting();
    }
};

Client& TheClient() {
    fuzzsupport::FuzzAppFolder();
    static Client* client = new Client();
    return *client;
}

std::string Key(const std::string& text) { return platform::UCase(text); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Client& c = TheClient();
    c.Open();
    Access::Replies(c.pm).Clear();

    FuzzInput in(data, size);
    std::vector<std::string> datagrams;
    while (!in.Empty() && datagrams.size() < kMaxDatagrams) {
        std::string d = in.Chunk();
        if (d.size() > kMaxDatagram) d.resize(kMaxDatagram);
        datagrams.push_back(std::move(d));
    }

    // An empty datagram raises no arrival: it is discarded unseen.
    std::size_t nonEmpty = 0;
    for (const auto& d : datagrams) nonEmpty += d.empty() ? 0 : 1;
    // Sent in bursts that the receive queue holds whole, each handled before the next is sent.
    c.arrivals = 0;
    std::size_t sent = 0;
    std::size_t queued = 0;
    for (const auto& d : datagrams) {
        if (queued + d.size() + kDatagramOverhead > kBurstBytes) {
            FUZZ_CHECK(c.Drain(sent));
            queued = 0;
        }
        c.Send(d);
        sent += d.empty() ? 0 : 1;
        queued += d.size() + kDatagramOverhead;
    }
    FUZZ_CHECK(c.Drain(nonEmpty));
    FUZZ_CHECK(c.arrivals == nonEmpty);

    // The entries: each datagram cut at its first NUL (nothing left before it is no station), the
    // first of each case-blind key kept, in order of arrival.
    std::vector<std::string> expected;
    std::vector<std::string> keys;
    for (const auto& d : datagrams) {
        if (d.empty()) continue;
        const std::string text = d.substr(0, d.find('\0'));
        if (text.empty()) continue;
        bool seen = false;
        for (const auto& k : keys) seen = seen || k == Key(text);
        if (seen) continue;
        keys.push_back(Key(text));
        expected.push_back(text);
    }
    const ReplyCollection& replies = Access::Replies(c.pm);
    FUZZ_CHECK(replies.Items() == expected);

    // Sorted: the same entries, in case-blind order, equal ones in order of arrival.
    const std::vector<std::string> sorted = Access::SortEntries(replies);
    FUZZ_CHECK(sorted.size() == expected.size());
    for (std::size_t i = 1; i < sorted.size(); ++i)
        FUZZ_CHECK(platform::CompareText(sorted[i - 1], sorted[i]) <= 0);
    std::vector<std::string> a = sorted, b = expected;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    FUZZ_CHECK(a == b);
    return 0;
}
