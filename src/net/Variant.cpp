/*
 * Maps each Variant alternative to its kind number, its numeric value or its text, each time
 * through std::visit over a set of overloads with one per alternative. NumericValue is the base
 * for both IsNumeric and ToLong, so whatever it refuses is non-numeric everywhere. ToLong tries a
 * Date's day count before it reports a type mismatch. ToText throws error 6 for non-finite floats,
 * doubles and dates, 94 for Null, and 13 for every other unsupported kind.
 */
#include "net/Variant.h"

#include <cmath>

#include "platform/Conversions.h"
#include "platform/ErrorValue.h"

std::int32_t VarType(const Variant& value) {
    struct Kind {
        std::int32_t operator()(std::monostate) const { return vbEmpty; }
        std::int32_t operator()(std::int16_t) const { return vbInteger; }
        std::int32_t operator()(std::int32_t) const { return vbLong; }
        std::int32_t operator()(float) const { return vbSingle; }
        std::int32_t operator()(double) const { return vbDouble; }
        std::int32_t operator()(const Currency&) const { return vbCurrency; }
        std::int32_t operator()(const Date&) const { return vbDate; }
        std::int32_t operator()(const std::string&) const { return vbString; }
        std::int32_t operator()(const Boolean&) const { return vbBoolean; }
        std::int32_t operator()(std::uint8_t) const { return vbByte; }
        std::int32_t operator()(const ByteArray&) const { return vbByteArray; }
        // Returns the stored kind number, so a Null gives 1 and an array of 16-bit integers gives
        // 8194, not one shared number.
        std::int32_t operator()(const Unsupported& u) const { return u.Kind; }
    };
    return std::visit(Kind{}, value);
}

std::optional<double> NumericValue(const Variant& value) {
    struct Number {
        // Empty counts as 0, so IsNumeric(Empty) is true and ToLong(Empty) gives 0.
        std::optional<double> operator()(std::monostate) const { return 0.0; }
        std::optional<double> operator()(std::int16_t v) const { return v; }
        std::optional<double> operator()(std::int32_t v) const { return v; }
        std::optional<double> operator()(float v) const {
            // NaN and infinities count as non-numeric, so ToLong reports 13 for them rather than
            // 6.
            return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
        }
        std::optional<double> operator()(double v) const {
            return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
        }
        std::optional<double> operator()(const Currency& c) const {
            // Scales the ten-thousandths count, e.g. 12345 becomes 1.2345.
            return static_cast<double>(c.TenThousandths) / 10000.0;
        }
        // A Date is left out here, so IsNumeric(Date) is false, yet ToLong still converts it
        // through its own Date branch.
        std::optional<double> operator()(const Date&) const { return std::nullopt; }
        std::optional<double> operator()(const std::string& s) const { return platform::ParseNumber(s); }
        // The raw 16-bit value is used, so the canonical true gives -1.0 and a Boolean built from
        // bits 5 gives 5.0.
        std::optional<double> operator()(const Boolean& b) const { return b.Value; }
        std::optional<double> operator()(std::uint8_t v) const { return v; }
        std::optional<double> operator()(const ByteArray&) const { return std::nullopt; }
        std::optional<double> operator()(const Unsupported&) const { return std::nullopt; }
    };
    return std::visit(Number{}, value);
}

bool IsNumeric(const Variant& value) { return NumericValue(value).has_value(); }

std::int32_t ToLong(const Variant& value, const std::string& source) {
    const std::optional<double> number = NumericValue(value);
    if (!number) {
        // Runs again on the day count as a double, e.g. 45000.25 gives 45000. A non-finite day
        // count fails as a double and so ends in error 13.
        if (const Date* d = std::get_if<Date>(&value)) return ToLong(Variant(d->Value), source);
        throw ErrorValue::Runtime(13, source);
    }
    // Values outside the 32-bit range raise 6 here, after the value has been accepted as numeric.
    return platform::CLng(*number, source);
}

std::string ToText(const Variant& value, const std::string& source) {
    struct Text {
        const std::string& source;
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(std::int16_t v) const { return std::to_string(v); }
        std::string operator()(std::int32_t v) const { return std::to_string(v); }
        std::string operator()(float v) const {
            if (!std::isfinite(v)) throw ErrorValue::Runtime(6, source);
            return platform::FormatNumber(v, 7);
        }
        std::string operator()(double v) const {
            if (!std::isfinite(v)) throw ErrorValue::Runtime(6, source);
            return platform::FormatNumber(v, 15);
        }
        std::string operator()(const Currency& c) const {
            return platform::FormatNumber(static_cast<double>(c.TenThousandths) / 10000.0, 19);
        }
        std::string operator()(const Date& d) const {
            if (!std::isfinite(d.Value)) throw ErrorValue::Runtime(6, source);
            return platform::FormatNumber(d.Value, 15);
        }
        std::string operator()(const std::string& s) const { return s; }
        // Any nonzero value prints "True", not only -1.
        std::string operator()(const Boolean& b) const { return b.Value ? "True" : "False"; }
        std::string operator()(std::uint8_t v) const { return std::to_string(v); }
        std::string operator()(const ByteArray& bytes) const {
            // Copies each byte as one character, with no decoding.
            return std::string(bytes.begin(), bytes.end());
        }
        std::string operator()(const Unsupported& u) const {
            // Null gets its own error number. Every other refused kind falls through to 13.
            if (u.Kind == vbNull) throw ErrorValue(94, source, "Invalid use of Null");
            throw ErrorValue::Runtime(13, source);
        }
    };
    return std::visit(Text{source}, value);
}
