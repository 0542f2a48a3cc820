#pragma once
// ExtendedQuery: the encrypted TCP exchange with one protection station. Connect to a host and
// port, send one request framed by 0xFF 0xFE at both ends and encrypted with the brand's key, wait
// for the answer ("GETP" / "INFO" for the product list), close. The discovery client owns one and
// lends it its brand table; the client's own Connect, SendRequest, ... pass through to it.
//
// Everything runs on the thread that owns the object. The waits process pending socket
// notifications, so the answer handler runs inside Connect and SendRequest. Not re-entrant: a
// request started from a handler during a wait would reset the buffer of the first.
//
// Trace items keep the client's name as their source ("ProtectionManager.Connect()", ...): the
// exchange is the client's, whoever holds its state.
#include <cstdint>
#include <memory>
#include <string>

class BrandTable;
class CEventSocket;

class ExtendedQuery {
public:
    // The table must outlive the query; it is read for the key texts at each request and answer.
    explicit ExtendedQuery(const BrandTable& brands);
    ~ExtendedQuery();
    ExtendedQuery(const ExtendedQuery&) = delete;
    ExtendedQuery& operator=(const ExtendedQuery&) = delete;

    // Return codes are the negative 16-bit codes of the query (0 success; -201, -210, -211, -298
    // Connect; -198 Disconnect; -310, -395..-398 SendRequest).
    // GetAnswer: the decrypted answer bytes of the last SendRequest (one NUL byte when reset).
    std::string GetAnswer() const { return m_strAnswerBuffer; }
    std::int16_t Connect(const std::string& Host_Port);
    // Connect tries this many times, pausing after each refused attempt.
    static constexpr std::int32_t CONNECT_ATTEMPTS = 3;
    static constexpr std::int32_t CONNECT_RETRY_PAUSE_MS = 1000;
    bool IsConnectedTCP() const;
    std::int16_t Disconnect();

    // Limit of the connection and answer waits, in milliseconds (3000 by default).
    void TimeOut(std::int32_t lngValue) { m_lngTimeOut = lngValue; }
    std::int32_t TimeOut() const { return m_lngTimeOut; }

    // The brand whose key and IV protect the exchange ("KPS" by default); stored upper-cased.
    void ShortBrandCode(const std::string& strValue);
    const std::string& ShortBrandCode() const { return m_strShortBrandCode; }

    // Product code of the "GETP" request; stored upper-cased.
    void ProductCode(const std::string& strValue);
    const std::string& ProductCode() const { return m_strProductCode; }

    std::int16_t SendRequest(std::string Message, std::string& Answer);

    // "GETP" over the open connection: the first value of each "|" triple in field 5 of the
    // "INFO" answer, joined by ";"; empty when there is no such answer.
    std::string QueryServerInfo();
    // The "GETP" request text for the current product code and today's date.
    std::string BuildGetpRequest();

    // Handler of the socket's DataArrival event: reads what arrived and hands it to
    // TrattaRispostaTCP.
    void SocketTCP_DataArrival(std::int32_t bytesTotal);
    // One answer chunk as it came off the socket: a framed one is decrypted, any other taken as
    // plain text; appended to the answer (or replacing the reset one), and AnswerReceived set.
    void TrattaRispostaTCP(const std::string& data);
    // Set by the handling of a chunk; cleared by BeginAnswer.
    bool AnswerReceived() const { return m_blnAnswerReceived; }
    // What each request does before it sends: AnswerReceived cleared, the answer reset.
    void BeginAnswer();

    // The key texts of the current brand, or "" for a brand the table does not hold.
    std::string GetBrandKeyHex() const;
    std::string GetBrandIvHex() const;

    // The cipher status (modCrypter's CRYPT_ERR_NO_KEY_MATERIAL, _BAD_IV or _BAD_KEY) of the last
    // request that could not be encrypted for want of usable key material, until cleared.
    std::int32_t KeyProblem() const { return m_lngKeyProblem; }
    void ClearKeyProblem() { m_lngKeyProblem = 0; }

    // Waits ms / 10 slices of 10 ms, measured on the clock, handling the notifications that come
    // meanwhile; nothing below one slice. Error 6 (overflow) beyond 16-bit slices.
    static void WaitMs(std::int32_t lngMs);

private:
    void ClearAnswer();

    const BrandTable& m_Brands;
    std::string m_strShortBrandCode = "KPS";
    std::string m_strProductCode;
    std::int32_t m_lngTimeOut = 3000;
    std::unique_ptr<CEventSocket> SocketTCP;
    std::string m_strAnswerBuffer;  // bytes, one char each
    bool m_blnAnswerReceived = false;
    std::int32_t m_lngKeyProblem = 0;
};
