/*
 * Wraps one OS socket, UDP or TCP, in an object with a state (Closed, Open, Connecting, Connected
 * and others), settable properties, a send buffer and a receive buffer, and handlers such as
 * OnDataArrival, OnError and OnConnect. The caller sets Protocol, RemoteHost, RemotePort and
 * LocalPort while the object is Closed. SocketExists then creates the OS socket on first need,
 * when SendData, Connect, Bind or Listen asks for it, and registers it with modEventSocket.
 * Outgoing data goes from SendData into the send buffer and out through SendBufferedDataUDP or
 * SendBufferedDataTCP. Notifications come in through WndProc and PostSocket, and reads go through
 * GetData or PeekData, then CheckReadArguments, RecvData and BuildArray. Routines throw
 * ErrorValue, and their catch-all handlers rethrow it traced through RaiseAgain; failures that
 * happen outside a call go to the OnError event instead.
 */
#include "net/CEventSocket.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "net/modEventSocket.h"
#include "platform/AsyncSelect.h"
#include "platform/Conversions.h"
#include "platform/ErrorValue.h"
#include "platform/MessageBox.h"
#include "platform/System.h"
#include "platform/Winsock.h"
#include "trace/Trace.h"

using modEventSocket::ErrBadState;
using modEventSocket::ErrInvalidArg;
using modEventSocket::ErrInvalidOp;
using modEventSocket::ErrUnsupported;
using modEventSocket::GetErrorDescription;

namespace {

// Descriptions that go with the error numbers raised below: kBadStateText with ErrBadState when a
// send or read finds the socket neither Open (UDP) nor Connected (TCP), kRangeText with
// ErrInvalidArg, kUnsupportedText with ErrUnsupported.
const char* const kBadStateText =
    "Wrong protocol or connection state for the requested transaction or request";
const char* const kRangeText =
    "The argument passed to a function was not in the correct format or in the specified range.";
const char* const kUnsupportedText = "Unsupported variant type.";

std::string Num(std::int64_t value) { return std::to_string(value); }

// Decimal byte values joined by ", " for the send traces: the bytes 72 and 105 give "72, 105", and
// an empty span gives an empty string.
std::string JoinBytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(bytes[i]);
    }
    return out;
}

// Appends the value's bytes in the order they lie in memory: an int16 of 258 adds 2 then 1.
template <typename T>
void AppendLittleEndian(ByteArray& out, T value) {
    std::uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));  // the hosts we build for are little-endian
    out.insert(out.end(), raw, raw + sizeof(T));
}

// Copies sizeof(T) bytes from the front of the array, so the array must hold at least that many.
template <typename T>
T ReadLittleEndian(const ByteArray& bytes) {
    T value{};
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

// Size in bytes of the fixed-size kinds; 0 for any other kind.
std::int32_t FixedSize(std::int32_t kind) {
    switch (kind) {
    // A Boolean travels as a 16-bit value, which is why it shares the Integer's size of 2.
    case vbBoolean:
    case vbInteger: return 2;
    case vbLong:
    case vbSingle: return 4;
    case vbCurrency:
    case vbDate:
    case vbDouble: return 8;
    case vbByte: return 1;
    default: return 0;
    }
}

// The reverse of ToBytes for the fixed kinds: the kind decides how the leading bytes are read, a
// Boolean through Boolean::FromBits on its 16-bit pattern, a Currency as its 64-bit count, a Date
// as its double.
Variant DecodeFixed(std::int32_t kind, const ByteArray& bytes) {
    switch (kind) {
    case vbBoolean: return Boolean::FromBits(ReadLittleEndian<std::int16_t>(bytes));
    case vbInteger: return ReadLittleEndian<std::int16_t>(bytes);
    case vbLong: return ReadLittleEndian<std::int32_t>(bytes);
    case vbSingle: return ReadLittleEndian<float>(bytes);
    case vbDouble: return ReadLittleEndian<double>(bytes);
    case vbCurrency: return Currency{ReadLittleEndian<std::int64_t>(bytes)};
    case vbDate: return Date{ReadLittleEndian<double>(bytes)};
    // RecvData calls this only for kinds whose FixedSize is above 0, so the only kind left here is
    // vbByte; at() throws on an empty array.
    default: return bytes.at(0);  // vbByte
    }
}

// The bytes a value is sent as; nullopt for a kind that cannot be sent.
std::optional<ByteArray> ToBytes(const Variant& data) {
    ByteArray out;
    switch (VarType(data)) {
    case vbInteger: AppendLittleEndian(out, std::get<std::int16_t>(data)); break;
    case vbLong: AppendLittleEndian(out, std::get<std::int32_t>(data)); break;
    case vbSingle: AppendLittleEndian(out, std::get<float>(data)); break;
    case vbDouble: AppendLittleEndian(out, std::get<double>(data)); break;
    case vbCurrency: AppendLittleEndian(out, std::get<Currency>(data).TenThousandths); break;
    case vbDate: AppendLittleEndian(out, std::get<Date>(data).Value); break;
    // A string goes through modEventSocket::StringToByteArray, so the bytes sent need not be the
    // string's own chars; SendData traces both forms.
    case vbString: out = modEventSocket::StringToByteArray(std::get<std::string>(data)); break;
    case vbBoolean: AppendLittleEndian(out, std::get<Boolean>(data).Value); break;
    case vbByte: out.push_back(std::get<std::uint8_t>(data)); break;
    case vbByteArray: out = std::get<ByteArray>(data); break;
    // Any other kind gives nullopt, which SendData turns into ErrUnsupported.
    default: return std::nullopt;
    }
    return out;
}

// Builds the error from the thread's last Winsock error without throwing it; the number is read
// before GetErrorDescription runs.
ErrorValue WinsockError(const std::string& source) {
    const int e = platform::WSAGetLastError();
    return ErrorValue(e, source, GetErrorDescription(e));
}

// The IPv4 endpoint for bind, connect and sendto; the address passes through unchanged.
platform::SockAddrIn Endpoint(std::uint32_t address, std::int32_t port, const std::string& source) {
    // The 16-bit port field takes 0 to 65535; anything else overflows the conversion.
    if (port < 0 || port > 65535) throw ErrorValue::Runtime(6, source);
    return platform::SockAddrIn{address, static_cast<std::uint16_t>(port)};
}

}  // namespace

// Display name of a state, used in traces and in some error descriptions; any other value shows as
// "Unknown".
std::string StateName(std::int32_t state) {
    switch (state) {
    case sckClosed: return "Closed";
    case sckOpen: return "Open";
    case sckListening: return "Listening...";
    case sckConnectionPending: return "ConnectionPending";
    case sckResolvingHost: return "ResolvingHost...";
    case sckHostResolved: return "HostResolved";
    case sckConnecting: return "Connecting...";
    case sckConnected: return "Connected";
    case sckClosing: return "Closing...";
    case sckError: return "Error";
    default: return "Unknown";
    }
}

// ---------------------------------------------------------------- creation and release

CEventSocket::CEventSocket() {
    // No OS socket yet: SocketExists creates it the first time a send, connect, bind or listen
    // needs one.
    m_lngSocketHandle = platform::INVALID_SOCKET;
    m_colAsyncRequests.clear();
    // The destructor pairs this call with FinalizeProcesses, even when releasing the socket
    // failed.
    modEventSocket::InitiateProcesses();
    // ConnectToIP uses this flag: when it is true the bind ignores LocaleHost.
    m_blnIsNT = platform::System().IsNT4OrOlder();
}

