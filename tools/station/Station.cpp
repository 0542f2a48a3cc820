/*
 * Answers discovery requests the way a server station would. Open resolves the brand's codes,
 * ports and key material from the brand table and key file, starts Winsock and binds the UDP and
 * TCP sockets. Serve then polls in a loop until the stop flag is set: each turn it queues matching
 * datagrams, accepts connections, reads and writes them, and sends the datagram answers whose
 * delay has run out. A TCP connection carries one encrypted frame asking for the products and gets
 * one encrypted INFO frame back. Summary reports the counters these steps keep. Open must come
 * before Serve; the destructor closes every socket and balances WSAStartup.
 */
#include "Station.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "StationLimits.h"
#include "cipher/modCrypter.h"
#include "cipher/modKeyMaterial.h"
#include "discovery/BrandTable.h"
#include "platform/Conversions.h"
#include "platform/ErrorValue.h"
#include "platform/System.h"

using namespace platform;

namespace {

// SOURCE names the origin of every ErrorValue thrown here. MAX_FRAME caps the bytes buffered from
// one connection before a whole frame arrives. MAX_CONNECTIONS caps the open connections.
// CLIENT_TIMEOUT is how long a connection may stay silent or unanswered.
constexpr const char* SOURCE = "lumora-station";
constexpr std::size_t MAX_FRAME = 64 * 1024;
constexpr std::size_t MAX_CONNECTIONS = 64;
constexpr auto CLIENT_TIMEOUT = std::chrono::milliseconds(3000);
// The version word for WSAStartup: major 2 in the low byte, minor 2 in the high byte.
constexpr std::uint16_t WINSOCK_VERSION_2_2 = 0x0202;


// The size check comes first, so a tail longer than the text gives false instead of an
// out-of-range compare.
bool EndsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Reads the Winsock error at once, before another call can replace it.
ErrorValue SocketFailure(const std::string& what) {
    const int number = WSAGetLastError();
    return ErrorValue(number, SOURCE, what + " failed (Winsock error " + std::to_string(number) + ")");
}

// Pads on the left with zeros and never cuts: Digits(7, 2) is "07", Digits(123, 2) is "123".
std::string Digits(int value, std::size_t width) {
    std::string text = std::to_string(value);
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

}  // namespace

Station::Station(StationOptions options) : m_opt(std::move(options)) {}

Station::~Station() {
    for (auto& c : m_colConnections) closesocket(c.socket);
    if (m_sckUdp != INVALID_SOCKET) closesocket(m_sckUdp);
    if (m_sckListen != INVALID_SOCKET) closesocket(m_sckListen);
    if (m_blnWinsockStarted) WSACleanup();
}

void Station::Open() {
    BrandTable table;
    // A path from the command line is a text of the ANSI code page.
    const std::string keys =
        m_opt.KeysPath.empty() ? modKeyMaterial::KeyFilePath() : platform::PathFromAnsi(m_opt.KeysPath);
    // Known brands set the brand code, default ports and key material below; an unknown brand
    // keeps its short code as the brand code and only the ports given on the command line.
    table.LoadBrandTable(keys);
    // Upper-cased, as ReadDatagrams upper-cases the brand it reads, so a request matches whatever
    // case either side uses.
    m_strShortCode = platform::UCase(m_opt.Brand);
    int udp = m_opt.UdpPort, tcp = m_opt.TcpPort;
    if (table.Exists(m_strShortCode)) {
        m_strBrandCode = table.GetBrandCode(m_strShortCode);
        // A table default is used only where the option is negative, so ports from the command
        // line win.
        if (udp < 0) udp = table.GetDefaultUDPPort(m_strShortCode);
        if (tcp < 0) tcp = table.GetDefaultTCPPort(m_strShortCode);
        m_strKeyHex = table.GetBrandKeyHex(m_strShortCode);
        m_strIvHex = table.GetBrandIvHex(m_strShortCode);
    } else {
        m_strBrandCode = m_strShortCode;
    }
    // A brand without its own material talks with the cipher's defaults, as the client does.
    if (m_strKeyHex.empty() || m_strIvHex.empty()) {
        const platform::ProfileFile file = modKeyMaterial::ReadKeyFile(keys);
        if (m_strKeyHex.empty()) m_strKeyHex = modKeyMaterial::DefaultKeyHex(file);
        if (m_strIvHex.empty()) m_strIvHex = modKeyMaterial::DefaultIvHex(file);
    }
    // A port is needed only for a socket that will be opened, so a brand with no default UDP port
    // can still serve TCP alone.
    if ((m_opt.Udp && udp < 0) || (m_opt.Tcp && tcp < 0)) {
        throw ErrorValue(5, SOURCE, "brand " + m_strShortCode + " has no default ports: give --udp-port and --tcp-port");
    }

    m_strName = m_opt.Name.empty() ? System().ComputerName() : m_opt.Name;
    // inet_addr gives INADDR_NONE both for bad text and for the valid broadcast address, so that
    // address is let through by name.
    m_lngBindAddress = inet_addr(m_opt.Bind);
    if (m_lngBindAddress == INADDR_NONE_VALUE && m_opt.Bind != "255.255.255.255") {
        throw ErrorValue(WSAEINVAL, SOURCE, "--bind needs a dotted IPv4 address, not \"" + m_opt.Bind + "\"");
    }

    // Winsock serves no socket call of a process that has not started it (10093 for every one).
    if (!m_blnWinsockStarted) {
        // The flag keeps a second Open from starting Winsock again, which would need a second
        // WSACleanup.
        if (const int rc = WSAStartup(WINSOCK_VERSION_2_2); rc != 0)
            throw ErrorValue(rc, SOURCE, "Winsock could not be started (Winsock error " + std::to_string(rc) + ")");
        m_blnWinsockStarted = true;
    }
    std::uint32_t nonBlocking = 1;
    if (m_opt.Udp) {
        m_sckUdp = socket(WS_AF_INET, WS_SOCK_DGRAM, WS_IPPROTO_UDP);
        if (m_sckUdp == INVALID_SOCKET) throw SocketFailure("UDP socket");
        // No other program may take the station's port from it (Windows lets a socket asking
        // SO_REUSEADDR bind over one that did not ask for exclusive use).
        setsockopt(m_sckUdp, WS_SOL_SOCKET, WS_SO_EXCLUSIVEADDRUSE, 1);
        // A client whose wait has ended answers a late answer with an ICMP port-unreachable, which
        // Windows would report as 10054 on this socket's next receive or send, costing the next
        // client its answer (sendto reference, WSAECONNRESET for a datagram socket): off.
        (void)WSAIoctl(m_sckUdp, WS_SIO_UDP_CONNRESET, 0);
        // With port 0 the system picks a port; getsockname below reads the port actually bound,
        // which the entries and logs rely on.
        if (bind(m_sckUdp, SockAddrIn{m_lngBindAddress, static_cast<std::uint16_t>(udp)}) == SOCKET_ERROR)
            throw SocketFailure("binding UDP " + m_opt.Bind + ":" + std::to_string(udp));
        ioctlsocket(m_sckUdp, WS_FIONBIO, &nonBlocking);
        SockAddrIn local;
        getsockname(m_sckUdp, &local);
        m_intUdpPort = local.port;
    }
    if (m_opt.Tcp) {
        m_sckListen = socket(WS_AF_INET, WS_SOCK_STREAM, WS_IPPROTO_TCP);
        if (m_sckListen == INVALID_SOCKET) throw SocketFailure("TCP socket");
        setsockopt(m_sckListen, WS_SOL_SOCKET, WS_SO_EXCLUSIVEADDRUSE, 1);
        if (bind(m_sckListen, SockAddrIn{m_lngBindAddress, static_cast<std::uint16_t>(tcp)}) == SOCKET_ERROR)
            throw SocketFailure("binding TCP " + m_opt.Bind + ":" + std::to_string(tcp));
        // 16 is the backlog of connections the system holds before AcceptConnections takes them.
        if (listen(m_sckListen, 16) == SOCKET_ERROR) throw SocketFailure("listening on TCP");
        ioctlsocket(m_sckListen, WS_FIONBIO, &nonBlocking);
        SockAddrIn local;
        getsockname(m_sckListen, &local);
        m_intTcpPort = local.port;
    } else {
        // The entry still names the port the query would be served on.
        m_intTcpPort = std::max(tcp, 0);
    }
}

std::string Station::BuildEntry(bool extended, const std::string& address, int index, int count) const {
    if (m_opt.Answer) {
        if (count <= 1) return *m_opt.Answer;
        return *m_opt.Answer + "#" + Digits(index + 1, std::to_string(count).size());
    }
    const std::string name = count <= 1 ? m_strName : m_strName + "-" + Digits(index + 1, std::to_string(count).size());
    const std::string port = std::to_string(m_intTcpPort);
    std::string products;
    for (const auto& p : m_opt.Products) {
        if (!products.empty()) products += ';';
        products += p;
    }
    std::string entry = m_strShortCode + "|" + (extended ? "EXT" : "") + "SERVER|";
    if (extended) entry += name + ":" + port + ";";
    entry += address + ":" + port + "|" + m_strBrandCode + "|" + name + "|";
    entry += (m_opt.Products.empty() ? std::string() : m_opt.Products.front()) + "|" + products;
    return entry;
}

// Only a request whose first ";" field is GETP gets an answer; "" here makes HandleFrame drop the
// connection. The third field, if any, is echoed back, then the name, the brand code, today's date
// as eight digits year-month-day, and one "product|1|0" group per product, joined by "|". For
// products A and B this gives the groups "A|1|0|B|1|0".
std::string Station::BuildInfo(const std::string& request) const {
    const std::vector<std::string> fields = platform::Split(request, ';');
    if (fields.empty() || fields[0] != "GETP") return {};
    const DateTime today = System().LocalTime();
    std::string groups;
    for (const auto& p : m_opt.Products) {
        if (!groups.empty()) groups += '|';
        groups += p + "|1|0";
    }
    return "INFO;" + (fields.size() > 2 ? fields[2] : std::string()) + ";" + m_strName + ";" + m_strBrandCode +
           ";" + Digits(today.Year, 4) + Digits(today.Month, 2) + Digits(today.Day, 2) + ";" + groups;
}

std::string Station::LocalAddressFacing(const SockAddrIn& peer) {
    // Bound to one address, the station always answers from that address.
    if (m_lngBindAddress != 0) return inet_ntoa(m_lngBindAddress);
    if (auto known = m_colFacing.find(peer.address); known != m_colFacing.end()) return known->second;
    // The address the system would send from to reach the peer is the one of the interface facing
    // it; a connected datagram socket asks the routing table without sending anything.
    std::string address = "0.0.0.0";
    const SOCKET probe = socket(WS_AF_INET, WS_SOCK_DGRAM, WS_IPPROTO_UDP);
    if (probe != INVALID_SOCKET) {
        SockAddrIn local;
        // connect needs a port, so port 9 stands in when the peer's is 0; a datagram socket sends
        // nothing on connect.
        if (connect(probe, SockAddrIn{peer.address, peer.port ? peer.port : std::uint16_t{9}}) == 0 &&
            getsockname(probe, &local) == 0)
            address = inet_ntoa(local.address);
        closesocket(probe);
    }
    if (m_colFacing.size() >= MAX_REMEMBERED_SENDERS) {
        if (m_cntSendersForgotten++ == 0)
            std::cerr << "lumora-station: " << MAX_REMEMBERED_SENDERS
                      << " senders remembered, the most it keeps: the oldest are forgotten from now on" << std::endl;
        m_colFacing.erase(m_colFacingOrder.front());
        m_colFacingOrder.pop_front();
    }
    m_colFacing.emplace(peer.address, address);
    m_colFacingOrder.push_back(peer.address);
    return address;
}

void Station::ReadDatagrams() {
    // 65536 bytes hold any UDP datagram, so a legal request is never cut short.
    std::vector<std::uint8_t> buffer(65536);
    // Bounded per call so that a flood of datagrams cannot keep the loop from connections and
    // signals.
    for (int n = 0; n < DATAGRAMS_PER_TURN && !Stopping(); ++n) {
        SockAddrIn from;
        const int got = recvfrom(m_sckUdp, buffer, 0, &from);
        if (got == SOCKET_ERROR) {
            if (WSAGetLastError() == WSAEWOULDBLOCK) return;
            ++m_cntIgnored;  // oversized or refused: nothing to answer
            continue;
        }
        const std::string text(buffer.begin(), buffer.begin() + got);
        // The request is the brand code followed by one of the two endings; the brand is what
        // stands before it.
        constexpr std::string_view EXTENDED_ENDING = "|CLIENT|EXTFIND";
        constexpr std::string_view PLAIN_ENDING = "|CLIENT|FIND";
        bool extended = false;
        std::string brand;
        // The endings are matched exactly, with case; only the brand before them is compared
        // without case.
        if (EndsWith(text, EXTENDED_ENDING)) {
            extended = true;
            brand = text.substr(0, text.size() - EXTENDED_ENDING.size());
        } else if (EndsWith(text, PLAIN_ENDING)) {
            brand = text.substr(0, text.size() - PLAIN_ENDING.size());
        } else {
            ++m_cntIgnored;
            continue;
        }
        if (platform::UCase(brand) != m_strShortCode) {
            ++m_cntIgnored;
            continue;
        }
        // MaxPending caps the queue; the notice is printed once and the counter records every
        // dropped request.
        if (m_colPending.size() >= static_cast<std::size_t>(m_opt.MaxPending)) {
            if (m_cntRequestsDropped++ == 0)
                std::cerr << "lumora-station: " << m_opt.MaxPending
                          << " answers pending, the most it holds: requests are dropped until some have gone"
                          << std::endl;
            continue;
        }
        // Every answer waits the same DelayMs, so the queue stays in due order and only its front
        // has to be checked.
        m_colPending.push_back({Clock::now() + std::chrono::milliseconds(m_opt.DelayMs), from, extended});
    }
}

// Sends whole or partial answers from the queue front. An answer whose entries outlast the budget
// keeps nextEntry and resumes there next turn; the facing address is looked up again for each
// turn.
void Station::SendDueAnswers(Clock::time_point now) {
    // One batch per turn, however many answers are due and however many entries each has: the
    // loop looks at the signals and at new requests before the next.
    int budget = DATAGRAMS_PER_TURN;
    while (budget > 0 && !Stopping() && !m_colPending.empty() && m_colPending.front().due <= now) {
        PendingAnswer& answer = m_colPending.front();
        const std::string address = LocalAddressFacing(answer.to);
        for (; answer.nextEntry < m_opt.Answers && budget > 0 && !Stopping(); ++answer.nextEntry, --budget) {
            const std::string entry = BuildEntry(answer.extended, address, answer.nextEntry, m_opt.Answers);
            const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size());
            // A full send buffer means the burst outran the network; a datagram lost is a datagram lost.
            for (int attempt = 0; attempt < 50 && !Stopping(); ++attempt) {
                if (sendto(m_sckUdp, bytes, 0, answer.to) != SOCKET_ERROR) {
                    ++m_cntDatagramsSent;
                    break;
                }
                if (WSAGetLastError() != WSAEWOULDBLOCK && WSAGetLastError() != WSAENOBUFS) break;
                PollItem item{m_sckUdp, false, true};
                PollSockets(std::span<PollItem>(&item, 1), 20);
            }
        }
        // Returning leaves the unfinished answer at the front, so no later answer overtakes it.
        if (answer.nextEntry < m_opt.Answers) return;  // the rest of its entries go next turn
        m_colPending.pop_front();
        ++m_cntAnswered;
    }
}

