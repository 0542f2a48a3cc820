#pragma once
// Wiping key bytes: every buffer that held key or IV bytes, or their texts, is overwritten before it
// is freed. The writes are kept even when the compiler can see that the buffer is not read again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace modCrypter {

void WipeBytes(void* data, std::size_t size) noexcept;

inline void WipeBytes(std::string& text) noexcept { WipeBytes(text.data(), text.size()); }
inline void WipeBytes(std::vector<std::uint8_t>& bytes) noexcept { WipeBytes(bytes.data(), bytes.size()); }

}  // namespace modCrypter
