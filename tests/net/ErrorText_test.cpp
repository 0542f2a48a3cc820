// Error texts, state names, address-form checks and value-kind conversions: pure functions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SocketFixture.h"

namespace nettest {
namespace {

TEST(SocketErrorText, EveryKnownCodeHasItsTextAndEveryOtherCodeIsUnknown) {
    const std::vector<std::pair<std::int32_t, std::string>> known = {
        {10004, "Interrupted function call."}, {10013, "Permission denied."},
        {10014, "Bad address."}, {10022, "Invalid argument."}, {10024, "Too many open files."},
        {10035, "Resource temporarily unavailable."}, {10036, "Operation now in progress."},
        {10037, "Operation already in progress."}, {10038, "Socket operation on nonsocket."},
        {10039, "Destination address required."}, {10040, "Message too long."},
        {10041, "Protocol wrong type for socket."}, {10042, "Bad protocol option."},
        {10043, "Protocol not supported."}, {10044, "Socket type not supported."},
        {10045, "Operation not supported."}, {10046, "Protocol family not supported."},
        {10047, "Address family not supported by protocol family."},
        {10048, "Address already in use."}, {10049, "Cannot assign requested address."},
        {10050, "Network is down."}, {10051, "Network is unreachable."},
        {10052, "Network dropped connection on reset."}, {10053, "Software caused connection abort."},
        {10054, "Connection reset by peer."}, {10055, "No buffer space available."},
        {10056, "Socket is already connected."}, {10057, "Socket is not connected."},
        {10058, "Cannot send after socket shutdown."}, {10060, "Connection timed out."},
        {10061, "Connection refused."}, {10065, "No route to host."}, {10067, "Too many processes."},
        {10091, "Network subsystem is unavailable."}, {10092, "Winsock.dll version out of range."},
        {10093, "Successful WSAStartup not yet performed."}, {11001, "Host not found."},
        {11002, "Nonauthoritative host not found."}, {11003, "This is a nonrecoverable error."},
        {11004, "Valid name, no data record of requested type."},
    };
    for (const auto& [code, text] : known) {
        EXPECT_EQ(modEventSocket::GetErrorDescription(code), text) << code;
    }
    // Gaps between known codes, the codes around the table, and values no call produces.
    for (std::int32_t code : {10059, 10066, 10062, 10003, 10094, 11000, 11005, 0, -1, 7, 40006,
                              INT32_MIN, INT32_MAX}) {
        // Every value outside the table gets the same unknown text: gaps inside it (10059, 10062,
        // 10066), the neighbours of its ends, zero, negatives and the int32 extremes.
        EXPECT_EQ(modEventSocket::GetErrorDescription(code), "Unknown error.") << code;
    }
}

TEST(SocketErrorText, StateNamesForEveryStateAndUnknownBeyond) {
    const std::vector<std::string> names = {"Closed", "Open", "Listening...", "ConnectionPending",
                                            "ResolvingHost...", "HostResolved", "Connecting...",
                                            "Connected", "Closing...", "Error"};
    // State numbers 0 to 9 index the names in order, so Listening... is 2 and Error is 9. Every
    // other number, negative ones included, is Unknown.
    for (std::int32_t s = 0; s < 10; ++s) EXPECT_EQ(StateName(s), names[static_cast<std::size_t>(s)]);
    EXPECT_EQ(StateName(10), "Unknown");
    EXPECT_EQ(StateName(-1), "Unknown");
}

// 0x00200001 splits into low word 1 and high word 0x20. Both words are read unsigned: 0x80000010
// has high word 32768, not -32768, and -1 gives 65535 for either word.
TEST(SocketErrorText, WordsOfAMessageParameterAreUnsigned) {
    EXPECT_EQ(modEventSocket::LoWord(0x00200001), 1);
    EXPECT_EQ(modEventSocket::HiWord(0x00200001), 0x20);
    // The high bit set: the error code stays between 32768 and 65535.
    EXPECT_EQ(modEventSocket::HiWord(static_cast<std::int32_t>(0x80000010u)), 32768);
    EXPECT_EQ(modEventSocket::HiWord(-1), 65535);
    EXPECT_EQ(modEventSocket::LoWord(-1), 65535);
}

// Every byte value from 0 to 255, including zero and those at and above 128, maps to itself both
// ways, so no sign extension or terminator cuts the data. Empty text gives an empty array.
TEST(SocketErrorText, TextAndBytesConvertOneByteEachWay) {
    std::string all;
    for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
    const auto bytes = modEventSocket::StringToByteArray(all);
    ASSERT_EQ(bytes.size(), 256u);
    for (int c = 0; c < 256; ++c) EXPECT_EQ(bytes[static_cast<std::size_t>(c)], c);
    EXPECT_EQ(modEventSocket::ByteArrayToString(bytes), all);
    EXPECT_TRUE(modEventSocket::StringToByteArray("").empty());
}

class SocketAddressFormat : public SocketTest {};

// An address needs exactly four dot-separated parts, each made of digits with a value of at most
// 255. Leading zeros are accepted, while an empty part, a sign, a letter or a part of 1000 is
// refused.
TEST_F(SocketAddressFormat, DottedFourPartsOfAtMost255) {
    CEventSocket sock;
    const std::vector<std::pair<std::string, bool>> cases = {
        {"192.168.1.10", true}, {"255.255.255.255", true}, {"0.0.0.0", true}, {"1.2.3.4", true},
        {"001.002.003.004", true}, {"192.168.1", false}, {"1.2.3.256", false}, {"1.2.3.x", false},
        {"1..2.3", false}, {"", false}, {"1.2.3.4.5", false}, {"1.2.3.", false},
        {"1.2.3.-1", false}, {"1000.1.1.1", false}, {"a.b.c.d", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(sock.VerifyIPAddressFormat(text), expected) << text;
    }
}

// Array kinds are 8192 plus the element's kind: a byte array is 8192 + 17 = 8209 and an integer
// array is 8192 + 2 = 8194.
TEST(SocketValueKinds, KindNumbersAreThoseOfTheVariantTypeSystem) {
    const std::vector<std::pair<Variant, std::int32_t>> cases = {
        {Variant(), 0}, {Unsupported{vbNull}, 1}, {std::int16_t(1), 2}, {std::int32_t(1), 3},
        {1.0f, 4}, {1.0, 5}, {Currency{1}, 6}, {Date{1.0}, 7}, {std::string("x"), 8},
        {Unsupported{vbObject}, 9}, {Boolean(true), 11}, {std::uint8_t(1), 17},
        {ByteArray{1, 2}, 8209}, {Unsupported{vbArray + vbInteger}, 8194},
    };
    for (const auto& [value, kind] : cases) EXPECT_EQ(VarType(value), kind) << kind;
}

// ToLong rounds halves to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
// Currency{25000} gives 2, True converts to -1 and an empty Variant to 0. Text with surrounding
// spaces is still read as a number.
TEST(SocketValueKinds, WholeNumbersRoundHalfToEvenAndOverflowOutsideThirtyTwoBits) {
    const std::vector<std::pair<Variant, std::int32_t>> cases = {
        {2.5, 2}, {3.5, 4}, {-2.5, -2}, {std::string(" 42 "), 42}, {Boolean(true), -1},
        {Variant(), 0}, {2147483647.4, 2147483647}, {Currency{25000}, 2}, {std::uint8_t(200), 200},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(ToLong(value, "t"), expected);

    // 2147483647.5 rounds to even 2147483648, one past INT32_MAX, so it overflows like the others:
    // error 6, with the source the caller passed.
    for (const Variant& v : {Variant(2147483647.5), Variant(-2147483649.0), Variant(1e300)}) {
        const ErrorValue e = Caught([&] { ToLong(v, "src"); });
        EXPECT_EQ(e.Number, 6);
        EXPECT_EQ(e.Description, "Overflow");
        EXPECT_EQ(e.Source, "src");
    }
    for (const Variant& v : {Variant(std::string("abc")), Variant(ByteArray{1}), Variant(Unsupported{vbNull}),
                             Variant(std::string("0x10")), Variant(std::string("nan"))}) {
        // Byte arrays, Null and text that is not a decimal number, hex and nan text included, give
        // a type mismatch, number 13.
        EXPECT_EQ(Caught([&] { ToLong(v, "src"); }).Number, 13);
    }
    // Empty text and infinity are not numeric, while exponent notation is.
    EXPECT_FALSE(IsNumeric(std::string("")));
    EXPECT_FALSE(IsNumeric(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(IsNumeric(std::string("1e3")));
}

}  // namespace
}  // namespace nettest
