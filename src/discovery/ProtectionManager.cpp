#include "discovery/ProtectionManager.h"

#include <algorithm>
#include <chrono>

#include "adapters/modNetworkAdapter.h"
#include "discovery/BrandTable.h"
#include "discovery/ClientTrace.h"
#include "discovery/NameLookups.h"
#include "net/CEventSocket.h"
#include "platform/Conversions.h"
#include "platform/MessageLoop.h"
#include "platform/System.h"
#include "trace/Trace.h"

using clienttrace::CLASS_NAME;
using clienttrace::ErrorText;
using clienttrace::Src;

namespace {

constexpr const char* LIMITED_ADDRESS = "255.255.255.255";

std::string EntriesToString(const std::vector<std::string>& entries) {
    std::string joined;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) joined += "\r\n";
        joined += entries[i];
    }
    return joined;
}

}  // namespace

// --- creation and destruction ---

ProtectionManager::ProtectionManager() {
    Trace::InitTrace(0, "", "", -1);
    m_BrandTable = std::make_unique<BrandTable>();
    m_BrandTable->LoadBrandTable();
    Trace::WriteTrace(3, Src(".Class_Initialize()"), "PROPRIETARY_SOCKET_METHOD");
    m_Query = std::make_unique<ExtendedQuery>(*m_BrandTable);
    SocketUDP = std::make_unique<CEventSocket>();
    SocketUDP->OnDataArrival = [this](std::int32_t bytesTotal) { SocketUDP_DataArrival(bytesTotal); };
    m_AdapterChoice = modAdapterChoice::ReadAdapterChoice();
    m_DiscoverySettings = modDiscoverySettings::ReadDiscoverySettings();
}

ProtectionManager::~ProtectionManager() {
    m_Query.reset();
    SocketUDP.reset();
}

// --- properties ---

void ProtectionManager::ShortBrandCode(const std::string& strValue) { m_Query->ShortBrandCode(strValue); }

const std::string& ProtectionManager::ShortBrandCode() const { return m_Query->ShortBrandCode(); }

void ProtectionManager::ProductCode(const std::string& strValue) { m_Query->ProductCode(strValue); }

const std::string& ProtectionManager::ProductCode() const { return m_Query->ProductCode(); }

void ProtectionManager::TimeOut(std::int32_t lngValue) { m_Query->TimeOut(lngValue); }

std::int32_t ProtectionManager::TimeOut() const { return m_Query->TimeOut(); }

// --- broadcast operations ---

std::string ProtectionManager::EffectiveBrandCode(const std::string& strShortBrandCode) const {
    return strShortBrandCode.empty() ? ShortBrandCode() : strShortBrandCode;
}

void ProtectionManager::EntryTrace(const std::string& strOperation, const std::string& strBrand) const {
    Trace::WriteTrace(3, std::string(CLASS_NAME) + "." + strOperation + "()", "ShortBrandCode=" + strBrand);
}

std::vector<std::string> ProtectionManager::RunBroadcast(const BroadcastRun& run, bool blnText,
                                                         const std::string& strShortBrandCode, std::int32_t lngPort,
                                                         std::int32_t lngWait) {
    const std::string brand = EffectiveBrandCode(strShortBrandCode);
    if (blnText) EntryTrace(std::string(run.Operation) + "ToString", brand);
    EntryTrace(run.Operation, brand);
    m_colReplies.Clear();
    m_colStationNotes.clear();
    if (run.DefaultPort && lngPort == -1) lngPort = GetDefaultUDPPort(brand);
    const std::size_t steps = run.Exchanges(brand, lngPort);
    ReportProgress(DiscoveryProgress::Step::LocalProbe, steps, steps, "127.0.0.1", lngWait);
    ProbeLocalServer(brand, "127.0.0.1");
    return SortEntries(m_colReplies);
}

