/*
 * Checks a command-line value against its field and shapes it to the stored text. Numeric and
 * logical fields have branches of their own that return, and every other type falls through to the
 * plain text rule at the end. value is set only on kAccepted, error only otherwise.
 */
#include "tools/field_value.h"

#include <optional>
#include <utility>

#include "db/format_number.h"
#include "db/text_util.h"
#include "tools/swdb_text.h"

namespace tools {
namespace {

// The editor refuses a second "." or "-" left of the cursor and every
// character but digits; text typed in one go is checked the same way.
bool NumericCharactersAccepted(const std::string& text) {
  // Only the characters are judged, not their places: "5-" passes here.
  bool point = false;
  bool minus = false;
  for (char c : text) {
    if (c == ' ') continue;
    if (c == '.' && !point) {
      point = true;
    } else if (c == '-' && !minus) {
      minus = true;
    } else if (c < '0' || c > '9') {
      // A second "." or "-" lands here too, since both sort below "0": "1.2.3" is refused at its
      // second point.
      return false;
    }
  }
  return true;
}

}  // namespace

FieldValueResult FieldValueFromArgument(const FieldInfo& field, const std::string& argument,
                                        std::string& value, std::string& error) {
  if (field.type == 'N') {
    if (!NumericCharactersAccepted(argument)) {
      error = "not a number for " + field.name + ": " + argument;
      return FieldValueResult::kNotOfTheType;
    }
    std::optional<std::string> number =
        db::FitNumber(db::EditedNumber(argument), field.length, field.decimals);
    if (!number) {
      error = field.name + ": " + argument + " does not fit the field's width of " +
              std::to_string(field.length);
      // The decimals are named because they use up part of the width: 12345 has five digits but
      // does not fit a width of 5 with 2 decimals.
      if (field.decimals > 0) {
        error += " (" + std::to_string(field.decimals) +
                 (field.decimals == 1 ? " decimal)" : " decimals)");
      }
      return FieldValueResult::kDoesNotFit;
    }
    value = std::move(*number);
    return FieldValueResult::kAccepted;
  }
  if (field.type == 'L') {
    const std::string upper = db::UpperCase(argument);
    // An empty argument passes both tests and is stored as a blank; "y" is stored as "Y".
    if (upper.size() > 1 || upper.find_first_not_of("YNTF") != std::string::npos) {
      error = "not a logical value (Y, N, T or F) for " + field.name + ": " + argument;
      return FieldValueResult::kNotOfTheType;
    }
    value = db::Fit(upper, field.length);
    return FieldValueResult::kAccepted;
  }
  // Cutting the blanks a value ends in loses nothing.
  const size_t length = TrimRight(argument).size();
  // For a field of 5, "ALPHA" with two blanks after it counts as 5 and fits, while "ALPHAS" does
  // not.
  if (length > static_cast<size_t>(field.length)) {
    error = field.name + ": the value is " + std::to_string(length) +
            " characters, the field holds " + std::to_string(field.length);
    return FieldValueResult::kDoesNotFit;
  }
  // The untrimmed argument goes in, since anything past the field length can only be blanks by
  // now.
  value = db::Fit(argument, field.length);
  return FieldValueResult::kAccepted;
}

}  // namespace tools
