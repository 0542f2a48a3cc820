#include "discovery/ProtectionManager.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <random>

#include "adapters/modNetworkAdapter.h"
#include "cipher/modCrypter.h"
#include "discovery/BrandTable.h"
#include "net/CEventSocket.h"
#include "net/modEventSocket.h"
#include "platform/Conversions.h"
#include "platform/MessageLoop.h"
#include "platform/System.h"
#include "trace/Trace.h"

namespace {

constexpr const char* CLASS_NAME = "ProtectionManager";

std::string Src(const char* routine) { return std::string(CLASS_NAME) + routine; }

std::string ErrorText(const ErrorValue& e) { return "Errore = " + std::to_string(e.Number) + " - " + e.Description; }

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string EntriesToString(const std::vector<std::string>& entries) {
    std::string joined;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) joined += "\r\n";
        joined += entries[i];
    }
    return joined;
}

// The request's random field draws from a sequence that is never seeded, as the original did.
std::mt19937& RandomSequence() {
    static std::mt19937 generator;
    return generator;
}

}  // namespace

// --- creation and destruction ---

ProtectionManager::ProtectionManager() {
    Trace::InitTrace(0, "", "", -1);
    m_lngTimeOut = 3000;
    m_strShortBrandCode = "KPS";
    ClearAnswer();
    m_BrandTable = std::make_unique<BrandTable>();
    m_BrandTable->LoadBrandTable();
    Trace::WriteTrace(3, Src(".Class_Initialize()"), "PROPRIETARY_SOCKET_METHOD");
    SocketTCP = std::make_unique<CEventSocket>();
    SocketUDP = std::make_unique<CEventSocket>();
    SocketTCP->OnDataArrival = [this](std::int32_t bytesTotal) { SocketTCP_DataArrival(bytesTotal); };
    SocketUDP->OnDataArrival = [this](std::int32_t bytesTotal) { SocketUDP_DataArrival(bytesTotal); };
    m_AdapterChoice = modAdapterChoice::ReadAdapterChoice();
    m_DiscoverySettings = modDiscoverySettings::ReadDiscoverySettings();
}

ProtectionManager::~ProtectionManager() {
    SocketTCP.reset();
    SocketUDP.reset();
}

// --- properties ---

void ProtectionManager::ShortBrandCode(const std::string& strValue) { m_strShortBrandCode = platform::UCase(strValue); }

void ProtectionManager::ProductCode(const std::string& strValue) { m_strProductCode = platform::UCase(strValue); }

// --- broadcast operations ---

std::string ProtectionManager::EffectiveBrandCode(const std::string& strShortBrandCode) const {
    return strShortBrandCode.empty() ? m_strShortBrandCode : strShortBrandCode;
}

void ProtectionManager::EntryTrace(const char* strOperation, const std::string& strBrand) const {
    Trace::WriteTrace(3, std::string(CLASS_NAME) + "." + strOperation + "()", "ShortBrandCode=" + strBrand);
}

std::vector<std::string> ProtectionManager::MulticastBroadcast(const std::string& strShortBrandCode,
                                                               std::int32_t RemotePort, std::int32_t lngTimeOut) {
    const std::string brand = EffectiveBrandCode(strShortBrandCode);
    EntryTrace("MulticastBroadcast", brand);
    m_colReplies.Clear();
    if (RemotePort == -1) RemotePort = GetDefaultUDPPort(brand);
    std::vector<std::string> addresses;
    if (modNetworkAdapter::GetBroadcastAddresses(addresses, m_AdapterChoice) != 0) addresses.clear();
    std::size_t steps = 0;
    if (m_DiscoverySettings.OneWait) {
        steps = AskAllInOneWait(brand, addresses, RemotePort, lngTimeOut);
    } else {
        steps = addresses.size() + m_DiscoverySettings.Hosts.size();
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            ReportProgress(DiscoveryProgress::Step::Exchange, i, steps, addresses[i], lngTimeOut);
            Broadcast(brand, addresses[i], RemotePort, lngTimeOut);
        }
        AskNamedHosts(brand, RemotePort, lngTimeOut, addresses.size(), steps);
    }
    ReportProgress(DiscoveryProgress::Step::LocalProbe, steps, steps, "127.0.0.1", lngTimeOut);
    ProbeLocalServer(brand, "127.0.0.1");
    return SortEntries(m_colReplies);
}