CEventSocket::~CEventSocket() {
    // Release must not throw: whatever fails here has been traced by the routine that raised it
    // or is traced now, and the object goes away all the same.
    try {
        CancelAsyncRequests();
        DestroySocket();
    } catch (...) {
    }
    try {
        // Runs even after a failed release, so InitiateProcesses in the constructor is always
        // balanced.
        modEventSocket::FinalizeProcesses();
    } catch (...) {
        // The error being handled is traced at level 4 and dropped.
        const ErrorValue e = PendingError();
        Trace::WriteTrace(4, e.Source, "Error (" + Num(e.Number) + ") " + e.Description);
    }
    m_colAsyncRequests.clear();
}

// ---------------------------------------------------------------- error reporting

std::string CEventSocket::Src(const std::string& routine) const {
    // Source text for errors and traces. A routine already named "CEventSocket::..." passes
    // unchanged; any other is prefixed, so ".Connect" becomes "CEventSocket.Connect".
    if (routine.rfind("CEventSocket::", 0) == 0) return routine;
    return "CEventSocket" + routine;
}

// Traces at level 4, then throws. Inside a routine with a catch-all, RaiseAgain traces the same
// error once more.
void CEventSocket::RaiseError(std::int32_t number, const std::string& source,
                              const std::string& description) {
    Trace::WriteTrace(4, source, "Error (" + Num(number) + ") " + description);
    throw ErrorValue(number, source, description);
}

// Called from catch handlers. It takes the error in flight from PendingError and raises it again,
// traced, with text appended to its description; Connect appends " Stato = " and the state's
// number.
void CEventSocket::RaiseAgain(const std::string& appended) {
    const ErrorValue e = PendingError();
    RaiseError(e.Number, e.Source, e.Description + appended);
}

// Throws ErrInvalidOp without tracing; the callers' handlers trace it through RaiseAgain. A
// non-empty shown goes in parentheses, as in "Invalid operation at current state (3)".
void CEventSocket::RequireState(bool allowed, const std::string& routine, const std::string& shown) const {
    if (allowed) return;
    std::string description = "Invalid operation at current state";
    if (!shown.empty()) description += " (" + shown + ")";
    throw ErrorValue(ErrInvalidOp, Src(routine), description);
}

// Reports a failure by event instead of throwing. cancelDisplay starts true, so no message box
// appears unless an OnError handler clears it. The handler may edit text, but a box shows
// GetErrorDescription(number), not that text.
void CEventSocket::RaiseErrorEvent(std::int32_t number, const std::string& source,
                                   const std::string& description) {
    Trace::WriteTrace(5, source, "Error (" + Num(number) + ") " + description);
    std::string text = description;
    bool cancelDisplay = true;
    if (OnError) OnError(number, text, 0, source, std::string(), 0, cancelDisplay);
    if (!cancelDisplay) platform::MessageBox(GetErrorDescription(number), source, platform::MB_OK);
}

// ---------------------------------------------------------------- properties

std::int32_t CEventSocket::RemotePort() const { return m_lngRemotePort; }

void CEventSocket::RemotePort(std::int32_t lngPort) {
    try {
        // A UDP socket takes a new remote port in any state, between sends included; a TCP socket
        // only while Closed. 65536 and negative values are refused with ErrInvalidArg.
        RequireState(m_enmProtocol == sckUDPProtocol || m_enmState == sckClosed, ".RemotePort", Num(m_enmState));
        if (lngPort < 0 || lngPort >= 65536)
            throw ErrorValue(ErrInvalidArg, Src(".RemotePort"), std::string(kRangeText) + " (" + Num(lngPort) + ")");
        m_lngRemotePort = lngPort;
    } catch (...) {
        RaiseAgain();
    }
}

std::string CEventSocket::RemoteHost() const { return m_strRemoteHost; }

void CEventSocket::RemoteHost(const std::string& strHost) {
    try {
        // Same state rule as RemotePort. The text is stored unchecked and resolved only when a
        // datagram is sent or Connect runs.
        RequireState(m_enmProtocol == sckUDPProtocol || m_enmState == sckClosed, ".RemoteHost", Num(m_enmState));
    } catch (...) {
        RaiseAgain();
    }
    // Reached only when the check passed, because RaiseAgain always throws.
    m_strRemoteHost = strHost;
}

void CEventSocket::LocaleHost(const std::string& strHost) {
    try {
        // ConnectToIP binds to this address when m_blnIsNT is false and the address is not empty.
        RequireState(m_enmProtocol == sckUDPProtocol || m_enmState == sckClosed, ".LocaleHost", Num(m_enmState));
    } catch (...) {
        RaiseAgain();
    }
    m_strLocaleHost = strHost;
}

std::string CEventSocket::RemoteHostIP() const { return m_strRemoteHostIP; }

std::int32_t CEventSocket::LocalPort() const {
    // A port the system picked for a bind to port 0 takes precedence over the one asked for.
    // CloseSck resets the picked port to 0, so the asked port shows again.
    return m_lngLocalPortBind != 0 ? m_lngLocalPortBind : m_lngLocalPort;
}

void CEventSocket::LocalPort(std::int32_t lngPort) {
    try {
        RequireState(m_enmState == sckClosed, ".LocalPort", Num(m_enmState));
        if (lngPort < 0 || lngPort >= 65536)
            throw ErrorValue(ErrInvalidArg, Src(".LocalPort"), std::string(kRangeText) + " (" + Num(lngPort) + ")");
        m_lngLocalPort = lngPort;
    } catch (...) {
        RaiseAgain();
    }
}

std::int32_t CEventSocket::State() const { return m_enmState; }

std::string CEventSocket::LocalHostName() { return GetLocalHostName(); }

std::string CEventSocket::LocalIP() {
    if (m_enmState == sckOpen || m_enmState == sckListening) return m_strLocalIP;
    return GetIPFromHostName(LocalHostName());
}

std::int32_t CEventSocket::BytesReceived() {
    // For UDP, the system's count of bytes waiting, which on Windows covers every datagram
    // waiting. For TCP, the bytes FD_READ has already moved into the object's buffer.
    if (m_enmProtocol == sckUDPProtocol) return GetBufferLenUDP();
    return static_cast<std::int32_t>(m_bytRecvBuffer.size());
}

platform::SOCKET CEventSocket::SocketHandle() const { return m_lngSocketHandle; }

std::string CEventSocket::Tag() const { return m_strTag; }
void CEventSocket::Tag(const std::string& strTag) { m_strTag = strTag; }

std::int32_t CEventSocket::Protocol() const { return m_enmProtocol; }

void CEventSocket::Protocol(std::int32_t enmProtocol) {
    try {
        RequireState(m_enmState == sckClosed, ".Protocol", Num(m_enmState));
    } catch (...) {
        RaiseAgain();
    }
    // Any value is kept; every value but UDP behaves as TCP.
    m_enmProtocol = static_cast<SocketProtocol>(enmProtocol);
}

// ---------------------------------------------------------------- the OS socket

void CEventSocket::CloseSck() {
    Trace::WriteTrace(6, Src(".CloseSck()"),
                      "State=" + StateName(m_enmState) +
                          " m_lngSocketHandle=" + Num(static_cast<std::intptr_t>(m_lngSocketHandle)));
    // Without an OS socket nothing changes: the state stays as it is, Error included.
    if (m_lngSocketHandle == platform::INVALID_SOCKET) return;
    // Closing during the release. Closed is set by ResetAfterClose only once DestroySocket has
    // succeeded, or at least cleared the handle.
    m_enmState = sckClosing;
    CancelAsyncRequests();
    try {
        DestroySocket();
    } catch (...) {
        // A socket that could not be closed leaves the object in Error; one that was closed but
        // whose window could not be tidied is closed all the same, and the caller hears why.
        if (m_lngSocketHandle != platform::INVALID_SOCKET) throw;
        ResetAfterClose();
        throw;
    }
    ResetAfterClose();
}