void Station::AcceptConnections() {
    // Accepts until accept fails, which on the non-blocking listener ends the loop when no
    // connection waits.
    for (;;) {
        SockAddrIn from;
        const SOCKET s = accept(m_sckListen, &from);
        if (s == INVALID_SOCKET) return;
        if (m_colConnections.size() >= MAX_CONNECTIONS) {
            closesocket(s);
            ++m_cntDropped;
            continue;
        }
        std::uint32_t nonBlocking = 1;
        ioctlsocket(s, WS_FIONBIO, &nonBlocking);
        Connection c;
        c.socket = s;
        // The client has CLIENT_TIMEOUT to send its whole request; HandleFrame moves the deadline
        // past the answer's due time.
        c.deadline = Clock::now() + CLIENT_TIMEOUT;
        m_colConnections.push_back(std::move(c));
    }
}

void Station::ReadConnection(Connection& c) {
    std::uint8_t buffer[4096];
    // Bounded, so that a client that keeps sending cannot starve the others.
    for (int reads = 0; reads < 64; ++reads) {
        const int got = recv(c.socket, buffer, 0);
        if (got == SOCKET_ERROR) {
            if (WSAGetLastError() != WSAEWOULDBLOCK) CloseConnection(c);
            return;
        }
        if (got == 0) {
            // A client that half-closes after its request still gets the answer; one that leaves
            // before a whole request came gets nothing.
            if (c.answering) c.peerDone = true;
            else CloseConnection(c);
            return;
        }
        if (c.answering) continue;  // one request per connection; the rest is not read
        c.input.insert(c.input.end(), buffer, buffer + got);
        const auto& in = c.input;
        // A frame starts with FF FE; anything else is rejected as soon as two bytes are in.
        if (in.size() >= 2 && (in[0] != 0xFF || in[1] != 0xFE)) {
            ++m_cntDropped;  // not a frame
            CloseConnection(c);
            return;
        }
        if (in.size() > MAX_FRAME) {
            ++m_cntDropped;
            CloseConnection(c);
            return;
        }
        const std::size_t n = in.size();
        // A frame is complete when it ends with FF FE and the body between the markers is a
        // nonzero multiple of 16 bytes: 20 bytes in gives a 16-byte body and is handled, 4 bytes
        // is not. A body that ends with FF FE at another length keeps the connection reading.
        if (n >= 4 && in[n - 2] == 0xFF && in[n - 1] == 0xFE && (n - 4) % 16 == 0 && n > 4) {
            HandleFrame(c);
            // HandleFrame may have closed the connection, and recv on a closed socket must not
            // follow.
            if (c.socket == INVALID_SOCKET) return;
        }
    }
}

