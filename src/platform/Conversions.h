#pragma once
// The old runtime's conversions, one home for each rule and none of them dependent on the process
// locale (the windowed program runs under the user's, where "1.5" must still read as one and a half):
// numbers are read with std::from_chars and written with std::to_chars, letter case follows the
// system's code page rules (CodePage.h).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A whole text as a decimal number: blanks (spaces, tabs) around it allowed, then a sign, digits
// with an optional fraction and an optional exponent. Nothing else: no hexadecimal, infinity or
// NaN. nullopt when the text is no number or the value is out of the range of a double.
std::optional<double> ParseNumber(std::string_view text);

// The runtime's rounding to a whole number: to the nearest, halves to the even neighbour (2.5 gives
// 2, 3.5 gives 4, -2.5 gives -2). Infinities and NaN come back as they are.
double RoundHalfEven(double value);

// CLng: the text as a number (ParseNumber), rounded half to even. Error 13 (type mismatch) when
// it is no number, 6 (overflow) outside the 32-bit range; both with the given source.
std::int32_t CLng(std::string_view text, const std::string& source);
// The same rounding and range check for a number.
std::int32_t CLng(double value, const std::string& source);

// Val: the number a text begins with. Blanks (spaces, tabs, line ends) are skipped wherever they
// stand; a sign, digits, a fraction and an exponent are read up to the first character that cannot
// continue the number; no number at all is 0. Too large a magnitude is an infinity, too small 0.
double Val(std::string_view text);

// A double as the runtime writes it: up to `digits` significant digits, no trailing zeros, an
// upper-case exponent where the plain form would be too long ("1E+20", "0.5", "-3").
std::string FormatNumber(double value, int digits);

// The value in decimal, zeros in front up to `width` characters, a minus sign counted among them
// (as "%0*d" writes it).
void AppendZeroPadded(std::string& out, std::int64_t value, int width);

// Trim: the text without the given blanks at either end; the runtime's own removes spaces only.
std::string_view Trim(std::string_view text, std::string_view blanks = " ");

// Split: the fields of a text between separators, as the runtime splits: the empty text has no
// field at all; otherwise n separators give n + 1 fields, empty ones kept ("a,,b" gives "a", "",
// "b"; "," gives two empty fields). A caller that wants no empty field drops them itself.
std::vector<std::string> Split(std::string_view text, char separator);

// UCase: upper case in the system's code page (CharUpper), windows-1252 letters included.
std::string UCase(std::string text);

// Text comparison without regard to case, as the system compares texts for the user:
// negative, 0 or positive.
int CompareText(std::string_view a, std::string_view b);
// Its key: equal for texts CompareText calls equal (CodePage.h, SortKeyNoCase).
std::string TextKey(std::string_view text);

}  // namespace platform
