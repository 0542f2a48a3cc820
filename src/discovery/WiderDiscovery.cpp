// The two ways MulticastBroadcast reaches further than one adapter's request and wait at a time:
// stations asked by name after the broadcasts, and one wait shared by every request.
#include <memory>

#include "discovery/ClientTrace.h"
#include "discovery/ProtectionManager.h"
#include "net/CEventSocket.h"
#include "trace/Trace.h"

namespace {

constexpr const char* BROADCAST_SOURCE = "ProtectionManager.Broadcast()";
constexpr const char* NAMED_HOST_SOURCE = "ProtectionManager.NamedHostAddress()";

}  // namespace

std::string ProtectionManager::NamedHostAddress(const modDiscoverySettings::NamedHost& host) {
    // Resolved here, not by the send, so that a name nobody knows skips that station only; the
    // send's own failure would end the whole discovery.
    if (SocketUDP->VerifyIPAddressFormat(host.Host)) return host.Host;
    try {
        return SocketUDP->GetIPFromHostName(host.Host);
    } catch (const ErrorValue& e) {
        Trace::WriteTrace(2, NAMED_HOST_SOURCE,
                          "HOSTS: [" + host.Host + "] does not resolve (" + std::to_string(e.Number) + " - " +
                              e.Description + "); not asked");
        return std::string();
    }
}

void ProtectionManager::AskNamedHosts(const std::string& strBrandCode, std::int32_t lngPort, std::int32_t lngWait,
                                      std::size_t firstStep, std::size_t steps) {
    // Each named station is one more exchange of its own, as if it were one more adapter.
    std::size_t step = firstStep;
    for (const auto& host : m_DiscoverySettings.Hosts) {
        ReportProgress(DiscoveryProgress::Step::Exchange, step++, steps, host.Host, lngWait);
        const std::string address = NamedHostAddress(host);
        if (!address.empty()) Broadcast(strBrandCode, address, host.Port == 0 ? lngPort : host.Port, lngWait);
    }
}

std::size_t ProtectionManager::AskAllInOneWait(const std::string& strBrandCode,
                                               const std::vector<std::string>& addresses, std::int32_t lngPort,
                                               std::int32_t lngWait) {
    // The adapters' broadcast addresses first, then the named stations: the order of the exchanges
    // one at a time. A name that does not resolve leaves its request out.
    std::vector<Request> requests;
    for (const auto& address : addresses) requests.push_back(Request{address, lngPort});
    for (const auto& host : m_DiscoverySettings.Hosts)
        if (std::string address = NamedHostAddress(host); !address.empty())
            requests.push_back(Request{std::move(address), host.Port == 0 ? lngPort : host.Port});
    if (requests.empty()) return 0;
    // One step for the progress: the one wait.
    std::string asked;
    for (const auto& request : requests) asked += (asked.empty() ? "" : ", ") + request.Address;
    ReportProgress(DiscoveryProgress::Step::Exchange, 0, 1, asked, lngWait);
    OneWaitExchange(strBrandCode, requests, lngWait);
    return 1;
}

void ProtectionManager::OneWaitExchange(const std::string& strBrandCode, const std::vector<Request>& requests,
                                        std::int32_t lngWait) {
    // One fresh socket per request, each with a port of its own, as the exchanges one at a time
    // have: every answer is kept with the request it answers (the sender and the address asked,
    // as the default run keeps them), and an error report that one destination sends back (a
    // port unreachable from a named station) lands on that request's socket only.
    std::vector<std::unique_ptr<CEventSocket>> sockets;
    auto closeAll = [&sockets] {
        for (auto& socket : sockets) socket->CloseSck();
    };
    try {
        const std::string request = strBrandCode + "|CLIENT|" + (m_blnBroadcastEx ? "EXTFIND" : "FIND");
        for (const auto& target : requests) {
            Trace::WriteTrace(3, BROADCAST_SOURCE, "RemoteHost = [" + target.Address + "], RemotePort = [" +
                                                       std::to_string(target.Port) + "]");
            auto socket = std::make_unique<CEventSocket>();
            CEventSocket& sck = *socket;
            sockets.push_back(std::move(socket));
            sck.OnDataArrival = [this, &sck, asked = target.Address](std::int32_t) { ReadReply(sck, asked); };
            sck.Protocol(sckUDPProtocol);
            sck.RemoteHost(target.Address);
            sck.RemotePort(target.Port);
            sck.LocalPort(0);
            sck.SendData(Variant(request));
        }

        CollectAnswers(lngWait);

        closeAll();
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
        throw;  // the same error, unchanged, to the broadcast operation's caller
    }
}
