#pragma once
// ProtectionManager: the program's client of the protection service. It broadcasts the discovery
// request, keeps the answers as server entries, probes the local station over TCP when nobody
// answered (through its ExtendedQuery, the encrypted "GETP" / "INFO" exchange), and holds the
// brand table.
//
// Everything runs on the thread that owns the object. The waits process pending socket
// notifications, so the data-arrival handlers run inside the broadcast operations and inside
// Connect / SendRequest. The object is not re-entrant.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adapters/modAdapterChoice.h"
#include "discovery/DiscoveryProgress.h"
#include "discovery/ExtendedQuery.h"
#include "discovery/ReplyCollection.h"
#include "discovery/modDiscoverySettings.h"

class CEventSocket;
class BrandTable;
class NameLookups;
enum class BrandKeyStatus;

// An entry of the sorted result with the origin the client kept for it.
struct SortedReply {
    std::string Text;
    ReplyOrigin Origin;
};

class ProtectionManager {
public:
    ProtectionManager();
    ~ProtectionManager();
    ProtectionManager(const ProtectionManager&) = delete;
    ProtectionManager& operator=(const ProtectionManager&) = delete;

    // Short brand code ("KPS" by default); stored upper-cased. It also picks the key of the
    // extended query.
    void ShortBrandCode(const std::string& strValue);
    const std::string& ShortBrandCode() const;

    // Extended query over TCP, passed through to the client's ExtendedQuery (see there).
    std::string GetAnswer() const;
    std::int16_t Connect(const std::string& Host_Port);
    // The local probe, when nothing listens, lasts the connection attempts' pauses plus what the
    // system takes to refuse each connection (next to nothing on Linux, about a second on
    // Windows, which retries the SYN).
    static constexpr double LocalProbeSeconds() {
        return ExtendedQuery::CONNECT_ATTEMPTS * (ExtendedQuery::CONNECT_RETRY_PAUSE_MS / 1000.0);
    }
    bool IsConnectedTCP() const;
    std::int16_t Disconnect();

    // Limit of the TCP connection and answer waits, in milliseconds (3000 by default).
    void TimeOut(std::int32_t lngValue);
    std::int32_t TimeOut() const;

    // Product code of the "GETP" request and of the local entry; stored upper-cased.
    void ProductCode(const std::string& strValue);
    const std::string& ProductCode() const;

    std::int16_t SendRequest(std::string Message, std::string& Answer);

    // Extended discovery: "EXTFIND" instead of "FIND", and the extended local entry.
    bool BroadcastEx() const { return m_blnBroadcastEx; }
    void BroadcastEx(bool blnValue) { m_blnBroadcastEx = blnValue; }

    // The broadcast operations. An empty ShortBrandCode means the object's own; RemotePort -1
    // means the brand's default UDP port (direct variants pass it on unchanged); TimeOut is the
    // wait after each datagram in whole seconds. They return the server entries sorted by text
    // without regard to case; the text variants join them with CR LF. Errors of an exchange
    // (ErrorValue) reach the caller unchanged.
    std::vector<std::string> MulticastBroadcast(const std::string& ShortBrandCode,
                                                std::int32_t RemotePort = -1, std::int32_t TimeOut = 2);
    std::string MulticastBroadcastToString(const std::string& ShortBrandCode, std::int32_t RemotePort = -1,
                                           std::int32_t TimeOut = 2);
    std::vector<std::string> LimitedBroadcast(const std::string& ShortBrandCode, std::int32_t RemotePort = -1,
                                              std::int32_t TimeOut = 2);
    std::string LimitedBroadcastToString(const std::string& ShortBrandCode, std::int32_t RemotePort = -1,
                                         std::int32_t TimeOut = 2);
    std::vector<std::string> DirectBroadcast(const std::string& ShortBrandCode, const std::string& RemoteHost,
                                             std::int32_t RemotePort, std::int32_t TimeOut = 2);
    std::string DirectBroadcastToString(const std::string& ShortBrandCode, const std::string& RemoteHost,
                                        std::int32_t RemotePort, std::int32_t TimeOut = 2);

    // The adapters MulticastBroadcast asks; read from the settings file at creation.
    const modAdapterChoice::AdapterChoice& AdapterChoice() const { return m_AdapterChoice; }
    void AdapterChoice(modAdapterChoice::AdapterChoice value) { m_AdapterChoice = std::move(value); }

    // One wait for every request, and stations asked by name after the broadcasts; both for
    // MulticastBroadcast, read from the settings file at creation.
    const modDiscoverySettings::DiscoverySettings& DiscoverySettings() const { return m_DiscoverySettings; }
    void DiscoverySettings(modDiscoverySettings::DiscoverySettings value) { m_DiscoverySettings = std::move(value); }

    // Told at the start of every exchange and of the local probe, on the owning thread, before the
    // step sends anything. It must not start a broadcast operation of its own.
    std::function<void(const DiscoveryProgress&)> OnProgress;

    // Brand table look-ups; an empty code means the object's own; 0 for an unknown code.
    std::int32_t GetDefaultUDPPort(const std::string& ShortBrandCode);
    std::int32_t GetDefaultTCPPort(const std::string& ShortBrandCode);

    // Handlers of the sockets' DataArrival events (the TCP one is the query's, passed through).
    void SocketUDP_DataArrival(std::int32_t bytesTotal);
    void SocketTCP_DataArrival(std::int32_t bytesTotal);

