// The cipher engine of the Windows build: the system's CNG primitives (bcrypt.dll), present from
// Windows Vista on. This file includes Windows headers and none of our platform headers.
#include "cipher/CipherEngine.h"

#include <windows.h>
#include <bcrypt.h>

#include <limits>

#include "cipher/WipeBytes.h"

namespace cipherengine {

namespace {

class Algorithm {
public:
    Algorithm() {
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle_, BCRYPT_AES_ALGORITHM, nullptr, 0))) handle_ = nullptr;
    }
    ~Algorithm() {
        if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
    }
    Algorithm(const Algorithm&) = delete;
    Algorithm& operator=(const Algorithm&) = delete;
    BCRYPT_ALG_HANDLE Get() const { return handle_; }

private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// The key object lives in a buffer of ours so that it can be wiped after the key is destroyed
// (Windows 7 cannot allocate it itself either).
class SymmetricKey {
public:
    SymmetricKey(BCRYPT_ALG_HANDLE alg, const std::uint8_t* key) {
        DWORD objectLength = 0;
        ULONG got = 0;
        if (!BCRYPT_SUCCESS(BCryptGetProperty(alg, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength),
                                              sizeof objectLength, &got, 0)) ||
            got != sizeof objectLength) {
            return;
        }
        object_.resize(objectLength);
        if (!BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(alg, &handle_, object_.data(), objectLength,
                                                       const_cast<PUCHAR>(key), static_cast<ULONG>(KEY_BYTES), 0))) {
            handle_ = nullptr;
        }
    }
    ~SymmetricKey() {
        if (handle_) BCryptDestroyKey(handle_);
        modCrypter::WipeBytes(object_);
    }
    SymmetricKey(const SymmetricKey&) = delete;
    SymmetricKey& operator=(const SymmetricKey&) = delete;
    BCRYPT_KEY_HANDLE Get() const { return handle_; }

private:
    std::vector<std::uint8_t> object_;
    BCRYPT_KEY_HANDLE handle_ = nullptr;
};

// The chaining value is updated in place by the calls, so each call works on a copy of the IV.
struct ChainingValue {
    UCHAR bytes[IV_BYTES];
    explicit ChainingValue(const std::uint8_t* iv) {
        for (std::size_t i = 0; i < IV_BYTES; ++i) bytes[i] = iv[i];
    }
    ~ChainingValue() { modCrypter::WipeBytes(bytes, sizeof bytes); }
};

// The padding of a decrypted text: its last byte n, from 1 to 16, and n bytes of value n. On
// success size is cut to the plain text's length.
bool StripPadding(const std::vector<std::uint8_t>& text, ULONG& size) {
    if (size == 0 || size % BLOCK_BYTES != 0) return false;
    const std::uint8_t n = text[size - 1];
    if (n == 0 || n > BLOCK_BYTES) return false;
    for (ULONG i = size - n; i < size; ++i) {
        if (text[i] != n) return false;
    }
    size -= n;
    return true;
}

}  // namespace

bool Aes256Cbc(bool encrypt, const std::uint8_t* key, const std::uint8_t* iv,
               const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output) {
    if (input.size() > std::numeric_limits<ULONG>::max() - BLOCK_BYTES) return false;
    Algorithm alg;
    if (!alg.Get()) return false;
    static const wchar_t CBC[] = BCRYPT_CHAIN_MODE_CBC;
    if (!BCRYPT_SUCCESS(BCryptSetProperty(alg.Get(), BCRYPT_CHAINING_MODE,
                                          reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(CBC)), sizeof CBC, 0))) {
        return false;
    }
    SymmetricKey k(alg.Get(), key);
    if (!k.Get()) return false;
    ChainingValue chain(iv);

    std::vector<std::uint8_t> out(input.size() + BLOCK_BYTES);
    // An empty input still needs a valid pointer: encrypting it gives one block of padding.
    UCHAR none = 0;
    PUCHAR in = input.empty() ? &none : const_cast<PUCHAR>(input.data());
    const ULONG inSize = static_cast<ULONG>(input.size());
    ULONG produced = 0;
    // Decryption keeps the padding and checks it below: Wine's block padding takes a last byte of 0
    // and padding bytes that disagree, which would hand a wrong key's garbage on as plain text.
    const NTSTATUS status =
        encrypt ? BCryptEncrypt(k.Get(), in, inSize, nullptr, chain.bytes, sizeof chain.bytes, out.data(),
                                static_cast<ULONG>(out.size()), &produced, BCRYPT_BLOCK_PADDING)
                : BCryptDecrypt(k.Get(), in, inSize, nullptr, chain.bytes, sizeof chain.bytes, out.data(),
                                static_cast<ULONG>(out.size()), &produced, 0);
    if (!BCRYPT_SUCCESS(status) || produced > out.size() || (!encrypt && !StripPadding(out, produced))) {
        modCrypter::WipeBytes(out);
        return false;
    }
    // Past the result lie the padding bytes of a decryption.
    modCrypter::WipeBytes(out.data() + produced, out.size() - produced);
    out.resize(produced);
    output = std::move(out);
    return true;
}

}  // namespace cipherengine