ProtectionManager::BroadcastRun ProtectionManager::MulticastRun(std::int32_t lngWait) {
    return {"MulticastBroadcast", true, [this, lngWait](const std::string& strBrandCode, std::int32_t lngPort) {
                // The names are looked up meanwhile, on threads of their own: none holds back a broadcast.
                const auto lookups = StartNameLookups();
                std::vector<std::string> addresses;
                if (modNetworkAdapter::GetBroadcastAddresses(addresses, m_AdapterChoice) != 0) addresses.clear();
                if (m_DiscoverySettings.OneWait)
                    return AskAllInOneWait(strBrandCode, addresses, lngPort, lngWait, *lookups);
                const std::size_t steps = addresses.size() + m_DiscoverySettings.Hosts.size();
                for (std::size_t i = 0; i < addresses.size(); ++i) {
                    ReportProgress(DiscoveryProgress::Step::Exchange, i, steps, addresses[i], lngWait);
                    Broadcast(strBrandCode, addresses[i], lngPort, lngWait);
                }
                AskNamedHosts(strBrandCode, lngPort, lngWait, addresses.size(), steps, *lookups);
                return steps;
            }};
}

ProtectionManager::BroadcastRun ProtectionManager::SingleRun(const char* strOperation, const std::string& strAddress,
                                                             bool blnDefaultPort, std::int32_t lngWait) {
    return {strOperation, blnDefaultPort,
            [this, strAddress, lngWait](const std::string& strBrandCode, std::int32_t lngPort) {
                ReportProgress(DiscoveryProgress::Step::Exchange, 0, 1, strAddress, lngWait);
                Broadcast(strBrandCode, strAddress, lngPort, lngWait);
                return std::size_t{1};
            }};
}

std::vector<std::string> ProtectionManager::MulticastBroadcast(const std::string& strShortBrandCode,
                                                               std::int32_t RemotePort, std::int32_t lngTimeOut) {
    return RunBroadcast(MulticastRun(lngTimeOut), false, strShortBrandCode, RemotePort, lngTimeOut);
}

std::string ProtectionManager::MulticastBroadcastToString(const std::string& strShortBrandCode,
                                                          std::int32_t RemotePort, std::int32_t lngTimeOut) {
    return EntriesToString(RunBroadcast(MulticastRun(lngTimeOut), true, strShortBrandCode, RemotePort, lngTimeOut));
}

std::vector<std::string> ProtectionManager::LimitedBroadcast(const std::string& strShortBrandCode,
                                                             std::int32_t RemotePort, std::int32_t lngTimeOut) {
    return RunBroadcast(SingleRun("LimitedBroadcast", LIMITED_ADDRESS, true, lngTimeOut), false, strShortBrandCode,
                        RemotePort, lngTimeOut);
}

std::string ProtectionManager::LimitedBroadcastToString(const std::string& strShortBrandCode,
                                                        std::int32_t RemotePort, std::int32_t lngTimeOut) {
    return EntriesToString(RunBroadcast(SingleRun("LimitedBroadcast", LIMITED_ADDRESS, true, lngTimeOut), true,
                                        strShortBrandCode, RemotePort, lngTimeOut));
}

// The direct variants take the port as given: -1 stays -1.
std::vector<std::string> ProtectionManager::DirectBroadcast(const std::string& strShortBrandCode,
                                                            const std::string& RemoteHost, std::int32_t RemotePort,
                                                            std::int32_t lngTimeOut) {
    return RunBroadcast(SingleRun("DirectBroadcast", RemoteHost, false, lngTimeOut), false, strShortBrandCode,
                        RemotePort, lngTimeOut);
}

std::string ProtectionManager::DirectBroadcastToString(const std::string& strShortBrandCode,
                                                       const std::string& RemoteHost, std::int32_t RemotePort,
                                                       std::int32_t lngTimeOut) {
    return EntriesToString(RunBroadcast(SingleRun("DirectBroadcast", RemoteHost, false, lngTimeOut), true,
                                        strShortBrandCode, RemotePort, lngTimeOut));
}

// --- one discovery exchange ---