void Station::HandleFrame(Connection& c) {
    // The body without the two-byte markers at each end is decrypted with the brand's IV and key.
    const modCrypter::ByteArray cipher(c.input.begin() + 2, c.input.end() - 2);
    modCrypter::ByteArray plain;
    if (modCrypter::DecryptPayload(cipher, plain, m_strIvHex, m_strKeyHex, false) != modCrypter::CRYPT_OK) {
        ++m_cntDropped;
        CloseConnection(c);
        return;
    }
    const std::string info = BuildInfo(modCrypter::BytesToText(plain));
    if (info.empty()) {
        ++m_cntDropped;
        CloseConnection(c);
        return;
    }
    modCrypter::ByteArray answer;
    if (modCrypter::EncryptPayload(modCrypter::TextToBytes(info), answer, m_strIvHex, m_strKeyHex, false) !=
        modCrypter::CRYPT_OK) {
        ++m_cntDropped;
        CloseConnection(c);
        return;
    }
    // The answer is framed the same way as the request: FF FE, cipher text, FF FE.
    c.output = {0xFF, 0xFE};
    c.output.insert(c.output.end(), answer.begin(), answer.end());
    c.output.push_back(0xFF);
    c.output.push_back(0xFE);
    c.answering = true;
    // The answer waits DelayMs like the datagram answers, and the client then has CLIENT_TIMEOUT
    // more to take it.
    c.answerDue = Clock::now() + std::chrono::milliseconds(m_opt.DelayMs);
    c.deadline = c.answerDue + CLIENT_TIMEOUT;
    ++m_cntQueries;
}