// Forgets what belonged to the closed OS socket: the port the system picked, the peer address,
// both buffers and the sizes ProcessOptions read. Protocol, RemoteHost, RemotePort, LocalPort and
// Tag are kept, so the object can send or connect again with the same settings.
void CEventSocket::ResetAfterClose() {
    m_lngLocalPortBind = 0;
    m_strRemoteHostIP.clear();
    m_bytRecvBuffer.clear();
    m_bytSendBuffer.clear();
    m_lngSendBufferLen = 0;
    m_lngRecvBufferLen = 0;
    m_enmState = sckClosed;
    Trace::WriteTrace(6, Src(".CloseSck()"), "End");
}

bool CEventSocket::SocketExists() {
    // Returns whether an OS socket exists, creating it if there is none. A failed creation is
    // reported through OnError, not thrown: state Error and false, and SendData and Connect then
    // simply return. A new socket gets its options, then is registered with modEventSocket, and
    // the result of the registration is what returns.
    const std::string source = Src(".SocketExists()");
    Trace::WriteTrace(6, source, "Start m_lngSocketHandle=" + Num(static_cast<std::intptr_t>(m_lngSocketHandle)));
    bool result = true;
    if (m_lngSocketHandle == platform::INVALID_SOCKET) {
        const bool udp = m_enmProtocol == sckUDPProtocol;
        const platform::SOCKET s =
            platform::socket(platform::WS_AF_INET, udp ? platform::WS_SOCK_DGRAM : platform::WS_SOCK_STREAM,
                             udp ? platform::WS_IPPROTO_UDP : platform::WS_IPPROTO_TCP);
        if (s != platform::INVALID_SOCKET) {
            Trace::WriteTrace(6, source, "lngResult = " + Num(static_cast<std::intptr_t>(s)));
            m_lngSocketHandle = s;
            ProcessOptions();
            result = modEventSocket::RegisterSocket(s, this, true);
        } else {
            const int e = platform::WSAGetLastError();
            Trace::WriteTrace(5, source, "lngResult = INVALID_SOCKET");
            m_enmState = sckError;
            RaiseErrorEvent(e, Src(".SocketExists"), GetErrorDescription(e));
            result = false;
        }
    }
    Trace::WriteTrace(6, source, std::string("End SocketExists=") + (result ? "True" : "False"));
    return result;
}

void CEventSocket::DestroySocket() {
    // When closesocket fails, RaiseError throws with the state Error and the handle still set, so
    // CloseSck rethrows without resetting.
    if (m_lngSocketHandle == platform::INVALID_SOCKET) return;
    if (platform::closesocket(m_lngSocketHandle) != 0) {
        const int e = platform::WSAGetLastError();
        m_enmState = sckError;
        RaiseError(e, Src(".DestroySocket"), GetErrorDescription(e));
    }
    // The OS socket is gone: the handle says so even if the registry cannot be tidied.
    const platform::SOCKET closed = m_lngSocketHandle;
    m_lngSocketHandle = platform::INVALID_SOCKET;
    modEventSocket::UnregisterSocket(closed);
}

void CEventSocket::CancelAsyncRequests() {
    // No operation starts an asynchronous look-up, so there is never one to cancel.
    m_colAsyncRequests.clear();
}

// Reads the sizes that bound later transfers. For UDP the largest message size serves both ways;
// for TCP they are the system's receive and send buffer sizes. A failed read is thrown and traced
// through RaiseAgain.
void CEventSocket::ProcessOptions() {
    try {
        const platform::SOCKET s = m_lngSocketHandle;
        // Every datagram socket may send to a broadcast address (SO_BROADCAST); the result of the
        // option is ignored.
        if (m_enmProtocol == sckUDPProtocol) {
            (void)platform::setsockopt(s, platform::WS_SOL_SOCKET, platform::WS_SO_BROADCAST, 1);
            // Never connected, the socket hears from many peers: an ICMP port-unreachable for one
            // request (a broadcast address that is this station itself, a host that refuses) must
            // not fail the next read, which would take another peer's answer with it. Windows
            // reports it so unless told otherwise (SIO_UDP_CONNRESET); the result is ignored, as
            // a system without the control has no such report.
            (void)platform::WSAIoctl(s, platform::WS_SIO_UDP_CONNRESET, 0);
            std::int32_t size = 0;
            if (platform::getsockopt(s, platform::WS_SOL_SOCKET, platform::WS_SO_MAX_MSG_SIZE,
                                     &size) != 0) {
                throw WinsockError("CEventSocket::ProcessOptions");
            }
            // m_lngRecvBufferLen bounds RecvDataToBuffer's read and m_lngSendBufferLen the TCP
            // send chunks. A datagram read is sized by BuildArray's own 65,535-byte buffer, not by
            // these.
            m_lngRecvBufferLen = size;
            m_lngSendBufferLen = size;
        } else {
            std::int32_t size = 0;
            if (platform::getsockopt(s, platform::WS_SOL_SOCKET, platform::WS_SO_RCVBUF, &size) != 0)
                throw WinsockError("CEventSocket::ProcessOptions");
            m_lngRecvBufferLen = size;
            if (platform::getsockopt(s, platform::WS_SOL_SOCKET, platform::WS_SO_SNDBUF, &size) != 0)
                throw WinsockError("CEventSocket::ProcessOptions");
            m_lngSendBufferLen = size;
        }
    } catch (...) {
        RaiseAgain();
    }
}

// ---------------------------------------------------------------- connecting and binding

void CEventSocket::Connect(const std::optional<Variant>& RemoteHost,
                           const std::optional<Variant>& RemotePort) {
    // A host and port given here replace the stored ones first. The port must be 1 to 65535;
    // unlike RemotePort, 0 is refused.
    try {
        Trace::WriteTrace(6, Src(".Connect()"), "Start");
        RequireState(m_enmState == sckClosed, ".Connect", StateName(m_enmState));
        if (RemoteHost) m_strRemoteHost = ToText(*RemoteHost, Src(".Connect"));
        if (RemotePort) {
            const std::optional<double> port = NumericValue(*RemotePort);
            if (!port) throw ErrorValue(ErrUnsupported, Src(".Connect"), kUnsupportedText);
            if (!(*port >= 1 && *port < 65536)) throw ErrorValue(ErrInvalidArg, Src(".Connect"), kRangeText);
            m_lngRemotePort = ToLong(*port, Src(".Connect"));
        }
        Trace::WriteTrace(6, Src(".Connect()"),
                          "RemoteHost=" + m_strRemoteHost + " RemotePort=" + Num(m_lngRemotePort));
        // A failed creation was already reported through OnError, so Connect returns without
        // raising.
        if (!SocketExists()) {
            Trace::WriteTrace(5, Src(".Connect()"), "SocketExists returned False");
            return;
        }
        // A datagram socket is never connected: Connect only binds it, to LocalPort on any
        // address, and makes it Open.
        if (m_enmProtocol == sckUDPProtocol) {
            if (BindInternal()) m_enmState = sckOpen;
            Trace::WriteTrace(m_enmState == sckOpen ? 6 : 5, Src(".Connect()"),
                              "Protocol=UDP State=" + StateName(m_enmState));
            return;
        }
        // Only a dotted address gets past this point; a name raises ErrUnsupported in
        // ResolveIfHostname.
        const std::uint32_t address = ResolveIfHostname(m_strRemoteHost);
        const auto signedAddress = static_cast<std::int32_t>(address);
        Trace::WriteTrace(6, Src(".Connect()"), "ResolveIfHostname -> " + Num(signedAddress));
        if (address != 1) {
            Trace::WriteTrace(6, Src(".Connect()"), "lngAddress=" + Num(signedAddress));
            ConnectToIP(address, 0);
        }
        Trace::WriteTrace(6, Src(".Connect()"), "End");
    } catch (...) {
        // Any failure leaves with the state's number appended to its description.
        RaiseAgain(" Stato = " + Num(m_enmState));
    }
}