std::string ProtectionManager::MulticastBroadcastToString(const std::string& strShortBrandCode,
                                                          std::int32_t RemotePort, std::int32_t lngTimeOut) {
    const std::string brand = EffectiveBrandCode(strShortBrandCode);
    EntryTrace("MulticastBroadcastToString", brand);
    return EntriesToString(MulticastBroadcast(brand, RemotePort, lngTimeOut));
}

std::vector<std::string> ProtectionManager::LimitedBroadcast(const std::string& strShortBrandCode,
                                                             std::int32_t RemotePort, std::int32_t lngTimeOut) {
    const std::string brand = EffectiveBrandCode(strShortBrandCode);
    EntryTrace("LimitedBroadcast", brand);
    m_colReplies.Clear();
    if (RemotePort == -1) RemotePort = GetDefaultUDPPort(brand);
    ReportProgress(DiscoveryProgress::Step::Exchange, 0, 1, "255.255.255.255", lngTimeOut);
    Broadcast(brand, "255.255.255.255", RemotePort, lngTimeOut);
    ReportProgress(DiscoveryProgress::Step::LocalProbe, 1, 1, "127.0.0.1", lngTimeOut);
    ProbeLocalServer(brand, "127.0.0.1");
    return SortEntries(m_colReplies);
}

std::string ProtectionManager::LimitedBroadcastToString(const std::string& strShortBrandCode,
                                                        std::int32_t RemotePort, std::int32_t lngTimeOut) {
    const std::string brand = EffectiveBrandCode(strShortBrandCode);
    EntryTrace("LimitedBroadcastToString", brand);
    return EntriesToString(LimitedBroadcast(brand, RemotePort, lngTimeOut));
}

std::vector<std::string> ProtectionManager::DirectBroadcast(const std::string& strShortBrandCode,
                                                            const std::string& RemoteHost, std::int32_t RemotePort,
                                                            std::int32_t lngTimeOut) {
    const std::string brand = EffectiveBrandCode(strShortBrandCode);
    EntryTrace("DirectBroadcast", brand);
    m_colReplies.Clear();
    ReportProgress(DiscoveryProgress::Step::Exchange, 0, 1, RemoteHost, lngTimeOut);
    Broadcast(brand, RemoteHost, RemotePort, lngTimeOut);
    ReportProgress(DiscoveryProgress::Step::LocalProbe, 1, 1, "127.0.0.1", lngTimeOut);
    ProbeLocalServer(brand, "127.0.0.1");
    return SortEntries(m_colReplies);
}

std::string ProtectionManager::DirectBroadcastToString(const std::string& strShortBrandCode,
                                                       const std::string& RemoteHost, std::int32_t RemotePort,
                                                       std::int32_t lngTimeOut) {
    const std::string brand = EffectiveBrandCode(strShortBrandCode);
    EntryTrace("DirectBroadcastToString", brand);
    return EntriesToString(DirectBroadcast(brand, RemoteHost, RemotePort, lngTimeOut));
}

// --- one discovery exchange ---