    // The raw entries of the current (or last) broadcast operation, in order of arrival.
    const std::vector<std::string>& Replies() const { return m_colReplies.Items(); }
    // Answers of the current (or last) broadcast operation dropped for want of room in the budget.
    std::size_t DroppedReplies() const { return m_colReplies.DroppedCount(); }
    // The distinct senders of those answers (see ReplyCollection::DroppedSenders).
    std::size_t DroppedSenders() const { return m_colReplies.DroppedSenders(); }
    // What the current (or last) broadcast operation had to say of the stations it was to ask, one
    // sentence each, as traced: a named station whose name does not resolve, or written as an
    // address the system reads otherwise; a request that could not be sent (no socket left under
    // the descriptor limit, ...), which leaves that station or network unasked.
    const std::vector<std::string>& StationNotes() const { return m_colStationNotes; }
    // The cipher status (modCrypter's CRYPT_ERR_NO_KEY_MATERIAL, _BAD_IV or _BAD_KEY) when the last
    // local probe could not ask for the products for want of usable key material; 0 otherwise.
    std::int32_t LocalKeyProblem() const { return m_Query->KeyProblem(); }
    // The key status of the object's brand in the brand table.
    BrandKeyStatus KeyStatus() const;
    // The entries of the last broadcast operation in the order it returned them, each with the
    // address it came from and the address the request went to (both empty for the local entry).
    std::vector<SortedReply> SortedReplies() const;

private:
    friend struct ProtectionManagerAccess;  // the tests' way to the private steps (ProtectionManagerTesting.h)

    // A broadcast operation: its name for the trace, whether a port of -1 means the brand's
    // default, and its exchanges, which return how many steps they reported.
    struct BroadcastRun {
        const char* Operation;
        bool DefaultPort;
        std::function<std::size_t(const std::string& strBrandCode, std::int32_t lngPort)> Exchanges;
    };
    BroadcastRun MulticastRun(std::int32_t lngWait);
    BroadcastRun SingleRun(const char* strOperation, const std::string& strAddress, bool blnDefaultPort,
                           std::int32_t lngWait);
    // Every broadcast variant: the entry trace (the text variant's, "...ToString", first), the
    // replies cleared, the exchanges, the local probe, the sorted entries.
    std::vector<std::string> RunBroadcast(const BroadcastRun& run, bool blnText, const std::string& strShortBrandCode,
                                          std::int32_t lngPort, std::int32_t lngWait);

    std::string EffectiveBrandCode(const std::string& strShortBrandCode) const;
    void EntryTrace(const std::string& strOperation, const std::string& strBrand) const;
    // strStation: how a note names what was asked (the address, or the named station).
    void Broadcast(const std::string& strBrandCode, const std::string& strAddress, std::int32_t lngPort,
                   std::int32_t lngWait, const std::string& strStation = {});
    void CollectAnswers(std::int32_t lngWait);
    void ReadReply(CEventSocket& socket, const std::string& strAsked);
    // Sends the discovery request on the socket; false, said in a note, when it could not go out.
    bool SendDiscoveryRequest(CEventSocket& socket, const std::string& strBrandCode, const std::string& strStation);
    void NoteStation(int level, const char* source, const std::string& text);
    void TraceStationNotes();
    std::unique_ptr<NameLookups> StartNameLookups() const;
    std::string NamedHostAddress(const NameLookups& lookups, std::size_t index);
    static std::string StationText(const modDiscoverySettings::NamedHost& host, const std::string& address);
    void AskNamedHosts(const std::string& strBrandCode, std::int32_t lngPort, std::int32_t lngWait,
                       std::size_t firstStep, std::size_t steps, const NameLookups& lookups);
    void OneWaitExchange(const std::string& strBrandCode, const std::vector<std::string>& addresses,
                         std::int32_t lngPort, std::int32_t lngWait, const NameLookups& lookups);
    std::size_t AskAllInOneWait(const std::string& strBrandCode, const std::vector<std::string>& addresses,
                                std::int32_t lngPort, std::int32_t lngWait, const NameLookups& lookups);
    static std::string TrimAtNul(std::string strText);
    void ProbeLocalServer(const std::string& strShortBrandCode, std::string strHost);
    static std::string GetLocalComputerName();
    static std::vector<std::string> SortEntries(const ReplyCollection& colEntries);
    static std::vector<std::size_t> SortOrder(const ReplyCollection& colEntries);
    void ReportProgress(DiscoveryProgress::Step stage, std::size_t index, std::size_t count,
                        const std::string& address, std::int32_t wait) const;

    bool m_blnBroadcastEx = false;
    ReplyCollection m_colReplies;
    std::vector<std::string> m_colStationNotes;  // of the current broadcast operation
    struct NoteToTrace {
        int Level;
        const char* Source;
        std::string Text;
    };
    std::vector<NoteToTrace> m_colNotesToTrace;  // noted, not yet traced
    modAdapterChoice::AdapterChoice m_AdapterChoice;
    modDiscoverySettings::DiscoverySettings m_DiscoverySettings;
    std::string m_strExchangeAddress;  // the address of the exchange under way
    std::unique_ptr<BrandTable> m_BrandTable;
    std::unique_ptr<ExtendedQuery> m_Query;  // after the table, which it reads
    std::unique_ptr<CEventSocket> SocketUDP;
};
