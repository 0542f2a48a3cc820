// The two ways MulticastBroadcast reaches further than one adapter's request and wait at a time:
// stations asked by name after the broadcasts, and one wait shared by every request.
#include <chrono>
#include <memory>

#include "discovery/ClientTrace.h"
#include "discovery/NameLookups.h"
#include "discovery/ProtectionManager.h"
#include "net/CEventSocket.h"
#include "net/modEventSocket.h"
#include "platform/MessageLoop.h"
#include "platform/System.h"
#include "trace/Trace.h"

namespace {

constexpr const char* BROADCAST_SOURCE = "ProtectionManager.Broadcast()";
constexpr const char* NAMED_HOST_SOURCE = "ProtectionManager.NamedHostAddress()";

// While a name is still being looked up, the answers already on their way are read in turns of
// this length: the look-up's thread has no way into the message wait to end it sooner.
constexpr std::chrono::milliseconds LOOKUP_TURN{20};

std::vector<std::string> NamesOf(const std::vector<modDiscoverySettings::NamedHost>& hosts) {
    std::vector<std::string> names;
    for (const auto& host : hosts) names.push_back(host.Host);
    return names;
}

}  // namespace

void ProtectionManager::NoteStation(int level, const char* source, const std::string& text) {
    m_colStationNotes.push_back(text);
    m_colNotesToTrace.push_back({level, source, text});
}

void ProtectionManager::TraceStationNotes() {
    // Traced once the exchange's sockets are closed: a request that found no descriptor left
    // would find none for the trace file either.
    for (const auto& note : m_colNotesToTrace) Trace::WriteTrace(note.Level, note.Source, note.Text);
    m_colNotesToTrace.clear();
}

std::string ProtectionManager::NamedHostAddress(const NameLookups& lookups, std::size_t index) {
    // Resolved apart from the send, so that a name nobody knows skips that station only; the
    // send's own failure would end the whole discovery.
    const modDiscoverySettings::NamedHost& host = m_DiscoverySettings.Hosts[index];
    const NameLookups::Result result = lookups.Get(index);
    if (result.Address.empty()) {
        const std::string why = std::to_string(result.Error) + " - " + modEventSocket::GetErrorDescription(result.Error);
        Trace::WriteTrace(2, NAMED_HOST_SOURCE, "HOSTS: [" + host.Host + "] does not resolve (" + why + "); not asked");
        m_colStationNotes.push_back("station \"" + host.Host + "\" was not asked: the name does not resolve (" + why +
                                    ")");
        return std::string();
    }
    if (const std::string note = NameLookups::ReadingNote(host.Host); !note.empty())
        NoteStation(2, NAMED_HOST_SOURCE, "station \"" + host.Host + "\" " + note + " and asked there");
    return result.Address;
}

bool ProtectionManager::SendDiscoveryRequest(CEventSocket& socket, const std::string& strBrandCode,
                                             const std::string& strStation) {
    // A request that cannot go out (no socket left under the descriptor limit, a send the system
    // refuses) is reported by the socket's error event, not raised: said here, naming the station,
    // so that a station missing from the list is never a silent one.
    std::int32_t number = 0;
    std::string description;
    socket.OnError = [&number, &description](std::int32_t n, std::string& text, std::int32_t, const std::string&,
                                             const std::string&, std::int32_t, bool&) {
        if (number == 0) {
            number = n;
            description = text;
        }
    };
    try {
        socket.SendData(Variant(strBrandCode + "|CLIENT|" + (m_blnBroadcastEx ? "EXTFIND" : "FIND")));
    } catch (...) {
        socket.OnError = nullptr;
        throw;
    }
    socket.OnError = nullptr;
    if (number == 0) return true;
    NoteStation(1, BROADCAST_SOURCE,
                strStation + " was not asked: its request could not be sent (" + std::to_string(number) + " - " +
                    description + ")");
    return false;
}

void ProtectionManager::AskNamedHosts(const std::string& strBrandCode, std::int32_t lngPort, std::int32_t lngWait,
                                      std::size_t firstStep, std::size_t steps, const NameLookups& lookups) {
    // Each named station is one more exchange of its own, as if it were one more adapter.
    std::size_t step = firstStep;
    for (std::size_t i = 0; i < m_DiscoverySettings.Hosts.size(); ++i) {
        const auto& host = m_DiscoverySettings.Hosts[i];
        ReportProgress(DiscoveryProgress::Step::Exchange, step++, steps, host.Host, lngWait);
        const std::string address = NamedHostAddress(lookups, i);
        TraceStationNotes();
        if (!address.empty())
            Broadcast(strBrandCode, address, host.Port == 0 ? lngPort : host.Port, lngWait, StationText(host, address));
    }
}