void Station::WriteConnection(Connection& c) {
    // c.sent keeps progress across turns, so a send that would block resumes where it left off.
    while (c.sent < c.output.size()) {
        const int put = send(c.socket, std::span<const std::uint8_t>(c.output).subspan(c.sent), 0);
        if (put == SOCKET_ERROR) {
            if (WSAGetLastError() != WSAEWOULDBLOCK) CloseConnection(c);
            return;
        }
        c.sent += static_cast<std::size_t>(put);
    }
    // The whole answer is out: the exchange is over.
    shutdown(c.socket, 1);
    CloseConnection(c);
}

// Only marks the connection; Serve erases marked ones after its loop, so references into
// m_colConnections stay valid meanwhile.
void Station::CloseConnection(Connection& c) {
    if (c.socket != INVALID_SOCKET) closesocket(c.socket);
    c.socket = INVALID_SOCKET;
}

int Station::NextTimeoutMs(Clock::time_point now) const {
    Clock::time_point next = now + std::chrono::milliseconds(200);  // signals are seen at least this often
    if (!m_colPending.empty()) next = std::min(next, m_colPending.front().due);
    for (const auto& c : m_colConnections) {
        next = std::min(next, c.deadline);
        // Once due, an answer waits for the socket to be writable, not for the clock.
        if (c.answering && c.answerDue > now) next = std::min(next, c.answerDue);
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 200));
}

