#include "tools/field_value.h"

#include <cctype>

#include "app/format_number.h"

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
  const size_t length = static_cast<size_t>(field.length);
  if (field.type == 'N') {
    if (!NumericCharactersAccepted(argument)) {
      error = "not a number for " + field.name + ": " + argument;
      return false;
    }
    value = app::FormatNumber(app::EditedNumber(argument), field.length, field.decimals);
    return true;
  }
  if (field.type == 'L') {
    std::string upper;
    for (char c : argument) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.size() > 1 || upper.find_first_not_of("YNTF") != std::string::npos) {
      error = "not a logical value (Y, N, T or F) for " + field.name + ": " + argument;
      return false;
    }
    upper.resize(length, ' ');
    value = upper;
    return true;
  }
  value = argument;
  value.resize(length, ' ');
  return true;
}

}  // namespace tools
