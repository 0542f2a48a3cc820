/*
 * Runs the encrypted TCP exchange with one station over an event-driven socket. Connect checks and
 * resolves the host, then tries to connect up to CONNECT_ATTEMPTS times. SendRequest encrypts with
 * the current brand's texts from the brand table, frames and sends the message, then waits. The
 * waits go through WaitUntil, which handles pending notifications, so SocketTCP_DataArrival and
 * TrattaRispostaTCP run inside them and fill the answer buffer and flag that SendRequest polls.
 */
#include "discovery/ExtendedQuery.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <random>

#include "cipher/modCrypter.h"
#include "discovery/BrandTable.h"
#include "discovery/ClientTrace.h"
#include "net/CEventSocket.h"
#include "net/modEventSocket.h"
#include "platform/Conversions.h"
#include "platform/MessageLoop.h"
#include "platform/System.h"
#include "trace/Trace.h"

using clienttrace::ErrorText;
using clienttrace::Src;

namespace {

// The request's random field draws from a sequence that is never seeded, as the original did.
std::mt19937& RandomSequence() {
    // Default-constructed and never seeded, so every run draws the same sequence of request
    // numbers.
    static std::mt19937 generator;
    return generator;
}

// Handles the notifications that come until `done` holds or the end that deadline() gives (asked
// again after each pass) has come. The wait is measured on the clock, never counted in slices: on
// Windows a timed wait lasts at least a timer tick (15.6 ms), so 300 slices of 10 ms would last
// 4.7 s instead of 3.
template <typename Deadline, typename Done>
void WaitUntil(Deadline deadline, Done done) {
    // The deadline is recomputed after each pass, so a TimeOut changed by a handler moves the end
    // of a wait already running. If done already holds on entry, nothing is waited.
    for (auto end = deadline(); !done() && platform::System().Now() < end; end = deadline()) {
        platform::WaitForEvents(end);
        platform::DoEvents();
    }
}

// The end of a wait of `slices` slices of 10 ms from `start`; none below one slice.
std::chrono::steady_clock::time_point SlicesFrom(std::chrono::steady_clock::time_point start, std::int32_t slices) {
    // A negative count clamps to zero, which ends the wait at start. 300 slices give 3000 ms.
    return start + std::chrono::milliseconds(10 * std::max<std::int64_t>(slices, 0));
}

}  // namespace

// The answer is reset first, so GetAnswer returns one NUL byte before any request. The handler
// captures this, and the socket it is attached to is owned by the object.
ExtendedQuery::ExtendedQuery(const BrandTable& brands) : m_Brands(brands) {
    ClearAnswer();
    SocketTCP = std::make_unique<CEventSocket>();
    SocketTCP->OnDataArrival = [this](std::int32_t bytesTotal) { SocketTCP_DataArrival(bytesTotal); };
}

ExtendedQuery::~ExtendedQuery() = default;

void ExtendedQuery::ShortBrandCode(const std::string& strValue) { m_strShortBrandCode = platform::UCase(strValue); }

void ExtendedQuery::ProductCode(const std::string& strValue) { m_strProductCode = platform::UCase(strValue); }

std::string ExtendedQuery::GetBrandKeyHex() const { return m_Brands.GetBrandKeyHex(m_strShortBrandCode); }

std::string ExtendedQuery::GetBrandIvHex() const { return m_Brands.GetBrandIvHex(m_strShortBrandCode); }

void ExtendedQuery::WaitMs(std::int32_t lngMs) {
    // Integer division drops the remainder: 1005 ms makes 100 slices, while 9 ms or a small
    // negative value makes none and returns at once.
    const std::int32_t n = lngMs / 10;
    // The slice count must fit 16 bits, so 327680 ms or more raises error 6 before any waiting.
    if (n > std::numeric_limits<std::int16_t>::max() || n < std::numeric_limits<std::int16_t>::min())
        throw ErrorValue::Runtime(6, Src(".WaitMs"));
    if (n < 1) return;
    const auto end = SlicesFrom(platform::System().Now(), n);
    // done never holds, so this wait always lasts its whole span while notifications are handled.
    WaitUntil([end] { return end; }, [] { return false; });
}