// Dotted IPv4 text gives its address from inet_addr. Anything else moves the state through
// ResolvingHost into Error and raises ErrUnsupported.
std::uint32_t CEventSocket::ResolveIfHostname(const std::string& host) {
    const std::uint32_t address = platform::inet_addr(host);
    if (address != platform::INADDR_NONE_VALUE) return address;
    // Connecting by name is not offered: the object passes through ResolvingHost into Error.
    m_enmState = sckResolvingHost;
    Trace::WriteTrace(6, Src("::ResolveIfHostname"), "State=ResolvingHost");
    m_enmState = sckError;
    RaiseError(ErrUnsupported, "CEventSocket::ResolveIfHostname", "Not Implemented yet");
}

void CEventSocket::ConnectToIP(std::uint32_t lngAddress, std::int32_t lngErrorCode) {
    const std::string source = Src(".ConnectToIP()");
    Trace::WriteTrace(6, source, "Start");
    // A non-zero code is reported through OnError with the state Error; Connect always passes 0.
    if (lngErrorCode != 0) {
        m_enmState = sckError;
        RaiseErrorEvent(lngErrorCode, Src(".ConnectToIP"), GetErrorDescription(lngErrorCode));
        return;
    }
    Trace::WriteTrace(6, source, std::string("isNT=") + (m_blnIsNT ? "True" : "False"));
    bool bound;
    // With m_blnIsNT true, or with LocaleHost empty, the bind is to any address.
    if (m_blnIsNT) {
        bound = BindInternal();
    } else if (!m_strLocaleHost.empty()) {
        bound = BindInternal(std::nullopt, Variant(m_strLocaleHost));
    } else {
        bound = BindInternal();
    }
    if (!bound) return;
    // Connecting lasts until FD_CONNECT arrives; PostSocket then reads the peer's address and sets
    // Connected.
    m_enmState = sckConnecting;
    Trace::WriteTrace(6, source, "State=" + StateName(m_enmState));
    const platform::SockAddrIn remote = Endpoint(lngAddress, m_lngRemotePort, Src(".ConnectToIP"));
    // A connect still under way reports WSAEWOULDBLOCK, which is not a failure. WSAEADDRNOTAVAIL
    // is thrown and leaves the state Connecting; any other error goes to OnError and sets Error.
    if (platform::connect(m_lngSocketHandle, remote) == platform::SOCKET_ERROR) {
        const int e = platform::WSAGetLastError();
        if (e != platform::WSAEWOULDBLOCK) {
            Trace::WriteTrace(5, source, "Error (" + Num(e) + ") " + GetErrorDescription(e));
            if (e == platform::WSAEADDRNOTAVAIL) {
                RaiseError(e, "CEventSocket::ConnectToIP()", GetErrorDescription(e));
            }
            m_enmState = sckError;
            RaiseErrorEvent(e, Src(".ConnectToIP"), GetErrorDescription(e));
        }
    }
    Trace::WriteTrace(6, source, "End");
}

void CEventSocket::Bind(const std::optional<Variant>& LocalPort, const std::optional<Variant>& LocalIP) {
    try {
        // Only from Closed. On success the socket is Open, which is the state a UDP read requires.
        RequireState(m_enmState == sckClosed, ".Bind()", Num(m_enmState));
    } catch (...) {
        RaiseAgain();
    }
    if (BindInternal(LocalPort, LocalIP)) {
        m_enmState = sckOpen;
        Trace::WriteTrace(6, Src(".Bind()"), "State=Open");
    }
}

bool CEventSocket::BindInternal(const std::optional<Variant>& LocalPort,
                                const std::optional<Variant>& LocalIP) {
    bool result = false;
    try {
        if (m_enmState == sckOpen) {
            Trace::WriteTrace(6, Src(".BindInternal()"), "State=Open");
            result = true;
        } else {
            std::int32_t port = m_lngLocalPort;
            if (LocalPort) {
                const std::optional<double> value = NumericValue(*LocalPort);
                if (!value) throw ErrorValue(ErrUnsupported, Src(".BindInternal"), kUnsupportedText);
                // Unlike Connect's remote port, 0 is accepted here: it asks for any free port.
                if (*value < 0 || *value > 65535)
                    throw ErrorValue(ErrInvalidArg, Src(".BindInternal"), kRangeText);
                port = ToLong(*value, Src(".BindInternal"));
            }
            std::string addressText = LocalIP ? ToText(*LocalIP, Src(".BindInternal")) : std::string();
            if (addressText.empty()) addressText = "0.0.0.0";
            std::string dotted;
            std::int32_t lookupError = 0;
            const std::uint32_t address = ResolveIfHostnameSync(addressText, dotted, lookupError);
            // A local address that does not resolve is reported as an invalid argument, whatever
            // the look-up's own error was.
            if (lookupError != 0) throw ErrorValue(ErrInvalidArg, Src(".BindInternal"), "Invalid argument");
            if (SocketExists()) {
                Trace::WriteTrace(6, Src(".BindInternal()"), ".sin_port=" + Num(port));
                const platform::SockAddrIn local = Endpoint(address, port, Src(".BindInternal"));
                if (platform::bind(m_lngSocketHandle, local) == platform::SOCKET_ERROR)
                    throw WinsockError(Src(".BindInternal"));
                m_strLocalIP = dotted;
                // A fixed port is stored as asked, and m_lngLocalPortBind stays 0, so LocalPort()
                // reports the fixed port.
                if (port != 0) {
                    m_lngLocalPort = port;
                } else {
                    std::int32_t error = 0;
                    const std::int32_t chosen = GetLocalPort(m_lngSocketHandle, error);
                    if (chosen == -1) throw ErrorValue(error, Src(".BindInternal"), GetErrorDescription(error));
                    m_lngLocalPortBind = chosen;
                }
                result = true;
            }
        }
    } catch (...) {
        RaiseAgain();
    }
    Trace::WriteTrace(result ? 6 : 5, Src(".BindInternal()"), "End");
    return result;
}

std::int32_t CEventSocket::GetLocalPort(platform::SOCKET socket, std::int32_t& lngError) {
    platform::SockAddrIn name;
    if (platform::getsockname(socket, &name) == platform::SOCKET_ERROR) {
        // Read before the trace item: writing it opens the trace file, which on Windows sets the
        // thread's last error (183 for a file that exists).
        lngError = platform::WSAGetLastError();
        Trace::WriteTrace(5, "CEventSocket::GetLocalPort()", "Error=" + Num(lngError));
        return -1;
    }
    return name.port;
}

void CEventSocket::Listen() {
    try {
        // From Closed or Open: binds if needed, then listens with a backlog of 5. PostSocket takes
        // no action on FD_ACCEPT.
        RequireState(m_enmState == sckClosed || m_enmState == sckOpen, ".Listen", "");
        if (SocketExists() && BindInternal()) {
            if (platform::listen(m_lngSocketHandle, 5) == platform::SOCKET_ERROR)
                throw WinsockError(Src(".Listen"));
            m_enmState = sckListening;
            Trace::WriteTrace(6, Src(".Listen()"), "State=Listening");
        }
    } catch (...) {
        RaiseAgain();
    }
}

