#pragma once
// The protection service stand-in: one UDP socket for discovery requests, one listening TCP socket
// for the extended query, served from one thread with non-blocking sockets and a poll loop, so that
// a silent or slow client never holds up the others.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "StationOptions.h"
#include "platform/Winsock.h"

class Station {
public:
    explicit Station(StationOptions options);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Resolves the brand, the keys and the ports and opens the sockets. Raises ErrorValue (number,
    // source, description) when something cannot be opened.
    void Open();
    // Serves until stop turns non-zero; looks at it between batches of work, however long the backlog.
    void Serve(const volatile std::sig_atomic_t& stop);

    int UdpPort() const { return m_intUdpPort; }
    int TcpPort() const { return m_intTcpPort; }
    // The counts of the run, one line each for what was served and for what the limits dropped.
    std::string Summary() const;

    // The discovery answer for one request, as sent for entry `index` of `count`.
    std::string BuildEntry(bool extended, const std::string& address, int index, int count) const;
    // The plain "INFO" text for a "GETP" request text, or "" when the request is not one.
    std::string BuildInfo(const std::string& request) const;

private:
    using Clock = std::chrono::steady_clock;

    struct PendingAnswer {
        Clock::time_point due;
        platform::SockAddrIn to;
        bool extended = false;
        int nextEntry = 0;  // entries of --answers already sent
    };
    struct Connection {
        platform::SOCKET socket = platform::INVALID_SOCKET;
        std::vector<std::uint8_t> input;
        std::vector<std::uint8_t> output;
        std::size_t sent = 0;
        bool answering = false;      // output is due at answerDue
        bool peerDone = false;       // the client has sent all it will send
        Clock::time_point answerDue;
        Clock::time_point deadline;  // a client that goes quiet is dropped then
    };

    void ReadDatagrams();
    void SendDueAnswers(Clock::time_point now);
    bool Stopping() const { return m_stop != nullptr && *m_stop != 0; }
    void AcceptConnections();
    void ReadConnection(Connection& c);
    void WriteConnection(Connection& c);
    void HandleFrame(Connection& c);
    void CloseConnection(Connection& c);
    std::string LocalAddressFacing(const platform::SockAddrIn& peer);
    int NextTimeoutMs(Clock::time_point now) const;

    StationOptions m_opt;
    bool m_blnWinsockStarted = false;  // matched by one WSACleanup when the station goes
    std::string m_strShortCode;   // upper case
    std::string m_strBrandCode;
    std::string m_strName;
    std::string m_strKeyHex, m_strIvHex;
    std::uint32_t m_lngBindAddress = 0;
    int m_intUdpPort = 0, m_intTcpPort = 0;
    platform::SOCKET m_sckUdp = platform::INVALID_SOCKET;
    platform::SOCKET m_sckListen = platform::INVALID_SOCKET;
    std::deque<PendingAnswer> m_colPending;
    std::vector<Connection> m_colConnections;
    std::unordered_map<std::uint32_t, std::string> m_colFacing;
    std::deque<std::uint32_t> m_colFacingOrder;  // oldest first, to forget past the limit
    const volatile std::sig_atomic_t* m_stop = nullptr;

    std::uint64_t m_cntAnswered = 0, m_cntDatagramsSent = 0, m_cntIgnored = 0;
    std::uint64_t m_cntQueries = 0, m_cntDropped = 0;
    std::uint64_t m_cntRequestsDropped = 0, m_cntSendersForgotten = 0;
};