void ProtectionManager::Broadcast(const std::string& strBrandCode, const std::string& strAddress,
                                  std::int32_t lngPort, std::int32_t lngWait) {
    const std::string source = Src(".Broadcast()");
    m_strExchangeAddress = strAddress;
    try {
        Trace::WriteTrace(3, source,
                          "RemoteHost = [" + strAddress + "], RemotePort = [" + std::to_string(lngPort) + "]");
        SocketUDP->Protocol(sckUDPProtocol);
        SocketUDP->RemoteHost(strAddress);
        SocketUDP->RemotePort(lngPort);
        SocketUDP->LocalPort(0);
        SocketUDP->SendData(Variant(strBrandCode + "|CLIENT|" + (m_blnBroadcastEx ? "EXTFIND" : "FIND")));

        CollectAnswers(lngWait);

        SocketUDP->CloseSck();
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
        m_lngLocalKeyProblem = 0;
        if (IsConnectedTCP()) Disconnect();
        ShortBrandCode(strShortBrandCode);
        if (m_lngTimeOut < 2000) m_lngTimeOut = 2000;
        if (strHost.find(':') == std::string::npos)
            strHost += ":" + std::to_string(GetDefaultTCPPort(strShortBrandCode));
        const std::string port = strHost.substr(strHost.find(':') + 1);

        bool found = false;
        std::string products;
        if (Connect(strHost) == 0) {
            found = true;
            products = QueryServerInfo();
            Disconnect();
        }
        if (!found) return;

        const std::string name = GetLocalComputerName();
        std::string entry = strShortBrandCode + "|" + (m_blnBroadcastEx ? "EXT" : "") + "SERVER" + "|";
        if (m_blnBroadcastEx) entry += name + ":" + port + ";";
        entry += strHost + "|" + m_BrandTable->GetBrandCode(strShortBrandCode) + "|" + name + "|" +
                 (products.empty() ? std::string() : m_strProductCode) + "|" + products;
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

std::string ProtectionManager::GetBrandKeyHex() { return m_BrandTable->GetBrandKeyHex(m_strShortBrandCode); }

std::string ProtectionManager::GetBrandIvHex() { return m_BrandTable->GetBrandIvHex(m_strShortBrandCode); }

BrandKeyStatus ProtectionManager::KeyStatus() const { return m_BrandTable->KeyStatus(m_strShortBrandCode); }

// --- extended query over TCP ---

void ProtectionManager::WaitMs(std::int32_t lngMs) {
    const std::int32_t n = lngMs / 10;
    if (n > std::numeric_limits<std::int16_t>::max() || n < std::numeric_limits<std::int16_t>::min())
        throw ErrorValue::Runtime(6, Src(".WaitMs"));
    if (n < 1) return;
    // n slices of 10 ms; a notification ends the sleeping of a slice early so that it is handled
    // at once, and the slice then sleeps on to its end.
    for (std::int32_t i = 0; i < n; ++i) {
        const auto end = platform::System().Now() + std::chrono::milliseconds(10);
        do {
            platform::WaitForEvents(end);
            platform::DoEvents();
        } while (platform::System().Now() < end);
    }
}

std::int16_t ProtectionManager::Connect(const std::string& Host_Port) {
    const std::string source = Src(".Connect()");
    std::int16_t code = 0;
    std::int32_t retries = 0;
    try {
        Trace::WriteTrace(3, source, "Host_Port = [" + Host_Port + "]");
        if (Host_Port.empty()) {
            code = -210;
        } else {
            std::string host;
            std::string portText;
            const auto colon = Host_Port.find(':');
            if (colon != std::string::npos) {
                // The position was held in a byte: a first ":" beyond the 255th character overflows.
                if (colon + 1 > 255) throw ErrorValue::Runtime(6, Src(".Connect"));
                host = Host_Port.substr(0, colon);
                portText = Host_Port.substr(colon + 1);
            }
            const double port = platform::Val(portText);
            if (host.empty() || port == 0 || port > 65534) {
                code = -211;
            } else {
                if (!SocketTCP->VerifyIPAddressFormat(host)) {
                    try {
                        host = SocketTCP->GetIPFromHostName(host);
                    } catch (const ErrorValue&) {
                        host.clear();  // not resolvable: refused below like any other bad host
                    }
                }
                if (!SocketTCP->VerifyIPAddressFormat(host)) {
                    code = -211;
                } else {
                    do {
                        SocketTCP->CloseSck();
                        SocketTCP->RemoteHost(host);
                        SocketTCP->RemotePort(platform::CLng(portText, Src(".Connect")));
                        SocketTCP->Connect();
                        std::int32_t k = 0;
                        while (SocketTCP->State() == sckConnecting && k < m_lngTimeOut / 10) {
                            WaitMs(10);
                            ++k;
                        }
                        if (SocketTCP->State() == sckConnected) {
                            code = 0;
                        } else {
                            code = -201;
                            ++retries;
                            WaitMs(CONNECT_RETRY_PAUSE_MS);
                        }
                    } while (code != 0 && retries != CONNECT_ATTEMPTS);
                }
            }
        }
    } catch (const ErrorValue& e) {
        Trace::WriteTrace(1, source, ErrorText(e));
        return -298;
    }
    std::string text = "ReturnCode=" + std::to_string(code);
    if (retries != 0) text += " after " + std::to_string(retries) + " retry";
    Trace::WriteTrace(code == 0 ? 3 : 2, source, text);
    return code;
}

bool ProtectionManager::IsConnectedTCP() const {
    return SocketTCP && SocketTCP->State() == sckConnected;
}

std::int16_t ProtectionManager::Disconnect() {
    const std::string source = Src(".Disconnect()");
    try {
        Trace::WriteTrace(3, source, "");
        if (IsConnectedTCP()) SocketTCP->CloseSck();
        return 0;
    } catch (const ErrorValue& e) {
        Trace::WriteTrace(1, source, ErrorText(e));
        return -198;
    }
}

std::int16_t ProtectionManager::SendRequest(std::string Message, std::string& Answer) {
    const std::string source = Src(".SendRequest()");
    std::int16_t code = 0;
    std::int32_t cryptCode = 0;
    try {
        if (Message.empty()) {
            code = -310;
        } else if (!IsConnectedTCP()) {
            code = -396;
        } else {
            const modCrypter::ByteArray plain = modCrypter::TextToBytes(Message);
            modCrypter::ByteArray cipher;
            cryptCode = modCrypter::EncryptPayload(plain, cipher, GetBrandIvHex(), GetBrandKeyHex(), false);
            if (cryptCode != 0) {
                code = -395;
                if (cryptCode == modCrypter::CRYPT_ERR_NO_KEY_MATERIAL || cryptCode == modCrypter::CRYPT_ERR_BAD_IV ||
                    cryptCode == modCrypter::CRYPT_ERR_BAD_KEY)
                    m_lngLocalKeyProblem = cryptCode;
            } else {
                const std::string frame = std::string("\xFF\xFE") + modCrypter::BytesToText(cipher) + "\xFF\xFE";
                m_blnAnswerReceived = false;
                ClearAnswer();
                SocketTCP->SendData(Variant(frame));
                std::int32_t k = 0;
                while (k <= m_lngTimeOut / 10 && !m_blnAnswerReceived) {
                    WaitMs(10);
                    ++k;
                }
                if (m_blnAnswerReceived) Answer = m_bytAnswerBuffer;
                else code = -397;
            }
        }
    } catch (const ErrorValue& e) {
        code = -398;
        Trace::WriteTrace(1, source, ErrorText(e));
    }
    Trace::WriteTrace(code < 0 ? 2 : 3, source,
                      "RetCode = " + std::to_string(code) + " CryptCode=" + std::to_string(cryptCode));
    return code;
}

void ProtectionManager::SocketTCP_DataArrival(std::int32_t bytesTotal) {
    const std::string source = Src(".SocketTCP_DataArrival()");
    try {
        Trace::WriteTrace(3, source, "bytesTotal = [" + std::to_string(bytesTotal) + "]");
        Variant data;
        SocketTCP->GetData(data, std::nullopt, std::nullopt, std::string());
        const ByteArray* bytes = std::get_if<ByteArray>(&data);
        TrattaRispostaTCP(bytes ? modEventSocket::ByteArrayToString(*bytes) : std::string());
    } catch (const ErrorValue& e) {
        Trace::WriteTrace(1, source, ErrorText(e));
    }
}

void ProtectionManager::TrattaRispostaTCP(const std::string& data) {
    const std::string source = Src(".TrattaRispostaTCP()");
    try {
        const std::size_t n = data.size();
        Trace::WriteTrace(3, source, std::to_string(n) + " bytes");
        bool usable = false;
        std::string bytes;
        if (n == 0) {
            Trace::WriteTrace(2, source, "GetData is Empty");
        } else {
            // Both ends are looked at before the length is: a single byte has no second one.
            if (n < 2) throw ErrorValue::Runtime(9, Src(".TrattaRispostaTCP"));
            const bool framed = static_cast<unsigned char>(data[0]) == 0xFF &&
                                static_cast<unsigned char>(data[1]) == 0xFE &&
                                static_cast<unsigned char>(data[n - 2]) == 0xFF &&
                                static_cast<unsigned char>(data[n - 1]) == 0xFE && n >= 4;
            if (framed) {
                // An empty payload has no last index.
                if (n == 4) throw ErrorValue::Runtime(9, Src(".TrattaRispostaTCP"));
                const modCrypter::ByteArray cipher = modCrypter::TextToBytes(data.substr(2, n - 4));
                modCrypter::ByteArray plain;
                const std::int32_t status =
                    modCrypter::DecryptPayload(cipher, plain, GetBrandIvHex(), GetBrandKeyHex(), false);
                if (status == 0) {
                    usable = true;
                    bytes = modCrypter::BytesToText(plain);
                } else {
                    Trace::WriteTrace(2, source, "UnCrypt Error " + std::to_string(status));
                }
            } else {
                usable = true;
                bytes = data;
            }
        }
        if (usable) {
            if (m_bytAnswerBuffer.size() == 1) m_bytAnswerBuffer = bytes;
            else m_bytAnswerBuffer += bytes;
        } else {
            ClearAnswer();
        }
        m_blnAnswerReceived = true;
    } catch (const ErrorValue& e) {
        Trace::WriteTrace(1, source, ErrorText(e));
    }
}

std::string ProtectionManager::BuildGetpRequest() {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const int random = static_cast<int>(uniform(RandomSequence()) * 255 + 0.9);
    const platform::DateTime today = platform::System().LocalTime();
    std::string date;
    platform::AppendZeroPadded(date, today.Year, 4);
    platform::AppendZeroPadded(date, today.Month, 2);
    platform::AppendZeroPadded(date, today.Day, 2);
    return "GETP;-123456789;" + std::to_string(random) + ";1;0;1;0;1;" + m_strProductCode + ";;" + date;
}

std::string ProtectionManager::QueryServerInfo() {
    std::string result;
    try {
        std::string answer;
        if (SendRequest(BuildGetpRequest(), answer) != 0) return result;
        const std::string text = GetAnswer();
        if (text.compare(0, 4, "INFO") != 0) return result;
        const std::vector<std::string> fields = Split(text + ";;;;;", ';');
        const std::string& list = fields[5];
        if (list.empty()) return result;
        const std::vector<std::string> parts = Split(list, '|');
        if (parts.size() % 3 != 0) return result;
        for (std::size_t i = 0; i < parts.size(); i += 3) {
            if (i) result += ";";
            result += parts[i];
        }
    } catch (const ErrorValue&) {
        // Ends the query with what was built so far.
    }
    return result;
}

void ProtectionManager::ClearAnswer() { m_bytAnswerBuffer.assign(1, '\0'); }