void ProtectionManager::Broadcast(const std::string& strBrandCode, const std::string& strAddress,
                                  std::int32_t lngPort, std::int32_t lngWait, const std::string& strStation) {
    const std::string source = Src(".Broadcast()");
    m_strExchangeAddress = strAddress;
    try {
        Trace::WriteTrace(3, source,
                          "RemoteHost = [" + strAddress + "], RemotePort = [" + std::to_string(lngPort) + "]");
        SocketUDP->Protocol(sckUDPProtocol);
        SocketUDP->RemoteHost(strAddress);
        SocketUDP->RemotePort(lngPort);
        SocketUDP->LocalPort(0);
        // A request that could not go out is said; the exchange waits as usual all the same.
        SendDiscoveryRequest(*SocketUDP, strBrandCode, strStation.empty() ? strAddress : strStation);

        CollectAnswers(lngWait);

        SocketUDP->CloseSck();
        TraceStationNotes();
        Trace::WriteTrace(3, source, "Address Count=" + std::to_string(m_colReplies.Count()));
        if (m_colReplies.DroppedCount() > 0)
            Trace::WriteTrace(2, source, "Dropped Count=" + std::to_string(m_colReplies.DroppedCount()));
    } catch (const ErrorValue& e) {
        Trace::WriteTrace(1, source, ErrorText(e));
        // A send that failed leaves the socket open; closed here, the next exchange can set it up
        // again instead of failing with 40020. A failure of the close itself is traced by it and
        // must not hide the error being reported.
        try {
            SocketUDP->CloseSck();
        } catch (const ErrorValue&) {
        }
        TraceStationNotes();
        throw;  // the same error, unchanged, to the broadcast operation's caller
    }
}

void ProtectionManager::CollectAnswers(std::int32_t lngWait) {
    // Collect answers for lngWait seconds. Between two passes of the message processing the
    // thread sleeps until the next notification or the end of the wait: no spinning.
    using namespace std::chrono;
    const auto start = platform::System().Now();
    const auto deadline = start + seconds(std::max<std::int32_t>(lngWait, 0));
    for (;;) {
        const double elapsed = duration<double>(platform::System().Now() - start).count();
        if (elapsed >= static_cast<double>(lngWait)) break;
        // Bounded by the deadline: under a flood the notifications may come faster than they
        // are handled, and the queue would never empty.
        platform::DoEvents(deadline);
        if (platform::System().Now() < deadline) platform::WaitForEvents(deadline);
    }
}

// --- answers and entries ---

void ProtectionManager::SocketUDP_DataArrival(std::int32_t /*bytesTotal*/) {
    ReadReply(*SocketUDP, m_strExchangeAddress);
}

void ProtectionManager::ReadReply(CEventSocket& socket, const std::string& strAsked) {
    // A byte variable: an empty datagram leaves it empty and gives the empty text. A failure of
    // the read is not caught here; the socket's dispatch traces it.
    Variant data = ByteArray{};
    socket.GetData(data, std::nullopt, std::nullopt, std::string());
    std::string text = TrimAtNul(ToText(data, Src(".SocketUDP_DataArrival")));
    // Nothing before the first NUL names no station: an entry of it would be a blank line.
    if (text.empty()) {
        Trace::WriteTrace(2, Src(".SocketUDP_DataArrival()"),
                          "An answer from " + socket.RemoteHostIP() + " is empty up to its first NUL byte: not a station");
        return;
    }
    // A duplicate (case ignored) is dropped; so is an answer the budget has no room for, and the
    // first of those says so once, with the budget. The read leaves the sender in RemoteHostIP.
    const std::size_t droppedBefore = m_colReplies.DroppedCount();
    if (!m_colReplies.Add(std::move(text), ReplyOrigin{socket.RemoteHostIP(), strAsked}) && droppedBefore == 0 &&
        m_colReplies.DroppedCount() == 1) {
        const ReplyCollection::Budget& budget = m_colReplies.Limits();
        Trace::WriteTrace(2, Src(".SocketUDP_DataArrival()"),
                          "Budget reached: " + std::to_string(budget.Shared.Bytes) + " bytes, " +
                              std::to_string(budget.Shared.Entries) + " entries, and for first answers of new senders " +
                              std::to_string(budget.FirstAnswers.Bytes) + " bytes, " +
                              std::to_string(budget.FirstAnswers.Entries) + " entries more; further answers are dropped");
    }
}

std::string ProtectionManager::TrimAtNul(std::string strText) {
    // A copy of the part kept, so that a stored entry holds its own bytes and not the room of the
    // whole datagram it was cut from.
    if (const auto at = strText.find('\0'); at != std::string::npos) return strText.substr(0, at);
    return strText;
}