std::int16_t ExtendedQuery::Connect(const std::string& Host_Port) {
    const std::string source = Src(".Connect()");
    std::int16_t code = 0;
    std::int32_t retries = 0;
    try {
        Trace::WriteTrace(3, source, "Host_Port = [" + Host_Port + "]");
        // Codes: -210 for an empty argument, -211 for a bad host or port, -201 when every attempt
        // fails, -298 when an ErrorValue escapes.
        if (Host_Port.empty()) {
            code = -210;
        } else {
            std::string host;
            std::string portText;
            const auto colon = Host_Port.find(':');
            // Without a colon, host and portText stay empty, so a bare name is refused as -211.
            // "host:80" splits into "host" and "80".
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
                // A name that is not an IP address gets resolved. A failed lookup clears host, so
                // the second format check refuses it with -211 instead of the error ending the
                // call.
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
                        // TimeOut / 10 slices of 10 ms, the limit read again at each test.
                        const auto start = platform::System().Now();
                        // With the default TimeOut of 3000 this allows 300 slices (3 s), ending
                        // early once the state leaves sckConnecting.
                        WaitUntil([&] { return SlicesFrom(start, m_lngTimeOut / 10); },
                                  [&] { return SocketTCP->State() != sckConnecting; });
                        if (SocketTCP->State() == sckConnected) {
                            code = 0;
                        } else {
                            // Every failed attempt pauses, the last one included. Three failures
                            // return -201 with retries at 3, after three pauses.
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
    // retries counts failed attempts, so success on the second try is traced as "ReturnCode=0
    // after 1 retry".
    if (retries != 0) text += " after " + std::to_string(retries) + " retry";
    Trace::WriteTrace(code == 0 ? 3 : 2, source, text);
    return code;
}

bool ExtendedQuery::IsConnectedTCP() const { return SocketTCP && SocketTCP->State() == sckConnected; }

std::int16_t ExtendedQuery::Disconnect() {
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

std::int16_t ExtendedQuery::SendRequest(std::string Message, std::string& Answer) {
    const std::string source = Src(".SendRequest()");
    std::int16_t code = 0;
    std::int32_t cryptCode = 0;
    try {
        // Codes: -310 for an empty message, -396 when not connected, -395 when encryption fails,
        // -397 when no answer comes in time, -398 when an ErrorValue is caught.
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
                // Only missing or unusable key material is kept for KeyProblem. Other cipher
                // failures give -395 without touching it, and a later success leaves it set.
                if (cryptCode == modCrypter::CRYPT_ERR_NO_KEY_MATERIAL || cryptCode == modCrypter::CRYPT_ERR_BAD_IV ||
                    cryptCode == modCrypter::CRYPT_ERR_BAD_KEY)
                    m_lngKeyProblem = cryptCode;
            } else {
                const std::string frame = std::string("\xFF\xFE") + modCrypter::BytesToText(cipher) + "\xFF\xFE";
                // The reset must come before the send. The handler can run during the wait, and a
                // flag left set by an earlier chunk would end that wait at once.
                BeginAnswer();
                SocketTCP->SendData(Variant(frame));
                // TimeOut / 10 + 1 slices of 10 ms, or until the answer is in.
                const auto start = platform::System().Now();
                // One slice longer than the connect wait: 3000 ms gives 301 slices, or 3.01 s.
                WaitUntil([&] { return SlicesFrom(start, m_lngTimeOut / 10 + 1); },
                          [this] { return m_blnAnswerReceived; });
                // A chunk that was empty or could not be decrypted still sets the flag. In that
                // case this returns 0 with the reset answer of one NUL byte.
                if (m_blnAnswerReceived) Answer = m_strAnswerBuffer;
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

void ExtendedQuery::SocketTCP_DataArrival(std::int32_t bytesTotal) {
    const std::string source = Src(".SocketTCP_DataArrival()");
    try {
        Trace::WriteTrace(3, source, "bytesTotal = [" + std::to_string(bytesTotal) + "]");
        Variant data;
        SocketTCP->GetData(data, std::nullopt, std::nullopt, std::string());
        // Data that is not a byte array is passed on as an empty string, which TrattaRispostaTCP
        // treats as an empty chunk.
        const ByteArray* bytes = std::get_if<ByteArray>(&data);
        TrattaRispostaTCP(bytes ? modEventSocket::ByteArrayToString(*bytes) : std::string());
    } catch (const ErrorValue& e) {
        Trace::WriteTrace(1, source, ErrorText(e));
    }
}

void ExtendedQuery::TrattaRispostaTCP(const std::string& data) {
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
            // A two-byte chunk that is just 0xFF 0xFE matches both ends on the same bytes. The n
            // >= 4 test sends it down the plain-text path instead.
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
                    // Only the status is traced. The answer is then reset below rather than kept.
                    Trace::WriteTrace(2, source, "UnCrypt Error " + std::to_string(status));
                }
            } else {
                usable = true;
                bytes = data;
            }
        }
        if (usable) {
            // A buffer of exactly one byte, the size ClearAnswer leaves, is replaced. Any other
            // buffer is appended to, so the chunks of one answer join up.
            if (m_strAnswerBuffer.size() == 1) m_strAnswerBuffer = bytes;
            else m_strAnswerBuffer += bytes;
        } else {
            ClearAnswer();
        }
        // Set for every chunk handled, usable or not, and this is what ends SendRequest's wait.
        m_blnAnswerReceived = true;
    } catch (const ErrorValue& e) {
        Trace::WriteTrace(1, source, ErrorText(e));
    }
}

std::string ExtendedQuery::BuildGetpRequest() {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    // The draw lies in [0, 1), so the value runs from 0 to 255. For example, 0.5 gives 127.5 + 0.9
    // = 128.4, which truncates to 128.
    const int random = static_cast<int>(uniform(RandomSequence()) * 255 + 0.9);
    const platform::DateTime today = platform::System().LocalTime();
    std::string date;
    platform::AppendZeroPadded(date, today.Year, 4);
    platform::AppendZeroPadded(date, today.Month, 2);
    platform::AppendZeroPadded(date, today.Day, 2);
    // Eleven fields: the product code is the ninth, followed by an empty field and the eight-digit
    // date.
    return "GETP;-123456789;" + std::to_string(random) + ";1;0;1;0;1;" + m_strProductCode + ";;" + date;
}

std::string ExtendedQuery::QueryServerInfo() {
    std::string result;
    try {
        std::string answer;
        if (SendRequest(BuildGetpRequest(), answer) != 0) return result;
        const std::string text = GetAnswer();
        // The reset answer of one NUL byte, like any text shorter than four characters, fails this
        // test.
        if (text.compare(0, 4, "INFO") != 0) return result;
        // The five extra separators pad the text so that field 5 can be indexed even in a short
        // INFO answer.
        const std::vector<std::string> fields = platform::Split(text + ";;;;;", ';');
        const std::string& list = fields[5];
        if (list.empty()) return result;
        const std::vector<std::string> parts = platform::Split(list, '|');
        // The list must be made of whole triples. "A|x|y|B|x|y" yields "A;B", while "A|x" yields
        // an empty result.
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

void ExtendedQuery::BeginAnswer() {
    m_blnAnswerReceived = false;
    ClearAnswer();
}

// One NUL byte marks the reset state, which TrattaRispostaTCP checks for by size.
void ExtendedQuery::ClearAnswer() { m_strAnswerBuffer.assign(1, '\0'); }
