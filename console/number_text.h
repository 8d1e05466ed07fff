// The decimal conversions between doubles and text shared by the
// evaluator, the index engine (type-3 numeric keys) and the field editor.
// The host supplies them, below both engines, so that the table engine
// needs nothing of the expression engine.
//
// NumberToText: a blank or "-" first, no zero before the point, no
// trailing zeros, no point for whole numbers; the digits are the shortest
// text that reads back to exactly the same double (so -0 stays -0).
//   5 -> " 5"   -2.5 -> "-2.5"   0.25 -> " .25"   -0.0 -> "-0"
// Magnitudes from 1E+16 up and below 1E-10 use the exponent form: one digit,
// the other digits after a point (when there are any), "E", the exponent's
// sign and at least two digits: 1.5e16 -> " 1.5E+16", -2e-11 -> "-2E-11".
// An infinite value is " 1E+999" or "-1E+999", which TextToNumber reads back
// as the same infinity; a NaN is " NaN".
//
// NumberToFixedText: the same digits always written without an exponent
// (1e20 -> " 100000000000000000000", 1e-5 -> " .00001"); what STR builds
// on, so that its results never hold an exponent. Infinite and NaN values
// give the same text as NumberToText.
//
// TextToNumber: blanks, an optional sign, digits, an optional point and
// digits, an optional exponent ("E" or "e", an optional sign, digits); stops
// at the first character that does not fit. Text that holds no number gives
// 0. A magnitude too large for a double gives an infinity, one too small a
// zero of the same sign. Never accepts "inf", "nan" or hexadecimal forms.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace console {

// More than the longest text of either form: a sign place, a point, the
// 323 zeros before the digits of the smallest magnitudes and the 17 digits
// a double needs at most.
inline constexpr size_t kNumberTextCapacity = 352;

std::string NumberToText(double value);
std::string NumberToFixedText(double value);
// NumberToFixedText written into text, which holds kNumberTextCapacity
// bytes; returns the length. Allocates nothing.
size_t WriteFixedText(double value, char* text);
double TextToNumber(std::string_view text);

}  // namespace console