std::uint32_t CEventSocket::ResolveIfHostnameSync(const std::string& host, std::string& strIP,
                                                  std::int32_t& lngErrorCode) {
    // Returns the address, with its dotted text in strIP. On failure it returns 1 with strIP empty
    // and lngErrorCode set, so callers test lngErrorCode, not the address. Empty text gives
    // WSAEAFNOSUPPORT. A name that resolves gives its first address; one that does not gives the
    // last Winsock error, or WSANO_DATA when that error is 0.
    try {
        if (host.empty()) {
            strIP.clear();
            lngErrorCode = platform::WSAEAFNOSUPPORT;
            return 1;
        }
        const std::uint32_t address = platform::inet_addr(host);
        if (address != platform::INADDR_NONE_VALUE) {
            strIP = host;
            lngErrorCode = 0;
            return address;
        }
        std::vector<std::uint32_t> addresses;
        if (platform::gethostbyname(host, addresses) == 0 && !addresses.empty()) {
            strIP = platform::inet_ntoa(addresses.front());
            lngErrorCode = 0;
            return addresses.front();
        }
        lngErrorCode = platform::WSAGetLastError();
        if (lngErrorCode == 0) lngErrorCode = platform::WSANO_DATA;
        strIP.clear();
        return 1;
    } catch (...) {
        const ErrorValue e = PendingError();
        Trace::WriteTrace(4, "CEventSocket::ResolveIfHostnameSync()",
                          "ERROR (" + Num(e.Number) + ") " + e.Description + " From " + e.Source);
        return 0;
    }
}

std::string CEventSocket::GetLocalHostName() {
    // Zero-filled, so a name shorter than the buffer ends in a NUL; strnlen stops at the buffer's
    // end when the name fills it.
    char buffer[256] = {};
    if (platform::gethostname(std::span<char>(buffer, sizeof buffer)) == platform::SOCKET_ERROR) {
        const int e = platform::WSAGetLastError();
        RaiseError(e, "CEventSocket::GetLocalHostName()", GetErrorDescription(e));
    }
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

// The first address the name resolves to. A failure raises the Winsock error, or WSANO_DATA when
// that error is 0.
std::string CEventSocket::GetIPFromHostName(const std::string& strHostName) {
    std::vector<std::uint32_t> addresses;
    if (platform::gethostbyname(strHostName, addresses) != 0 || addresses.empty()) {
        int e = platform::WSAGetLastError();
        if (e == 0) e = platform::WSANO_DATA;
        RaiseError(e, Src(".GetIPFromHostName"), GetErrorDescription(e));
    }
    return platform::inet_ntoa(addresses.front());
}

std::vector<std::string> CEventSocket::GetIPsFromHostName(const std::string& strHostName,
                                                          const std::string& strPort,
                                                          std::int16_t ipv) {
    // Every address text for the name in the family asked for: 4 gives IPv4, any other value IPv6.
    // An empty name is looked up as passive, which gives the local wildcard addresses. A failure
    // gives an empty list, not an error, and empty texts are dropped.
    std::vector<std::string> texts;
    const int family = ipv == 4 ? platform::WS_AF_INET : platform::WS_AF_INET6;
    const int flags = strHostName.empty() ? platform::WS_AI_PASSIVE : 0;
    if (platform::GetAddressTexts(strHostName, strPort, family, flags, texts) != 0) texts.clear();
    std::erase_if(texts, [](const std::string& t) { return t.empty(); });
    return texts;
}

bool CEventSocket::VerifyIPAddressFormat(const std::string& strIp) {
    // A dot appended: four parts and an empty fifth, never fewer fields than dots plus one.
    const std::vector<std::string> parts = platform::Split(strIp + ".", '.');
    if (parts.size() != 5) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        // Formatted with at least three digits, a part must give exactly three, and be at most 255.
        const std::optional<double> value = NumericValue(Variant(parts[i]));
        if (!value) return false;
        const double rounded = platform::RoundHalfEven(*value);
        // signbit turns away a negative zero: "-0" reads as -0.0, still -0.0 after rounding, and
        // is refused.
        if (rounded < 0 || std::signbit(rounded) || rounded > 999) return false;
        if (*value > 255) return false;
    }
    return true;
}

// ---------------------------------------------------------------- sending

void CEventSocket::SendData(const Variant& data) {
    // For UDP, the first send creates the socket and binds it to LocalPort (0: a port the system
    // picks), then sets Open. A datagram socket therefore needs no Connect or Bind first.
    const bool udp = m_enmProtocol == sckUDPProtocol;
    Trace::WriteTrace(6, Src(".SendData()"),
                      std::string("Protocol=") + (udp ? "UDP" : "TCP") + " State=" + StateName(m_enmState));
    // Opening the datagram socket is outside the handler: an error there has been traced by the
    // routine that raised it and goes up as it is, one item for one failure.
    if (udp) {
        if (!SocketExists()) return;
        if (!BindInternal()) return;
        Trace::WriteTrace(6, Src(".SendData()"), "State=Open");
        m_enmState = sckOpen;
    }
    try {
        // A TCP send requires Connected; a UDP socket that got this far is Open.
        if (!udp && m_enmState != sckConnected) throw ErrorValue(ErrBadState, Src(".SendData"), kBadStateText);
        const std::optional<ByteArray> bytes = ToBytes(data);
        if (!bytes) throw ErrorValue(ErrUnsupported, Src(".SendData"), kUnsupportedText);
        // An empty string or array returns without touching the buffer.
        if (bytes->empty()) return;
        if (const std::string* text = std::get_if<std::string>(&data); text && Trace::IsTraceEnabled(4)) {
            const ByteArray codes(text->begin(), text->end());
            Trace::WriteTrace(6, "CEventSocket::SendData()", "to-send-b: " + JoinBytes(codes));
            Trace::WriteTrace(6, "CEventSocket::SendData()", "to-send-a: " + JoinBytes(*bytes));
        }
        // Only a send that finds the buffer empty starts the transfer. Bytes added while earlier
        // ones still wait are sent when FD_WRITE resumes SendBufferedDataTCP. SendBufferedDataUDP
        // empties the buffer, so each UDP call sends at once.
        const bool wasEmpty = m_bytSendBuffer.empty();
        m_bytSendBuffer.insert(m_bytSendBuffer.end(), bytes->begin(), bytes->end());
        if (wasEmpty) SendBufferedData();
    } catch (...) {
        RaiseAgain();
    }
}

void CEventSocket::SendBufferedData() {
    if (m_enmProtocol == sckUDPProtocol) {
        SendBufferedDataUDP();
    } else {
        SendBufferedDataTCP();
    }
}

