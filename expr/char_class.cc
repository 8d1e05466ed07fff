/*
 * Builds the character class table at compile time from the ranges and the operator list below.
 */
#include "expr/char_class.h"

#include <string_view>

namespace expr {

namespace {

constexpr std::array<uint8_t, 256> BuildCharClassTable() {
  // Codes the loop does not reach keep 0.
  std::array<uint8_t, 256> table{};
  for (int c = ' '; c <= '~'; ++c) {
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    uint8_t bits = 0;
    if (upper || lower || digit || c == ':' || c == '_') bits |= kIdentifierChar;
    if (digit) bits |= kDigitChar;
    if (lower) bits |= kLowerChar;
    if (std::string_view("#()*+,-./<=>").find(static_cast<char>(c)) != std::string_view::npos) {
      bits |= kOperatorChar;
    }
    // Bits may combine: ':' gets 0x80 + 0x08 = 0x88 and '-' gets 0x10 + 0x08 = 0x18.
    if (!upper && !lower && !digit) bits |= kPunctuationChar;
    if (upper) bits |= kUpperChar;
    table[c] = bits;
  }
  return table;
}

}  // namespace

// constinit guarantees the table is ready before any dynamic initializer runs.
constinit const std::array<uint8_t, 256> kCharClassTable = BuildCharClassTable();

}  // namespace expr
