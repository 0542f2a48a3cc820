#pragma once
// CEventSocket: an event-driven IPv4 socket object for TCP or UDP. The owner sets properties,
// calls operations that never block on the network, and learns of arrivals, connection, closing,
// send progress and errors through the On... event members, raised synchronously on the owning
// thread (from inside DoEvents, or inside the operation that caused them).
//
// Failures reach the caller as a thrown ErrorValue (number, source, description); failures found
// while handling a notification come through OnError instead.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/Variant.h"
#include "platform/MessageLoop.h"
#include "platform/Winsock.h"

enum SocketProtocol : std::int32_t {
    sckTCPProtocol = 0,
    sckUDPProtocol = 1,
};

enum SocketState : std::int32_t {
    sckClosed = 0,
    sckOpen = 1,
    sckListening = 2,
    sckConnectionPending = 3,
    sckResolvingHost = 4,
    sckHostResolved = 5,
    sckConnecting = 6,
    sckConnected = 7,
    sckClosing = 8,
    sckError = 9,
};

// Display text of a state: "Closed", "Open", "Listening...", ... "Unknown" for any other value.
std::string StateName(std::int32_t state);

class CEventSocket {
public:
    // Starts Winsock for the first live object; its failure is thrown to the creator.
    CEventSocket();
    // Closes the OS socket if there is one and stops Winsock with the last live object.
    ~CEventSocket();
    CEventSocket(const CEventSocket&) = delete;
    CEventSocket& operator=(const CEventSocket&) = delete;

    // ---- Events (set by the owner; an empty one is simply not raised) ----
    std::function<void()> OnCloseSck;
    std::function<void()> OnConnect;
    std::function<void(std::int32_t requestID)> OnConnectionRequest;  // never raised
    std::function<void(std::int32_t bytesTotal)> OnDataArrival;
    std::function<void(std::int32_t Number, std::string& Description, std::int32_t sCode,
                       const std::string& source, const std::string& HelpFile,
                       std::int32_t HelpContext, bool& CancelDisplay)>
        OnError;
    std::function<void()> OnSendComplete;
    std::function<void(std::int32_t bytesSent, std::int32_t bytesRemaining)> OnSendProgress;

    // ---- Properties ----
    std::int32_t RemotePort() const;
    void RemotePort(std::int32_t lngPort);
    std::string RemoteHost() const;
    void RemoteHost(const std::string& strHost);
    void LocaleHost(const std::string& strHost);
    std::string RemoteHostIP() const;
    std::int32_t LocalPort() const;
    void LocalPort(std::int32_t lngPort);
    std::int32_t State() const;
    std::string LocalHostName();
    std::string LocalIP();
    std::int32_t BytesReceived();
    platform::SOCKET SocketHandle() const;
    std::string Tag() const;
    void Tag(const std::string& strTag);
    std::int32_t Protocol() const;
    void Protocol(std::int32_t enmProtocol);

    // ---- Operations ----
    void CloseSck();
    void Connect(const std::optional<Variant>& RemoteHost = std::nullopt,
                 const std::optional<Variant>& RemotePort = std::nullopt);
    void Bind(const std::optional<Variant>& LocalPort = std::nullopt,
              const std::optional<Variant>& LocalIP = std::nullopt);
    void Listen();
    std::string GetIPFromHostName(const std::string& strHostName);
    std::vector<std::string> GetIPsFromHostName(const std::string& strHostName,
                                                const std::string& strPort = "",
                                                std::int16_t ipv = 4);
    bool VerifyIPAddressFormat(const std::string& strIp);

    void SendData(const Variant& data);
    // Returns the number of bytes taken (0 when nothing was read).
    std::int32_t GetData(Variant& data, const std::optional<Variant>& varType = std::nullopt,
                         const std::optional<Variant>& maxLen = std::nullopt,
                         const std::string& dati_preesistenti = std::string());
    std::int32_t PeekData(Variant& data, const std::optional<Variant>& varType = std::nullopt,
                          const std::optional<Variant>& maxLen = std::nullopt);

