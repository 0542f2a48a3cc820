// Wiping key bytes: the whole range given and nothing beside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cipher/WipeBytes.h"

// Each case wipes size bytes from offset in a 40-byte buffer of 0xA5 and checks every byte. For
// example, offset 4 and size 32 zeroes bytes 4 to 35 and keeps 0 to 3 and 36 to 39.
TEST(WipeBytes, ZeroesExactlyTheRangeGiven) {
    struct Case {
        const char* name;
        std::size_t offset, size;
    };
    const std::vector<Case> cases = {
        {"nothing", 5, 0}, {"one byte", 5, 1}, {"a key's length", 4, 32}, {"the whole buffer", 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> buffer(40, 0xA5);
        modCrypter::WipeBytes(buffer.data() + c.offset, c.size);
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            const bool inside = i >= c.offset && i < c.offset + c.size;
            EXPECT_EQ(buffer[i], inside ? 0x00 : 0xA5) << "byte " << i;
        }
    }
}

// The container forms zero the contents in place and keep their size. The empty string and the
// null pointer with size zero must return without writing anything.
TEST(WipeBytes, ContainersKeepTheirSizeAndLoseTheirContents) {
    std::string text = "5E2B9C07D4A1F3E8";
    std::vector<std::uint8_t> bytes = {1, 2, 3, 255};
    modCrypter::WipeBytes(text);
    modCrypter::WipeBytes(bytes);
    EXPECT_EQ(text, std::string(16, '\0'));
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(4, 0));
    std::string empty;
    modCrypter::WipeBytes(empty);  // an empty text's data() may not be written
    modCrypter::WipeBytes(nullptr, 0);
    EXPECT_TRUE(empty.empty());
}