void ProtectionManager::ProbeLocalServer(const std::string& strShortBrandCode, std::string strHost) {
    try {
        if (m_colReplies.Count() > 0) return;
        m_Query->ClearKeyProblem();
        if (IsConnectedTCP()) Disconnect();
        ShortBrandCode(strShortBrandCode);
        if (TimeOut() < 2000) TimeOut(2000);
        if (strHost.find(':') == std::string::npos)
            strHost += ":" + std::to_string(GetDefaultTCPPort(strShortBrandCode));
        const std::string port = strHost.substr(strHost.find(':') + 1);

        bool found = false;
        std::string products;
        if (Connect(strHost) == 0) {
            found = true;
            products = m_Query->QueryServerInfo();
            Disconnect();
        }
        if (!found) return;

        const std::string name = GetLocalComputerName();
        std::string entry = strShortBrandCode + "|" + (m_blnBroadcastEx ? "EXT" : "") + "SERVER" + "|";
        if (m_blnBroadcastEx) entry += name + ":" + port + ";";
        entry += strHost + "|" + m_BrandTable->GetBrandCode(strShortBrandCode) + "|" + name + "|" +
                 (products.empty() ? std::string() : ProductCode()) + "|" + products;
        m_colReplies.AddWithoutKey(entry);
    } catch (const ErrorValue&) {
        // The probe ends silently: no entry for a station it could not describe.
    }
}

std::string ProtectionManager::GetLocalComputerName() {
    // A buffer of 32 characters: the name is cut to what fits before the terminating NUL.
    const std::string name = platform::System().ComputerName().substr(0, 31);
    return std::string(platform::Trim(name));
}

std::vector<std::size_t> ProtectionManager::SortOrder(const ReplyCollection& colEntries) {
    // Stable: entries equal without regard to case keep their order of arrival, exactly as
    // inserting each one before the first greater entry does.
    // The entries are put in order by position and copied once, in that order.
    const auto& items = colEntries.Items();
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&items](std::size_t a, std::size_t b) {
        return platform::CompareText(items[a], items[b]) < 0;
    });
    return order;
}

std::vector<std::string> ProtectionManager::SortEntries(const ReplyCollection& colEntries) {
    std::vector<std::string> sorted;
    sorted.reserve(colEntries.Count());
    for (const std::size_t i : SortOrder(colEntries)) sorted.push_back(colEntries.Items()[i]);
    return sorted;
}

std::vector<SortedReply> ProtectionManager::SortedReplies() const {
    std::vector<SortedReply> sorted;
    sorted.reserve(m_colReplies.Count());
    for (const std::size_t i : SortOrder(m_colReplies))
        sorted.push_back(SortedReply{m_colReplies.Items()[i], m_colReplies.Origins()[i]});
    return sorted;
}

void ProtectionManager::ReportProgress(DiscoveryProgress::Step stage, std::size_t index, std::size_t count,
                                       const std::string& address, std::int32_t wait) const {
    if (OnProgress) OnProgress(DiscoveryProgress{stage, index, count, address, wait});
}

// --- brand table ---

std::int32_t ProtectionManager::GetDefaultUDPPort(const std::string& strShortBrandCode) {
    return m_BrandTable->GetDefaultUDPPort(EffectiveBrandCode(strShortBrandCode));
}

std::int32_t ProtectionManager::GetDefaultTCPPort(const std::string& strShortBrandCode) {
    return m_BrandTable->GetDefaultTCPPort(EffectiveBrandCode(strShortBrandCode));
}

BrandKeyStatus ProtectionManager::KeyStatus() const { return m_BrandTable->KeyStatus(ShortBrandCode()); }

// --- extended query over TCP ---

std::string ProtectionManager::GetAnswer() const { return m_Query->GetAnswer(); }

std::int16_t ProtectionManager::Connect(const std::string& Host_Port) { return m_Query->Connect(Host_Port); }

bool ProtectionManager::IsConnectedTCP() const { return m_Query->IsConnectedTCP(); }

std::int16_t ProtectionManager::Disconnect() { return m_Query->Disconnect(); }

std::int16_t ProtectionManager::SendRequest(std::string Message, std::string& Answer) {
    return m_Query->SendRequest(std::move(Message), Answer);
}

void ProtectionManager::SocketTCP_DataArrival(std::int32_t bytesTotal) { m_Query->SocketTCP_DataArrival(bytesTotal); }
