// The decimal conversions between doubles and text shared by the
// evaluator, the index engine (type-3 numeric keys) and the field editor.
//
// NumberToText: a blank or "-" first, no zero before the point, no
// trailing zeros, no point for whole numbers; the digits are the shortest
// text that reads back to exactly the same double (so -0 stays -0).
// TextToNumber: blanks, an optional sign, digits, an optional point and
// digits, an optional exponent; stops at the first character that does not
// fit. Never accepts "inf", "nan" or hexadecimal forms.
#pragma once

#include <string>
#include <string_view>

namespace expr {

std::string NumberToText(double value);
double TextToNumber(std::string_view text);

}  // namespace expr
