#include "tools/field_value.h"

#include "db/format_number.h"
#include "db/text_util.h"

namespace tools {
namespace {

// The editor refuses a second "." or "-" left of the cursor and every
// character but digits; text typed in one go is checked the same way.
bool NumericCharactersAccepted(const std::string& text) {
  bool point = false;
  bool minus = false;
  for (char c : text) {
    if (c == ' ') continue;
    if (c == '.' && !point) {
      point = true;
    } else if (c == '-' && !minus) {
      minus = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

}  // namespace

bool FieldValueFromArgument(const FieldInfo& field, const std::string& argument, std::string& value,
                            std::string& error) {
  if (field.type == 'N') {
    if (!NumericCharactersAccepted(argument)) {
      error = "not a number for " + field.name + ": " + argument;
      return false;
    }
    value = db::FormatNumber(db::EditedNumber(argument), field.length, field.decimals);
    return true;
  }
  if (field.type == 'L') {
    const std::string upper = db::UpperCase(argument);
    if (upper.size() > 1 || upper.find_first_not_of("YNTF") != std::string::npos) {
      error = "not a logical value (Y, N, T or F) for " + field.name + ": " + argument;
      return false;
    }
    value = db::Fit(upper, field.length);
    return true;
  }
  value = db::Fit(argument, field.length);
  return true;
}

}  // namespace tools