// RemoteHost is resolved again on every send, then the whole buffer goes out as one datagram. A
// host that does not resolve empties the buffer and throws; an empty RemoteHost gives the
// address-family error. A failed sendto is not thrown: it goes to OnError and leaves the state
// Error.
void CEventSocket::SendBufferedDataUDP() {
    const std::string source = "CEventSocket::SendBufferedDataUDP()";
    try {
        std::string dotted;
        std::int32_t lookupError = 0;
        const std::uint32_t address = ResolveIfHostnameSync(m_strRemoteHost, dotted, lookupError);
        if (lookupError != 0) {
            m_bytSendBuffer.clear();
            if (lookupError == platform::WSAEAFNOSUPPORT) {
                throw ErrorValue(lookupError, "CEventSocket::SendBufferedDataUDP",
                                 "Address family not supported by protocol family.");
            }
            throw ErrorValue(ErrInvalidArg, "CEventSocket::SendBufferedDataUDP", "Invalid argument");
        }
        // Moved out before the send, so the buffer is empty even when Endpoint or sendto fails.
        const ByteArray bytes = std::move(m_bytSendBuffer);
        m_bytSendBuffer.clear();
        Trace::WriteTrace(6, source, "sendto UDP Data");
        const platform::SockAddrIn to =
            Endpoint(address, m_lngRemotePort, "CEventSocket::SendBufferedDataUDP");
        const int result = platform::sendto(m_lngSocketHandle, bytes, 0, to);
        if (result == platform::SOCKET_ERROR) {
            const int e = platform::WSAGetLastError();
            // The error event runs before the state changes, so OnError still sees the state the
            // socket had when the send failed.
            RaiseErrorEvent(e, source, GetErrorDescription(e));
            m_enmState = sckError;
        }
        Trace::WriteTrace(6, source, "End -> " + Num(result));
    } catch (...) {
        RaiseAgain();
    }
}

void CEventSocket::SendBufferedDataTCP() {
    // Sends in chunks of at most m_lngSendBufferLen while Connected, dropping from the front
    // whatever each send took. Example: 10,000 bytes with a send size of 8,192 offer 8,192 first;
    // if all are taken, 1,808 remain for the next turn. Once the buffer empties, OnSendProgress
    // gets the total sent in this call, then OnSendComplete runs.
    const std::string source = "CEventSocket::SendBufferedDataTCP()";
    try {
        int result = 0;
        std::int32_t sent = 0;
        // result becomes -1 (SOCKET_ERROR) after a failed send that is not WSAEWOULDBLOCK, and the
        // loop ends there; the state is then Error too.
        while (!m_bytSendBuffer.empty() && result != -1 && m_enmState == sckConnected) {
            std::size_t n = m_bytSendBuffer.size();
            if (Trace::IsTraceEnabled(4))
                Trace::WriteTrace(6, source, "to-send-b: " + JoinBytes(m_bytSendBuffer));
            if (m_lngSendBufferLen > 0 && n > static_cast<std::size_t>(m_lngSendBufferLen))
                n = static_cast<std::size_t>(m_lngSendBufferLen);
            const std::span<const std::uint8_t> chunk(m_bytSendBuffer.data(), n);
            if (Trace::IsTraceEnabled(4)) Trace::WriteTrace(6, source, "to-send-a: " + JoinBytes(chunk));
            if (m_enmState != sckConnected) {
                Trace::WriteTrace(5, Src(".SendBufferedDataTCP()"),
                                  "State <> Connected (" + StateName(m_enmState) + ")");
                return;
            }
            Trace::WriteTrace(6, source, "send TCP Data");
            result = platform::send(m_lngSocketHandle, chunk, 0);
            if (result != platform::SOCKET_ERROR) {
                sent += result;
                Trace::WriteTrace(6, source,
                                  "send " + Num(result) + " chars of " + Num(static_cast<std::int64_t>(m_bytSendBuffer.size())));
                // The send took everything left, so the buffer is empty; otherwise only its first
                // result bytes go.
                if (m_bytSendBuffer.size() <= static_cast<std::size_t>(result)) {
                    m_bytSendBuffer.clear();
                    if (OnSendProgress) OnSendProgress(sent, 0);
                    sent = 0;
                    if (OnSendComplete) OnSendComplete();
                } else {
                    m_bytSendBuffer.erase(m_bytSendBuffer.begin(), m_bytSendBuffer.begin() + result);
                }
            } else {
                const int e = platform::WSAGetLastError();
                // Every failed send, WSAEWOULDBLOCK included, goes to OnError first.
                RaiseErrorEvent(e, "CEventSocket::SendBufferedData", GetErrorDescription(e));
                if (e != platform::WSAEWOULDBLOCK) {
                    m_enmState = sckError;
                } else {
                    // The progress report carries the bytes sent so far in this call and the bytes
                    // still waiting.
                    if (sent > 0)
                        OnSendProgress ? OnSendProgress(sent, static_cast<std::int32_t>(m_bytSendBuffer.size()))
                                       : void();
                    // The system's buffer is full: the write notification goes on with the rest
                    // instead of retrying here, which would keep the message loop waiting.
                    return;
                }
            }
        }
    } catch (...) {
        RaiseAgain();
    }
}

// ---------------------------------------------------------------- receiving

std::int32_t CEventSocket::RecvDataToBuffer() {
    // TCP only: appends what one recv returns to m_bytRecvBuffer. Each read takes at most the size
    // ProcessOptions found, or 8,192 bytes when that size is unknown. A recv of 0 appends nothing
    // and returns 0, which PostSocket does not announce.
    const std::size_t size = m_lngRecvBufferLen > 0 ? static_cast<std::size_t>(m_lngRecvBufferLen) : 8192;
    ByteArray chunk(size);
    const int n = platform::recv(m_lngSocketHandle, chunk, 0);
    // A failed read sets Error and throws; PostSocket traces the error.
    if (n == platform::SOCKET_ERROR) {
        m_enmState = sckError;
        throw WinsockError("CEventSocket::RecvDataToBuffer");
    }
    m_bytRecvBuffer.insert(m_bytRecvBuffer.end(), chunk.begin(), chunk.begin() + n);
    return n;
}

std::int32_t CEventSocket::GetBufferLenUDP() {
    std::uint32_t count = 0;
    // A failed ioctl reads as 0, nothing waiting. The count is capped at the largest int32.
    if (platform::ioctlsocket(m_lngSocketHandle, platform::WS_FIONREAD, &count) != 0) return 0;
    return count > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(count);
}

// Peeks one byte. recv returns 0 only for a zero-length datagram at the head, so true means an
// empty datagram waits. A failed peek returns SOCKET_ERROR and gives false.
bool CEventSocket::EmptyDatagramWaits() {
    std::uint8_t scratch[1];
    return platform::recv(m_lngSocketHandle, scratch, platform::WS_MSG_PEEK) == 0;
}

// Reads the head datagram without peeking; the part that does not fit the one-byte buffer is lost
// with it, so one call drops one whole datagram. The flag tells PostSocket's Discard that the
// datagram is gone.
void CEventSocket::EmptyBuffer() {
    std::uint8_t scratch[1];
    (void)platform::recv(m_lngSocketHandle, scratch, 0);
    m_blnDatagramDiscarded = true;
}

// The checks GetData and PeekData share. nullopt: nothing to read (UDP with nothing waiting).
// Otherwise the maximum length to hand on: -1 when none was given. available: the bytes waiting,
// asked once here for the whole read.
std::optional<std::int32_t> CEventSocket::CheckReadArguments(const std::string& routine,
                                                             const std::optional<Variant>& maxLen,
                                                             std::int32_t& available) {
    // A UDP read needs Open and a TCP read Connected. A maxLen that is not numeric falls back to
    // all that waits, and a negative one is refused; RecvData handles 0.
    available = 0;
    if (m_enmProtocol == sckUDPProtocol) {
        if (m_enmState != sckOpen) throw ErrorValue(ErrBadState, Src(routine), kBadStateText);
        available = GetBufferLenUDP();
        // With nothing waiting on a datagram socket, GetData and PeekData return 0 and leave data
        // untouched.
        if (available == 0) return std::nullopt;
    } else {
        if (m_enmState != sckConnected) throw ErrorValue(ErrBadState, Src(routine), kBadStateText);
        available = static_cast<std::int32_t>(m_bytRecvBuffer.size());
    }
    if (!maxLen) return -1;
    const std::optional<double> value = NumericValue(*maxLen);
    if (!value) return available;
    if (*value < 0) throw ErrorValue(ErrInvalidArg, Src(routine), kRangeText);
    return ToLong(*value, Src(routine));
}