    // Keeps a copy of the first valore bytes of Ptr (valore 0 copies nothing and keeps the old
    // bytes). Ptr shorter than valore: error 9, nothing changes.
    void Imposta_dati_in_buffer(std::uint8_t valore, std::span<const std::uint8_t> Ptr = {});
    std::string Esporta_dati_in_buffer() const;

    // Called by the dispatch window procedure only.
    platform::LRESULT WndProc(platform::HWND hwnd, std::uint32_t uMsg, platform::WPARAM wParam,
                              platform::LPARAM lParam);

private:
    struct BuildResult {
        ByteArray bytes;
        std::int32_t error = 0;
    };

    [[noreturn]] void RaiseError(std::int32_t number, const std::string& source,
                                 const std::string& description);
    void RaiseErrorEvent(std::int32_t number, const std::string& source,
                         const std::string& description);
    std::string Src(const std::string& routine) const;
    // The handler of every operation that catches: the error pending in it is traced at level 4
    // and raised again, its description followed by `appended`.
    [[noreturn]] void RaiseAgain(const std::string& appended = {});
    // Error 40020 "Invalid operation at current state" unless allowed; `shown` (the state as the
    // routine shows it, or nothing) follows in parentheses.
    void RequireState(bool allowed, const std::string& routine, const std::string& shown) const;

    bool SocketExists();
    void DestroySocket();
    void ResetAfterClose();
    void CancelAsyncRequests();
    void ProcessOptions();

    std::uint32_t ResolveIfHostname(const std::string& host);
    std::uint32_t ResolveIfHostnameSync(const std::string& host, std::string& strIP,
                                        std::int32_t& lngErrorCode);
    void ConnectToIP(std::uint32_t lngAddress, std::int32_t lngErrorCode);
    bool BindInternal(const std::optional<Variant>& LocalPort = std::nullopt,
                      const std::optional<Variant>& LocalIP = std::nullopt);
    // -1 and the Winsock error in lngError when the system cannot tell.
    std::int32_t GetLocalPort(platform::SOCKET socket, std::int32_t& lngError);
    std::string GetLocalHostName();

    void SendBufferedData();
    void SendBufferedDataUDP();
    void SendBufferedDataTCP();
    std::int32_t RecvDataToBuffer();
    std::int32_t GetBufferLenUDP();
    void EmptyBuffer();
    bool EmptyDatagramWaits();  // a zero-length datagram heads the queue (a peek)
    std::int32_t RecvData(Variant& data, bool blnPeek, const std::optional<Variant>& varType,
                          const std::optional<Variant>& maxLen, const std::string& prefix,
                          std::int32_t available);
    BuildResult BuildArray(std::int32_t n, bool blnPeek, const std::string& prefix);
    void SetRemoteFromAddress(std::uint32_t address, std::uint16_t port);
    std::optional<std::int32_t> CheckReadArguments(const std::string& routine,
                                                   const std::optional<Variant>& maxLen,
                                                   std::int32_t& available);

    void PostSocket(std::int32_t lngEventID, std::int32_t lngErrorCode);
    void PostResolution(std::int32_t lngAsynHandle, std::int32_t lngErrorCode);

    platform::SOCKET m_lngSocketHandle = platform::INVALID_SOCKET;
    SocketState m_enmState = sckClosed;
    std::string m_strTag;
    std::string m_strRemoteHost;
    std::string m_strLocaleHost;
    std::int32_t m_lngRemotePort = 0;
    std::string m_strRemoteHostIP;
    std::int32_t m_lngLocalPort = 0;
    std::int32_t m_lngLocalPortBind = 0;
    std::string m_strLocalIP;
    SocketProtocol m_enmProtocol = sckTCPProtocol;
    std::int32_t m_lngSendBufferLen = 0;
    std::int32_t m_lngRecvBufferLen = 0;
    ByteArray m_bytSendBuffer;
    ByteArray m_bytRecvBuffer;
    std::map<std::string, std::int32_t> m_colAsyncRequests;
    ByteArray m_arrPresetData;
    std::int16_t m_bytPresetLen = 0;
    bool m_blnIsNT = false;  // NT 4.0 or an older NT only, not every NT: the old systems' binding rule
    bool m_blnDatagramDiscarded = false;  // the datagram of the read notification in hand is gone
};
