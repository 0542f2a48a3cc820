/*
 * Parses and formats decimal numbers and wraps the text helpers. NumberLength measures the number
 * at the start of a text, and ReadDouble hands it, sign removed, to from_chars. ParseNumber and
 * the text CLng accept a text only when the whole trimmed text is that number. Val instead takes
 * the longest leading number after dropping all blanks, and yields 0 when there is none. CLng
 * rounds half to even and throws runtime error 13 for a text that is not a number and 6 for a
 * value outside 32 bits. The last three functions forward to the case rules of CodePage.
 */
#include "platform/Conversions.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/CodePage.h"
#include "platform/ErrorValue.h"

namespace platform {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the decimal number at the start of text (sign, digits, fraction, exponent), 0 when
// there is none. digits counts the digits of the mantissa.
std::size_t NumberLength(std::string_view text) {
    // Examples: ".5" gives 2, "." gives 0 (no digits), and in "1.5e" the "e" without digits is not
    // taken, giving 3.
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t e = i + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
        if (e < text.size() && IsDigit(text[e])) {
            while (e < text.size() && IsDigit(text[e])) ++e;
            i = e;
        }
    }
    return i;
}

// from_chars takes no "+" and no lone "." forms; the sign is handled here.
std::from_chars_result ReadDouble(std::string_view number, double& value) {
    const bool negative = !number.empty() && number.front() == '-';
    if (!number.empty() && (number.front() == '+' || number.front() == '-')) number.remove_prefix(1);
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    // The sign is applied after parsing, so "-0" yields -0.0.
    if (negative) value = -value;
    return result;
}

}  // namespace

std::optional<double> ParseNumber(std::string_view text) {
    text = Trim(text, " \t");
    const std::size_t n = NumberLength(text);
    // Trailing characters such as "12abc" reject the whole text.
    if (n == 0 || n != text.size()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = ReadDouble(text, value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

double RoundHalfEven(double value) {
    // This relies on the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(value);  // the default mode rounds half to even
}

std::int32_t CLng(double value, const std::string& source) {
    const double rounded = RoundHalfEven(value);
    // The negated test also rejects NaN. 2147483647.5 rounds to 2147483648 and raises error 6,
    // while -2147483648.5 rounds to the even -2147483648 and is kept.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) throw ErrorValue::Runtime(6, source);
    return static_cast<std::int32_t>(rounded);
}

std::int32_t CLng(std::string_view text, const std::string& source) {
    // A number too large for a double is an overflow, like one too large for 32 bits.
    const std::string_view body = Trim(text, " \t");
    const std::size_t n = NumberLength(body);
    if (n == 0 || n != body.size()) throw ErrorValue::Runtime(13, source);
    const std::optional<double> value = ParseNumber(body);
    // The syntax was checked above, so a failure here means overflow, such as "1e400".
    if (!value) throw ErrorValue::Runtime(6, source);
    return CLng(*value, source);
}

// Blanks are removed everywhere, so "1 2 3" reads as 123, and reading stops at the first character
// that cannot continue the number.
double Val(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;
    const std::size_t n = NumberLength(compact);
    if (n == 0) return 0.0;
    double value = 0.0;
    const std::errc ec = ReadDouble(std::string_view(compact).substr(0, n), value).ec;
    if (ec == std::errc::result_out_of_range) {
        // Tell overflow from underflow by the decimal magnitude of the first significant digit.
        long magnitude = 0;
        bool significant = false;
        std::size_t i = (compact[0] == '+' || compact[0] == '-') ? 1 : 0;
        for (; i < n && IsDigit(compact[i]); ++i) {
            significant = significant || compact[i] != '0';
            if (significant) ++magnitude;
        }
        if (i < n && compact[i] == '.') {
            for (++i; i < n && IsDigit(compact[i]); ++i) {
                if (!significant && compact[i] == '0') --magnitude;
                significant = significant || compact[i] != '0';
            }
        }
        if (i < n) {  // the exponent
            ++i;
            bool negative = false;
            if (compact[i] == '+' || compact[i] == '-') negative = compact[i++] == '-';
            long exponent = 0;
            // Clamping keeps a very long exponent from overflowing the long.
            for (; i < n; ++i) exponent = std::min(exponent * 10 + (compact[i] - '0'), 1000000L);
            magnitude += negative ? -exponent : exponent;
        }
        const double huge = std::numeric_limits<double>::infinity();
        // The sign survives on both sides: a negative underflow gives -0.0.
        return magnitude > 0 ? (compact[0] == '-' ? -huge : huge) : (compact[0] == '-' ? -0.0 : 0.0);
    }
    return ec == std::errc() ? value : 0.0;
}

std::string FormatNumber(double value, int digits) {
    char buffer[64];
    // digits is the number of significant digits: 1234567 with 3 gives "1.23e+06", written out as
    // "1.23E+06". An error gives an empty text.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    if (ec != std::errc()) return {};
    std::string text(buffer, end);
    for (char& c : text)
        if (c == 'e') c = 'E';
    return text;
}

void AppendZeroPadded(std::string& out, std::int64_t value, int width) {
    const unsigned long long magnitude =
        value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    char digits[24];
    char* const end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    const int n = static_cast<int>(end - digits);
    if (value < 0) out += '-';
    // The sign counts toward width: -5 with width 3 gives "-05".
    for (int i = n + (value < 0 ? 1 : 0); i < width; ++i) out += '0';
    out.append(digits, end);
}

std::string_view Trim(std::string_view text, std::string_view blanks) {
    const auto first = text.find_first_not_of(blanks);
    // A text made only of blanks gives an empty view.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> fields;
    // Only an empty text gives no fields. Empty fields are kept: "a,,b" gives three fields and
    // "a," gives "a" and "".
    if (text.empty()) return fields;
    for (;;) {
        const std::size_t at = text.find(separator);
        fields.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos) return fields;
        text.remove_prefix(at + 1);
    }
}

std::string UCase(std::string text) { return CharUpper(std::move(text)); }

int CompareText(std::string_view a, std::string_view b) { return CompareTextNoCase(a, b); }

std::string TextKey(std::string_view text) { return SortKeyNoCase(text); }

}  // namespace platform