std::int32_t CEventSocket::GetData(Variant& data, const std::optional<Variant>& varType,
                                   const std::optional<Variant>& maxLen,
                                   const std::string& dati_preesistenti) {
    // On a datagram socket a read is a peek: the datagram stays queued, and PostSocket discards it
    // once OnDataArrival returns. For TCP the bytes leave m_bytRecvBuffer, and dati_preesistenti
    // goes in front of them, but only when no maxLen is given.
    try {
        std::int32_t available = 0;
        const std::optional<std::int32_t> limit = CheckReadArguments(".GetData", maxLen, available);
        if (!limit) return 0;
        const std::optional<Variant> length =
            *limit < 0 ? std::nullopt : std::optional<Variant>(Variant(*limit));
        if (m_enmProtocol == sckUDPProtocol) return PeekData(data, varType, length);
        return RecvData(data, false, varType, length, dati_preesistenti, available);
    } catch (...) {
        RaiseAgain();
    }
}

std::int32_t CEventSocket::PeekData(Variant& data, const std::optional<Variant>& varType,
                                    const std::optional<Variant>& maxLen) {
    // Same checks as GetData; the bytes stay where they are, in the system's queue for UDP and in
    // m_bytRecvBuffer for TCP.
    try {
        std::int32_t available = 0;
        const std::optional<std::int32_t> limit = CheckReadArguments(".PeekData", maxLen, available);
        if (!limit) return 0;
        const std::optional<Variant> length =
            *limit < 0 ? std::nullopt : std::optional<Variant>(Variant(*limit));
        return RecvData(data, true, varType, length, std::string(), available);
    } catch (...) {
        RaiseAgain();
    }
}

// available: the bytes waiting as the caller's checks found them; nothing has been read since.
std::int32_t CEventSocket::RecvData(Variant& data, bool blnPeek, const std::optional<Variant>& varType,
                                    const std::optional<Variant>& maxLen, const std::string& prefix,
                                    std::int32_t available) {
    // The kind read is the data's own type when it holds a value, else varType, else a byte array.
    // Strings and arrays take all that waits or up to maxLen, while fixed kinds need their full
    // size. The result is the count read; for UDP that is the datagram's real length, which may be
    // below the waiting count.
    const std::string source = "CEventSocket::RecvData";
    try {
        const bool udp = m_enmProtocol == sckUDPProtocol;
        std::int32_t kind = vbByteArray;
        if (!std::holds_alternative<std::monostate>(data)) {
            kind = VarType(data);
        } else if (varType) {
            kind = ToLong(*varType, source);
        }
        std::int32_t n = 0;
        BuildResult built;
        if (kind == vbString || kind == vbByteArray) {
            if (!maxLen) {
                // Nothing waiting gives an empty byte array, even when a string was asked for.
                if (available == 0) {
                    data = ByteArray{};
                    return 0;
                }
                n = available;
                built = BuildArray(n, blnPeek, prefix);
            } else {
                const std::int32_t limit = ToLong(*maxLen, source);
                // A maxLen of 0 on a datagram socket throws away the head datagram and raises
                // WSAEMSGSIZE; on TCP it returns 0.
                if (limit == 0 || available == 0) {
                    data = ByteArray{};
                    if (udp) {
                        EmptyBuffer();
                        throw ErrorValue(platform::WSAEMSGSIZE, source, "Message too long.");
                    }
                    return 0;
                }
                // 100 bytes waiting read 40 with a maxLen of 40 and 100 with a maxLen of 500. On
                // UDP, a maxLen of 40 against a 100-byte datagram puts its first 40 bytes in data
                // and then raises WSAEMSGSIZE.
                n = limit > available ? available : limit;
                built = BuildArray(n, blnPeek, std::string());
            }
            // On a WSAEMSGSIZE, n stays at the length requested.
            if (udp && built.error == 0) n = static_cast<std::int32_t>(built.bytes.size());
            if (kind == vbString) {
                data = modEventSocket::ByteArrayToString(built.bytes);
            } else {
                data = built.bytes;
            }
        } else if (const std::int32_t size = FixedSize(kind); size > 0) {
            // With fewer bytes waiting than the kind's size, the result is 0, nothing is read and
            // data is untouched.
            if (available < size) return 0;
            n = size;
            built = BuildArray(size, blnPeek, std::string());
            data = DecodeFixed(kind, built.bytes);
        } else {
            throw ErrorValue(ErrUnsupported, source, kUnsupportedText);
        }
        if (built.error != 0) throw ErrorValue(built.error, source, GetErrorDescription(built.error));
        return n;
    } catch (...) {
        RaiseAgain();
    }
}

CEventSocket::BuildResult CEventSocket::BuildArray(std::int32_t n, bool blnPeek, const std::string& prefix) {
    BuildResult result;
    if (m_enmProtocol == sckUDPProtocol) {
        // One read takes one datagram, whatever the waiting count said: on Windows that count is the
        // bytes of every datagram waiting, so a buffer of its size would grow with the backlog. No
        // datagram is larger than 65,535 bytes: it is read into a buffer of that size, one for all
        // the sockets of the thread (a buffer per socket would cost 64 KiB for each request of a
        // wide discovery), and the result keeps the datagram's bytes only.
        constexpr std::size_t kLargestDatagram = 65535;
        thread_local ByteArray datagram(kLargestDatagram);
        // At most n bytes, and never more than the buffer holds: a waiting count of 200,000 still
        // reads at most 65,535.
        const std::size_t room = std::min(static_cast<std::size_t>(n), kLargestDatagram);
        platform::SockAddrIn from;
        const int got = platform::recvfrom(m_lngSocketHandle, std::span<std::uint8_t>(datagram.data(), room),
                                           blnPeek ? platform::WS_MSG_PEEK : 0, &from);
        if (got == platform::SOCKET_ERROR) {
            result.error = platform::WSAGetLastError();
            // A datagram longer than the read fills it all: those bytes are the value; any other
            // failure read nothing.
            if (result.error == platform::WSAEMSGSIZE)
                result.bytes.assign(datagram.begin(), datagram.begin() + static_cast<std::ptrdiff_t>(room));
            else
                result.bytes.assign(room, 0);
        } else {
            result.bytes.assign(datagram.begin(), datagram.begin() + got);
        }
        // The sender's address and port replace RemoteHostIP and RemotePort, and RemoteHost is
        // emptied. A later send has to set RemoteHost again; otherwise it fails with the
        // address-family error.
        SetRemoteFromAddress(from.address, from.port);
        return result;
    }
    // TCP: the prefix first, then up to n bytes from the buffer; only a read that is not a peek
    // removes them.
    const std::size_t count = std::min(static_cast<std::size_t>(n), m_bytRecvBuffer.size());
    result.bytes.assign(prefix.begin(), prefix.end());
    result.bytes.insert(result.bytes.end(), m_bytRecvBuffer.begin(), m_bytRecvBuffer.begin() + count);
    if (!blnPeek) m_bytRecvBuffer.erase(m_bytRecvBuffer.begin(), m_bytRecvBuffer.begin() + count);
    return result;
}

void CEventSocket::SetRemoteFromAddress(std::uint32_t address, std::uint16_t port) {
    m_lngRemotePort = port;
    m_strRemoteHostIP = platform::inet_ntoa(address);
    m_strRemoteHost.clear();
}

// ---------------------------------------------------------------- preset bytes