void Station::Serve(const volatile std::sig_atomic_t& stop) {
    m_stop = &stop;
    std::vector<PollItem> items;
    while (!stop) {
        const auto now = Clock::now();
        items.clear();
        // Items are built in the order UDP, listener, connections; the indexing after PollSockets
        // relies on that same order.
        if (m_sckUdp != INVALID_SOCKET) items.push_back({m_sckUdp, true, false});
        if (m_sckListen != INVALID_SOCKET) items.push_back({m_sckListen, true, false});
        for (const auto& c : m_colConnections)
            items.push_back({c.socket, !c.peerDone, c.answering && c.answerDue <= now});
        PollSockets(items, NextTimeoutMs(now));
        if (stop) break;

        std::size_t i = 0;
        if (m_sckUdp != INVALID_SOCKET && items[i++].readable) ReadDatagrams();
        if (m_sckListen != INVALID_SOCKET && items[i++].readable) AcceptConnections();
        const std::size_t firstConnection = i;
        const auto after = Clock::now();
        // Connections accepted this turn have no poll item yet; the size check leaves them to the
        // next turn.
        for (std::size_t k = 0; k < m_colConnections.size() && firstConnection + k < items.size(); ++k) {
            Connection& c = m_colConnections[k];
            const PollItem& item = items[firstConnection + k];
            if (item.readable || item.failed) {
                if (!c.peerDone) ReadConnection(c);
                else if (item.failed) CloseConnection(c);  // gone altogether: nobody to answer
            }
            if (c.socket != INVALID_SOCKET && c.answering && c.answerDue <= after) WriteConnection(c);
            if (c.socket != INVALID_SOCKET && c.deadline <= after) {
                ++m_cntDropped;  // a silent client does not hold the station
                CloseConnection(c);
            }
        }
        // Closed connections are removed only here, after the loop has finished with every
        // reference.
        std::erase_if(m_colConnections, [](const Connection& c) { return c.socket == INVALID_SOCKET; });
        // Datagram answers go last, so requests read this turn are already queued, with the time
        // taken after polling.
        if (m_sckUdp != INVALID_SOCKET) SendDueAnswers(after);
    }
}

// Two lines: the traffic counters, then what the pending and sender limits dropped or forgot and
// what was still queued.
std::string Station::Summary() const {
    return "lumora-station: answered " + std::to_string(m_cntAnswered) + " requests with " +
           std::to_string(m_cntDatagramsSent) + " datagrams, ignored " + std::to_string(m_cntIgnored) +
           " datagrams, served " + std::to_string(m_cntQueries) + " queries, dropped " +
           std::to_string(m_cntDropped) + " connections\n" + "lumora-station: limits dropped " +
           std::to_string(m_cntRequestsDropped) + " requests (more than " + std::to_string(m_opt.MaxPending) +
           " answers pending) and forgot " + std::to_string(m_cntSendersForgotten) + " senders (more than " +
           std::to_string(MAX_REMEMBERED_SENDERS) + " remembered); " + std::to_string(m_colPending.size()) +
           " answers were still pending at the end";
}