std::string ProtectionManager::StationText(const modDiscoverySettings::NamedHost& host, const std::string& address) {
    const std::string written = modDiscoverySettings::NamedHostText(host);
    return address == host.Host ? "station " + written : "station " + written + " (" + address + ")";
}

std::size_t ProtectionManager::AskAllInOneWait(const std::string& strBrandCode,
                                               const std::vector<std::string>& addresses, std::int32_t lngPort,
                                               std::int32_t lngWait, const NameLookups& lookups) {
    const auto& hosts = m_DiscoverySettings.Hosts;
    if (addresses.empty() && hosts.empty()) return 0;
    // One step for the progress: the one wait, with every address and named station it asks.
    std::string asked;
    for (const auto& address : addresses) asked += (asked.empty() ? "" : ", ") + address;
    for (const auto& host : hosts) asked += (asked.empty() ? "" : ", ") + host.Host;
    ReportProgress(DiscoveryProgress::Step::Exchange, 0, 1, asked, lngWait);
    OneWaitExchange(strBrandCode, addresses, lngPort, lngWait, lookups);
    return 1;
}

void ProtectionManager::OneWaitExchange(const std::string& strBrandCode, const std::vector<std::string>& addresses,
                                        std::int32_t lngPort, std::int32_t lngWait, const NameLookups& lookups) {
    // One fresh socket per request, each with a port of its own, as the exchanges one at a time
    // have: every answer is kept with the request it answers (the sender and the address asked,
    // as the default run keeps them), and an error report that one destination sends back (a
    // port unreachable from a named station) lands on that request's socket only. A socket costs
    // no memory for what has not arrived: one wait's memory is the answers', within their budget.
    std::vector<std::unique_ptr<CEventSocket>> sockets;
    auto closeAll = [&sockets] {
        for (auto& socket : sockets) socket->CloseSck();
    };
    auto ask = [&](const std::string& address, std::int32_t port, const std::string& station) {
        Trace::WriteTrace(3, BROADCAST_SOURCE,
                          "RemoteHost = [" + address + "], RemotePort = [" + std::to_string(port) + "]");
        auto socket = std::make_unique<CEventSocket>();
        CEventSocket& sck = *socket;
        sck.OnDataArrival = [this, &sck, asked = address](std::int32_t) { ReadReply(sck, asked); };
        sck.Protocol(sckUDPProtocol);
        sck.RemoteHost(address);
        sck.RemotePort(port);
        sck.LocalPort(0);
        if (SendDiscoveryRequest(sck, strBrandCode, station)) sockets.push_back(std::move(socket));
    };
    try {
        // The adapters' broadcast addresses first, then the named stations in their order, each as
        // soon as its name is looked up: a slow name holds back no broadcast, and the answers that
        // come meanwhile are read. The wait runs from the last request, so each has its whole wait.
        for (const auto& address : addresses) ask(address, lngPort, address);
        for (std::size_t i = 0; i < m_DiscoverySettings.Hosts.size(); ++i) {
            while (!lookups.Done(i)) {
                platform::DoEvents();
                platform::WaitForEvents(platform::System().Now() + LOOKUP_TURN);
            }
            const auto& host = m_DiscoverySettings.Hosts[i];
            if (const std::string address = NamedHostAddress(lookups, i); !address.empty())
                ask(address, host.Port == 0 ? lngPort : host.Port, StationText(host, address));
        }

        CollectAnswers(lngWait);

        closeAll();
        TraceStationNotes();
        Trace::WriteTrace(3, BROADCAST_SOURCE, "Address Count=" + std::to_string(m_colReplies.Count()));
        if (m_colReplies.DroppedCount() > 0)
            Trace::WriteTrace(2, BROADCAST_SOURCE, "Dropped Count=" + std::to_string(m_colReplies.DroppedCount()));
    } catch (const ErrorValue& e) {
        Trace::WriteTrace(1, BROADCAST_SOURCE, clienttrace::ErrorText(e));
        // The sockets close with their objects; a failure of a close must not hide this error.
        try {
            closeAll();
        } catch (const ErrorValue&) {
        }
        TraceStationNotes();
        throw;  // the same error, unchanged, to the broadcast operation's caller
    }
}

std::unique_ptr<NameLookups> ProtectionManager::StartNameLookups() const {
    return std::make_unique<NameLookups>(NamesOf(m_DiscoverySettings.Hosts));
}
