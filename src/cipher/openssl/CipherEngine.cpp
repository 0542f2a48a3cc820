// The cipher engine of the Linux build: OpenSSL's EVP interface.
#include "cipher/CipherEngine.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

#include "cipher/WipeBytes.h"

namespace cipherengine {

namespace {

// The unique_ptr frees the context on every return path, including each early false.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

}  // namespace

bool Aes256Cbc(bool encrypt, const std::uint8_t* key, const std::uint8_t* iv,
               const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output) {
    // OpenSSL takes the length as an int, and padding can add up to one block, so the input plus
    // one block must fit in INT_MAX.
    if (input.size() > static_cast<std::size_t>(INT_MAX) - BLOCK_BYTES) return false;
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return false;
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0) != 1) return false;
    if (EVP_CIPHER_CTX_set_padding(ctx.get(), 1) != 1) return false;
    // Standard padding can add a whole block, so for AES's 16-byte block, 16 bytes of input
    // encrypt to 32. The buffer leaves room for that.
    std::vector<std::uint8_t> out(input.size() + BLOCK_BYTES);
    int produced = 0;
    int tail = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &produced, input.data(), static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + produced, &tail) != 1) {
        modCrypter::WipeBytes(out);
        return false;
    }
    // The buffer shrinks to what Update and Final wrote. On failure the partial buffer is wiped
    // and output keeps its old contents.
    out.resize(static_cast<std::size_t>(produced) + static_cast<std::size_t>(tail));
    output = std::move(out);
    return true;
}

}  // namespace cipherengine
