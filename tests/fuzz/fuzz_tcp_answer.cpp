// Answer chunks of the extended query through the TCP answer handling, and whole answers through
// the product query over a real loopback connection.
//
// Input: one flags byte, then chunks (mode byte, 16-bit length, bytes). A chunk whose mode has
// bit 0 set is encrypted with the brand's key and framed the way a station sends it, so that the
// fuzzer reaches the text behind the cipher; other chunks go as they are. The chunks are first
// handed one by one to the handler of the arriving TCP data. When the flags have bit 0 set, a
// station thread then answers the client's "GETP" request with the chunks joined in one send.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FuzzSupport.h"
#include "cipher/modCrypter.h"
#include "discovery/BrandTable.h"
#include "discovery/ExtendedQuery.h"
#include "platform/Winsock.h"
#include "support/LoopbackPeer.h"

namespace {

using fuzzsupport::FuzzInput;

constexpr std::size_t kMaxChunks = 32;
constexpr std::size_t kMaxAnswer = 16384;  // one send that loopback delivers whole

// A station on 127.0.0.1 that answers every request it reads with the answer set for the current
// input, in one send. Its own sockets on a thread of its own, like any peer on the other side.
class AnswerStation {
public:
    AnswerStation() {
        listen_ = platform::socket(platform::WS_AF_INET, platform::WS_SOCK_STREAM, 0);
        FUZZ_CHECK(listen_ != platform::INVALID_SOCKET);
        platform::SockAddrIn addr{platform::inet_addr("127.0.0.1"), 0};
        FUZZ_CHECK(platform::bind(listen_, addr) == 0);
        FUZZ_CHECK(platform::getsockname(listen_, &addr) == 0);
        port_ = addr.port;
        FUZZ_CHECK(platform::listen(listen_, 8) == 0);
        thread_ = std::thread([this] { Run(); });
        thread_.detach();  // lives as long as the process
    }
    int Port() const { return port_; }
    void Answer(std::string bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = std::move(bytes);
    }

private:
    void Run() {
        std::vector<platform::PollItem> items{{listen_, true, false}};
        std::vector<std::uint8_t> buffer(65536);
        for (;;) {
            if (platform::PollSockets(items, -1) < 0) continue;
            if (items[0].readable) {
                const platform::SOCKET client = platform::accept(listen_, nullptr);
                if (client != platform::INVALID_SOCKET) items.push_back({client, true, false});
            }
            for (std::size_t i = 1; i < items.size();) {
                if (items[i].readable || items[i].failed) {
                    const int n = platform::recv(items[i].socket, buffer, 0);
                    if (n <= 0) {
                        platform::closesocket(items[i].socket);
                        items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
                        continue;
                    }
                    std::string answer;
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        answer = answer_;
                    }
                    if (!answer.empty())
                        platform::send(items[i].socket,
                                       {reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size()}, 0);
                }
                ++i;
            }
        }
    }

    testsupport::WinsockStarted winsock_;  // for as long as the process: the station is never released
    platform::SOCKET listen_ = platform::INVALID_SOCKET;
    int port_ = 0;
    std::mutex mutex_;
    std::string answer_;
    std::thread thread_;
};

struct Fixture {
    BrandTable brands;
    ExtendedQuery query{brands};
    AnswerStation station;
    std::string keyHex;
    std::string ivHex;

    Fixture() {
        brands.LoadBrandTable();
        query.ProductCode("KAV");
        query.TimeOut(50);  // an answer that never comes costs a few slices, not seconds
        keyHex = query.GetBrandKeyHex();
        ivHex = query.GetBrandIvHex();
        FUZZ_CHECK(keyHex.size() == 64 && ivHex.size() == 32);
    }

    // The chunk as the station sends it.
    std::string Wire(const std::string& payload, bool encrypt) const {
        if (!encrypt) return payload;
        modCrypter::ByteArray cipher;
        FUZZ_CHECK(modCrypter::EncryptPayload(modCrypter::TextToBytes(payload), cipher, ivHex, keyHex, false) == 0);
        return "\xFF\xFE" + modCrypter::BytesToText(cipher) + "\xFF\xFE";
    }
};

Fixture& TheFixture() {
    fuzzsupport::FuzzAppFolder();
    static Fixture* fixture = new Fixture();
    return *fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& f = TheFixture();
    ExtendedQuery& query = f.query;
    FuzzInput in(data, size);
    const std::uint8_t flags = in.Byte();

    struct Chunk {
        std::string payload;
        bool encrypted;
        std::string wire;
    };
    std::vector<Chunk> chunks;
    while (!in.Empty() && chunks.size() < kMaxChunks) {
        const bool encrypted = (in.Byte() & 1) != 0;
        std::string payload = in.Chunk();
        std::string wire = f.Wire(payload, encrypted);
        chunks.push_back({std::move(payload), encrypted, std::move(wire)});
    }

    // One by one through the handler, as separate arrivals.
    query.BeginAnswer();
    for (const Chunk& c : chunks) query.TrattaRispostaTCP(c.wire);
    const std::string buffer = query.GetAnswer();
    if (!chunks.empty()) {
        const Chunk& last = chunks.back();
        if (last.wire.size() >= 2) FUZZ_CHECK(query.AnswerReceived());
        // Whatever came before, an answer that could be used ends the buffer: the plain text of a
        // frame that decrypts, or the bytes as they came.
        if (last.encrypted) {
            FUZZ_CHECK(buffer.size() >= last.payload.size());
            FUZZ_CHECK(buffer.compare(buffer.size() - last.payload.size(), last.payload.size(), last.payload) == 0);
        } else if (last.wire.size() >= 2 && !(last.wire.size() >= 4 && last.wire.compare(0, 2, "\xFF\xFE") == 0 &&
                                               last.wire.compare(last.wire.size() - 2, 2, "\xFF\xFE") == 0)) {
            FUZZ_CHECK(buffer.size() >= last.wire.size());
            FUZZ_CHECK(buffer.compare(buffer.size() - last.wire.size(), last.wire.size(), last.wire) == 0);
        }
    } else {
        FUZZ_CHECK(buffer == std::string(1, '\0'));
    }

    if ((flags & 1) == 0) return 0;

    // The whole product query against the station over loopback.
    std::string answer;
    for (const Chunk& c : chunks) answer += c.wire;
    if (answer.size() > kMaxAnswer) answer.resize(kMaxAnswer);
    f.station.Answer(answer);
    if (!query.IsConnectedTCP()) FUZZ_CHECK(query.Connect("127.0.0.1:" + std::to_string(f.station.Port())) == 0);
    const std::string products = query.QueryServerInfo();

    // Product names are the first field of each "|" triple of the sixth ";" field: no name holds
    // either separator, and an answer that is not an "INFO" one names none.
    FUZZ_CHECK(products.find('|') == std::string::npos);
    if (!products.empty()) FUZZ_CHECK(query.GetAnswer().compare(0, 4, "INFO") == 0);
    return 0;
}
