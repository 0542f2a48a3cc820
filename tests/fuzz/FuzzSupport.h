#pragma once
// Shared pieces of the fuzz targets: a reader that cuts the input into fields, a check that stops
// the run with a message (a crash is what the fuzzer and the replay test both report), and a
// temporary application folder with a key file of our own, made once per process.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/KeyFile.h"
#include "support/TempAppFolder.h"

namespace fuzzsupport {

[[noreturn]] inline void Fail(const char* file, int line, const char* what) {
    std::fprintf(stderr, "%s:%d: broken: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(cond)                                                    \
    do {                                                                    \
        if (!(cond)) ::fuzzsupport::Fail(__FILE__, __LINE__, #cond);        \
    } while (0)

// Takes fields off the front of the input. Short input gives short or empty fields, never an
// error: every byte string is a valid input.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return pos_ >= size_; }
    std::size_t Remaining() const { return size_ - pos_; }

    std::uint8_t Byte() { return Empty() ? 0 : data_[pos_++]; }

    // A 16-bit little-endian length, then that many bytes (fewer when the input ends first).
    std::string Chunk() {
        const std::size_t lo = Byte();
        const std::size_t hi = Byte();
        return Bytes(lo | (hi << 8));
    }

    // A one-byte length, then that many bytes.
    std::string ShortChunk() { return Bytes(Byte()); }

    std::string Bytes(std::size_t n) {
        if (n > Remaining()) n = Remaining();
        std::string out(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return out;
    }

    std::string Rest() { return Bytes(Remaining()); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Key material of the fuzz runs, made up here: cipher defaults in section CIPHER and the brand
// keys of KPS as decimal lists.
inline testsupport::KeyFile FuzzKeyFile() {
    return testsupport::KeyFile()
        .Cipher("0F1E2D3C4B5A69788796A5B4C3D2E1F0", "00112233445566778899AABBCCDDEEFF0123456789ABCDEFFEDCBA9876543210")
        .Brand("KPS", testsupport::ByteValues(32, 17, 53), testsupport::ByteValues(16, 101, 53));
}

// The application folder of the whole run; the System stand-in points at it from the first call
// until the process exits, when the folder goes with its files.
inline testsupport::TempAppFolder& FuzzAppFolder() {
    struct Folder {
        testsupport::TempAppFolder app{"lumora"};
        Folder() {
            app.computerName = "FUZZ-HOST";
            FuzzKeyFile().WriteTo(app);
        }
    };
    static Folder folder;
    return folder.app;
}

}  // namespace fuzzsupport
