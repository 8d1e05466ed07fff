// The text a numeric field holds after its editing ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace db {

// value in exactly width characters with decimals places after the point,
// cut (not rounded) after a nudge of a tenth of the last place away from 0.
// A number that does not fit, or a negative width or decimals, gives
// asterisks (|width| of them).
std::string FormatNumber(double value, int width, int decimals);

// FormatNumber's text when the value fits, nothing where FormatNumber gives
// asterisks: asterisks only show that a number does not fit, a field is never
// to hold them.
std::optional<std::string> FitNumber(double value, int width, int decimals);

// The number an edited numeric text spells: every blank is dropped, then the
// text is read up to the first character that cannot continue a number; no
// number at all gives 0.
double EditedNumber(std::string_view text);

}  // namespace db
