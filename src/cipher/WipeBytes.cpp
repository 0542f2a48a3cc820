#include "cipher/WipeBytes.h"

#include <cstring>

namespace modCrypter {

void WipeBytes(void* data, std::size_t size) noexcept {
    if (data == nullptr || size == 0) return;
    std::memset(data, 0, size);
    // The buffer "escapes" into an empty asm that may read memory, so the memset above cannot be
    // dropped as a dead store, whatever happens to the buffer afterwards.
    __asm__ __volatile__("" : : "r"(data) : "memory");
}

}  // namespace modCrypter