void CEventSocket::Imposta_dati_in_buffer(std::uint8_t valore, std::span<const std::uint8_t> Ptr) {
    // Keeps the first valore bytes of Ptr. A valore above Ptr's length raises a runtime error, and
    // 0 stores the length only, leaving earlier preset bytes in place.
    if (valore > Ptr.size()) throw ErrorValue::Runtime(9, Src(".Imposta_dati_in_buffer"));
    m_bytPresetLen = valore;
    if (valore != 0) m_arrPresetData.assign(Ptr.begin(), Ptr.begin() + valore);
}

std::string CEventSocket::Esporta_dati_in_buffer() const {
    // The preset bytes as text while the length is at least 1; after a preset of 0 the result is
    // empty.
    if (m_bytPresetLen >= 1) return modEventSocket::ByteArrayToString(m_arrPresetData);
    return std::string();
}

// ---------------------------------------------------------------- notifications

platform::LRESULT CEventSocket::WndProc(platform::HWND, std::uint32_t uMsg, platform::WPARAM wParam,
                                        platform::LPARAM lParam) {
    // Entry point for the notification messages. For RESOLVE_MESSAGE, wParam is the look-up handle
    // and the high word of lParam the error; for SOCKET_MESSAGE, the low word is the event and the
    // high word the error. Nothing escapes to the dispatch: a failure is traced at level 4 and 0
    // returned.
    try {
        if (uMsg == modEventSocket::RESOLVE_MESSAGE) {
            PostResolution(static_cast<std::int32_t>(wParam), modEventSocket::HiWord(lParam));
        } else if (uMsg == modEventSocket::SOCKET_MESSAGE) {
            PostSocket(modEventSocket::LoWord(lParam), modEventSocket::HiWord(lParam));
        }
    } catch (...) {
        Trace::WriteTrace(4, Src(".WndProc"),
                          std::string("Callback type ") +
                              (uMsg == modEventSocket::RESOLVE_MESSAGE ? "RESOLVE_MESSAGE" : "SOCKET_MESSAGE") +
                              " wParam=" + Num(static_cast<std::intptr_t>(wParam)) + " lParam=" + Num(lParam));
    }
    return 0;
}

void CEventSocket::PostSocket(std::int32_t lngEventID, std::int32_t lngErrorCode) {
    const std::string source = Src(".PostSocket()");
    try {
        // An error code in the notification puts the socket in Error and goes to OnError, whatever
        // the event.
        if (lngErrorCode != 0) {
            m_enmState = sckError;
            RaiseErrorEvent(lngErrorCode, Src(".PostSocket"), GetErrorDescription(lngErrorCode));
            return;
        }
        // Event ids outside 1 to 32 are ignored.
        if (lngEventID < 1 || lngEventID > 32) return;
        const bool udp = m_enmProtocol == sckUDPProtocol;
        switch (lngEventID) {
        case platform::FD_READ:
            if (udp && m_enmState == sckOpen) {
                // The datagram goes whether or not the handler read it, and even if it failed;
                // once only: a read that threw it away already must not take the next one too.
                // A handler that processes messages again nests a dispatch with a flag of its own.
                // Winsock may notify again when nothing waits (two receives in one handler bring
                // two notifications): one that saw no bytes takes only an empty datagram, never
                // one that has just arrived unseen.
                struct Discard {
                    // outer is the flag of the dispatch this one is nested in; it is put back at
                    // the end.
                    CEventSocket* self;
                    bool outer;
                    bool sawBytes = false;
                    // Runs on every way out of the case, an exception from OnDataArrival included.
                    // It does nothing on a closed socket or when a read already discarded the
                    // datagram.
                    ~Discard() {
                        if (self->m_lngSocketHandle != platform::INVALID_SOCKET && !self->m_blnDatagramDiscarded) {
                            if (sawBytes || self->EmptyDatagramWaits()) self->EmptyBuffer();
                        }
                        self->m_blnDatagramDiscarded = outer;
                    }
                } discard{this, m_blnDatagramDiscarded};
                m_blnDatagramDiscarded = false;
                const std::int32_t n = GetBufferLenUDP();
                // An empty datagram at the head has nothing to announce, even where the count
                // covers the datagrams behind it (Windows counts every datagram waiting).
                discard.sawBytes = n > 0 && !EmptyDatagramWaits();
                // OnDataArrival gets the waiting count, which on Windows may cover several
                // datagrams; a read through GetData takes one of them.
                if (discard.sawBytes && OnDataArrival) OnDataArrival(n);
            } else if (!udp && m_enmState == sckConnected) {
                // TCP: the bytes are moved into m_bytRecvBuffer first, and the handler is told the
                // whole buffer's size, not this read's.
                const std::int32_t n = RecvDataToBuffer();
                if (n >= 1 && OnDataArrival) OnDataArrival(static_cast<std::int32_t>(m_bytRecvBuffer.size()));
            } else {
                Trace::WriteTrace(5, source,
                                  std::string("lngEventID=FD_READ Protocol=") + (udp ? "UDP" : "TCP") +
                                      " State=" + StateName(m_enmState));
            }
            break;
        case platform::FD_WRITE:
            // The system's buffer has room again, so sending resumes with what SendBufferedDataTCP
            // left behind.
            if (m_enmState == sckConnected) {
                if (!m_bytSendBuffer.empty()) SendBufferedData();
            } else {
                Trace::WriteTrace(5, source, "lngEventID=FD_WRITE State=" + StateName(m_enmState));
            }
            break;
        case platform::FD_ACCEPT:  // connections are not accepted
            if (m_enmState != sckListening) {
                Trace::WriteTrace(5, source, "lngEventID=FD_ACCEPT State=" + StateName(m_enmState));
            }
            break;
        case platform::FD_CONNECT:
            // A connect under way has finished: the peer's address and port are read when
            // getpeername succeeds, then Connected and OnConnect.
            if (m_enmState == sckConnecting) {
                platform::SockAddrIn peer;
                if (platform::getpeername(m_lngSocketHandle, &peer) == 0) {
                    m_lngRemotePort = peer.port;
                    m_strRemoteHostIP = platform::inet_ntoa(peer.address);
                }
                m_enmState = sckConnected;
                Trace::WriteTrace(6, source, "State=" + StateName(m_enmState));
                if (OnConnect) OnConnect();
            } else {
                Trace::WriteTrace(5, source, "lngEventID=FD_CONNECT State=" + StateName(m_enmState));
            }
            break;
        case platform::FD_CLOSE:
            // The peer closed: the state becomes Closing and OnCloseSck runs; the object stays
            // Closing until CloseSck.
            if (m_enmState == sckConnected) {
                m_enmState = sckClosing;
                Trace::WriteTrace(6, source, "State=" + StateName(m_enmState));
                if (OnCloseSck) OnCloseSck();
            } else {
                Trace::WriteTrace(5, source, "lngEventID=FD_CLOSE State=" + StateName(m_enmState));
            }
            break;
        default:
            break;
        }
    } catch (...) {
        // A failure while handling a notification is traced at level 4 and goes no further.
        const ErrorValue e = PendingError();
        Trace::WriteTrace(4, source, "Error (" + Num(e.Number) + ") " + e.Description);
    }
}

void CEventSocket::PostResolution(std::int32_t lngAsynHandle, std::int32_t lngErrorCode) {
    // Nothing happens beyond a trace when the state is not ResolvingHost; in ResolvingHost the
    // notice is dropped without a trace.
    if (m_enmState != sckResolvingHost) {
        Trace::WriteTrace(6, Src(".PostResolution(" + Num(lngAsynHandle) + ", " + Num(lngErrorCode) + ")"),
                          "State=" + StateName(m_enmState));
    }
}
