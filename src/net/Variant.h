#pragma once
// The value kinds a socket object sends and receives, as the variant type system numbers them.
// Values of any other kind (Null, Object, Error, Decimal, arrays other than byte arrays, ...) are
// carried as Unsupported with their kind number, so that callers can pass them and get the
// socket's error instead of a compile failure.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

enum VbVarType : std::int32_t {
    vbEmpty = 0,
    vbNull = 1,
    vbInteger = 2,
    vbLong = 3,
    vbSingle = 4,
    vbDouble = 5,
    vbCurrency = 6,
    vbDate = 7,
    vbString = 8,
    vbObject = 9,
    vbError = 10,
    vbBoolean = 11,
    vbVariant = 12,
    vbDataObject = 13,
    vbDecimal = 14,
    vbByte = 17,
    vbUserDefinedType = 36,
    vbArray = 8192,
    vbByteArray = vbArray + vbByte,  // 8209
};

// 64-bit count of ten-thousandths.
struct Currency {
    std::int64_t TenThousandths = 0;
    friend bool operator==(const Currency&, const Currency&) = default;
};
// Days since 30 December 1899, as a double.
struct Date {
    double Value = 0.0;
    friend bool operator==(const Date&, const Date&) = default;
};
// A boolean keeps its 16-bit value: 0 false, anything else true (-1 is the canonical true).
struct Boolean {
    std::int16_t Value = 0;
    Boolean() = default;
    explicit Boolean(bool b) : Value(b ? std::int16_t(-1) : std::int16_t(0)) {}
    static Boolean FromBits(std::int16_t bits) { Boolean r; r.Value = bits; return r; }
    explicit operator bool() const { return Value != 0; }
    friend bool operator==(const Boolean&, const Boolean&) = default;
};
// Any value of a kind the socket refuses; Kind is its kind number (1 Null, 9 Object, 8194 an
// array of 16-bit integers, ...).
struct Unsupported {
    std::int32_t Kind = vbNull;
    friend bool operator==(const Unsupported&, const Unsupported&) = default;
};

using ByteArray = std::vector<std::uint8_t>;

using Variant = std::variant<std::monostate,  // Empty
                             std::int16_t,    // Integer
                             std::int32_t,    // Long
                             float,           // Single
                             double,          // Double
                             Currency,
                             Date,
                             std::string,  // String: one byte per character
                             Boolean,
                             std::uint8_t,  // Byte
                             ByteArray,
                             Unsupported>;

// The kind number of the value (VarType).
std::int32_t VarType(const Variant& value);
// IsNumeric: numbers, booleans, Empty, and texts that read as a number.
bool IsNumeric(const Variant& value);
// The numeric value when IsNumeric, else nothing.
std::optional<double> NumericValue(const Variant& value);
// CLng: rounds half to even; error 6 "Overflow" outside the 32-bit range, 13 "Type mismatch" for
// a value that is not numeric. source names the routine for the error.
std::int32_t ToLong(const Variant& value, const std::string& source);
// CStr: the text form; Empty gives "", a byte array its bytes as text; 13 "Type mismatch" for
// kinds that have none (94 "Invalid use of Null" for Null).
std::string ToText(const Variant& value, const std::string& source);
